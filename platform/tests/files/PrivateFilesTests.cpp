/*
 * Checks how PrivateFiles writes a file atomically and reads one back, with a FileSystemCalls
 * subclass standing between it and the kernel. The subclass passes calls on to the real ones, but
 * can fail a chosen one, cut writes short and record the flags of opens. The write tests compare
 * the reported step and error number with what is left in the folder. The read tests build real
 * files, links and a pipe, and expect a refusal for what is too large, linked or not a regular
 * file.
 */
#include "platform/files/PrivateFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

using testing::TestFolder;

std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

std::size_t entriesIn(const std::string& folder) {
    std::size_t count = 0;
    // Hidden names are counted too, so a leftover temporary file such as ".f-" with a suffix shows
    // up in the total.
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

// Fails one chosen call with an error number; records the flags of opens.
class FailingCalls : public FileSystemCalls {
public:
    enum class Call { none, openFile, write, writeZero, fsyncFile, close, rename, openFolder, fsyncFolder };
    Call failing = Call::none;
    int errorNumber = EIO;
    int fileFlags = 0;
    mode_t fileMode = 0;
    int folderFlags = 0;
    // Counts down: this many writes fail with EINTR before any gets through, whatever `failing`
    // says.
    int interruptedWrites = 0;

    int open(const char* path, int flags, mode_t mode) override {
        // O_DIRECTORY is what tells the opening of the folder from that of the file.
        bool folder = (flags & O_DIRECTORY) != 0;
        (folder ? folderFlags : fileFlags) = flags;
        if (!folder) {
            fileMode = mode;
        }
        if ((failing == Call::openFile && !folder) || (failing == Call::openFolder && folder)) {
            return fail();
        }
        int descriptor = FileSystemCalls::open(path, flags, mode);
        if (folder) {
            // Remembered because fsync and close receive only a number. Until the folder is opened
            // this is -1, so every descriptor counts as the file's.
            folderDescriptor = descriptor;
        }
        return descriptor;
    }
    ssize_t write(int descriptor, const void* buffer, std::size_t count) override {
        if (interruptedWrites > 0) {
            --interruptedWrites;
            errno = EINTR;
            return -1;
        }
        if (failing == Call::write) {
            return fail();
        }
        if (failing == Call::writeZero) {
            return 0;
        }
        // Short writes: one byte at a time.
        return FileSystemCalls::write(descriptor, buffer, count > 0 ? 1 : 0);
    }
    int fsync(int descriptor) override {
        bool folder = descriptor == folderDescriptor;
        if ((failing == Call::fsyncFile && !folder) || (failing == Call::fsyncFolder && folder)) {
            return fail();
        }
        return FileSystemCalls::fsync(descriptor);
    }
    int close(int descriptor) override {
        // Closes for real first, as a pretended failure alone would leak the descriptor. fail()
        // sets errno afterwards, so the real call cannot overwrite it.
        int result = FileSystemCalls::close(descriptor);
        if (failing == Call::close && descriptor != folderDescriptor) {
            return fail();
        }
        return result;
    }
    int rename(const char* from, const char* to) override {
        if (failing == Call::rename) {
            // Nothing has been renamed, so the file still has its temporary name and the writer
            // must remove it.
            return fail();
        }
        return FileSystemCalls::rename(from, to);
    }

private:
    int folderDescriptor = -1;
    int fail() {
        errno = errorNumber;
        return -1;
    }
};

TEST(PrivateFiles, WritesOwnerOnlyFilesInNewOwnerOnlyFolders) {
    TestFolder root;
    std::string folder = root / "a/b";
    FailingCalls calls;
    // Writing "hello" then takes two interrupted writes and five of one byte each, so the writer
    // must both retry and carry on after a short write.
    calls.interruptedWrites = 2;
    auto written = PrivateFiles::writeAtomically(folder, "file.plist", bytesOf("hello"), ".file-", calls);
    ASSERT_TRUE(written.has_value()) << written.error().message();

    struct stat status {};
    ASSERT_EQ(::stat((folder + "/file.plist").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((root / "a").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(entriesIn(folder), 1u);

    // With O_CREAT and O_EXCL the open fails if the name is taken, even by a link, so the bytes go
    // only into a file made by this call.
    EXPECT_EQ(calls.fileFlags, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC);
    EXPECT_EQ(calls.fileMode, 0600u);
    EXPECT_EQ(calls.folderFlags, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    // The cap equals the length of "hello": a file exactly as large as the cap is still read.
    auto read = PrivateFiles::readPrivate(folder + "/file.plist", 5);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, bytesOf("hello"));
}

TEST(PrivateFiles, ExistingFoldersKeepTheirMode) {
    TestFolder root;
    // Differs from the 0700 that new folders get, so a change of mode by the writer would show.
    ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
    ASSERT_TRUE(PrivateFiles::writeAtomically(root.path(), "f", bytesOf("x"), ".f-").has_value());
    struct stat status {};
    ASSERT_EQ(::stat(root.path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0755u);
}

TEST(PrivateFiles, EachFailingStepIsNamedWithItsErrorAndLeavesNoTemporaryFile) {
    using Call = FailingCalls::Call;
    struct Case {
        Call call;
        PrivateFileStep step;
        int errorNumber;
        // True for the steps after the rename: the file already stands under its final name and
        // stays there, although the call reports an error.
        bool published;
    };
    const Case cases[] = {
        {Call::openFile, PrivateFileStep::beginWriting, EACCES, false},
        {Call::write, PrivateFileStep::write, ENOSPC, false},
        {Call::writeZero, PrivateFileStep::write, EIO, false},
        {Call::fsyncFile, PrivateFileStep::synchronize, EIO, false},
        {Call::close, PrivateFileStep::close, EDQUOT, false},
        {Call::rename, PrivateFileStep::publish, EXDEV, false},
        {Call::openFolder, PrivateFileStep::openDirectory, EMFILE, true},
        {Call::fsyncFolder, PrivateFileStep::synchronizeDirectory, EIO, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(PrivateFileError::stepName(c.step)));
        TestFolder root;
        FailingCalls calls;
        calls.failing = c.call;
        // A write that takes no bytes sets no errno, so the EIO expected for `writeZero` has to
        // come from the writer itself. The other cases pass their number through fail().
        calls.errorNumber = c.errorNumber == EIO && c.call == Call::writeZero ? 0 : c.errorNumber;
        auto written = PrivateFiles::writeAtomically(root.path(), "f", bytesOf("abc"), ".f-", calls);
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error(), (PrivateFileError{c.step, c.errorNumber}));
        // A temporary file left behind would make this 1 instead of 0, or 2 instead of 1.
        EXPECT_EQ(entriesIn(root.path()), c.published ? 1u : 0u);
    }
}

TEST(PrivateFiles, ErrorSentencesNameTheStepAndNumber) {
    EXPECT_EQ((PrivateFileError{PrivateFileStep::beginWriting, 28}).message(),
              "The file could not be written (begin writing, POSIX 28).");
    // With the number 0 the sentence leaves out the POSIX part.
    EXPECT_EQ((PrivateFileError{PrivateFileStep::tooLarge, 0}).message(), "The file was not read (too large).");
}

TEST(PrivateFiles, ReadRefusesWhatIsNotPlainlyTheUsersOwnFile) {
    TestFolder root;
    // The cap below is 5 bytes: "plain" just fits and "big" is one byte over.
    std::ofstream(root / "plain") << "12345";
    std::ofstream(root / "big") << "123456";
    std::ofstream(root / "twice") << "1";
    // The second name raises the link count to 2, which is the only thing setting "twice" apart
    // from a readable file.
    ASSERT_EQ(::link((root / "twice").c_str(), (root / "twice-link").c_str()), 0);
    // The target is readable by itself, so the refusal with ELOOP is due to the link alone.
    ASSERT_EQ(::symlink((root / "plain").c_str(), (root / "symbolic").c_str()), 0);
    // Nobody opens this pipe for writing, so a reader opening it without O_NONBLOCK would hang the
    // test instead of failing it.
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(root / "folder");

    struct Case {
        const char* name;
        std::optional<PrivateFileStep> refusal;
        // Stays 0 where the file is refused for what it is and not because a system call failed.
        int errorNumber = 0;
    };
    const Case cases[] = {
        {"plain", std::nullopt},
        {"big", PrivateFileStep::tooLarge},
        {"twice", PrivateFileStep::linked},
        {"symbolic", PrivateFileStep::open, ELOOP},
        {"fifo", PrivateFileStep::notRegularFile},
        {"folder", PrivateFileStep::notRegularFile},
        {"missing", PrivateFileStep::open, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = PrivateFiles::readPrivate(root / c.name, 5);
        if (!c.refusal) {
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(*read, bytesOf("12345"));
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), (PrivateFileError{*c.refusal, c.errorNumber}));
        }
    }
}

// A file that grows between the size check and the read is refused.
TEST(PrivateFiles, ReadStopsAfterCapPlusOneBytes) {
    class GrowingCalls : public FileSystemCalls {
    public:
        int fstat(int descriptor, struct stat* status) override {
            int result = FileSystemCalls::fstat(descriptor, status);
            // Claims 1 byte for a file of 100. That passes the cap of 4, so only the read itself
            // can find the file too large.
            status->st_size = 1;
            return result;
        }
        ssize_t read(int descriptor, void* buffer, std::size_t count) override {
            requested += count;
            return FileSystemCalls::read(descriptor, buffer, count);
        }
        std::size_t requested = 0;
    };
    TestFolder root;
    std::ofstream(root / "grown") << std::string(100, 'x');
    GrowingCalls calls;
    auto read = PrivateFiles::readPrivate(root / "grown", 4, calls);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().step, PrivateFileStep::tooLarge);
    // The fifth byte already proves that the file exceeds the cap of 4, and the remaining 95 are
    // never asked for. The sum counts bytes requested, not bytes received, so a larger buffer
    // would fail here too.
    EXPECT_EQ(calls.requested, 5u);
}

} // namespace
} // namespace velto
