/*
 * Checks the life of an AtomicPDFFile: create makes a temporary file beside the destination, the
 * bytes go in through its device, finish completes it and reports its size, and commit renames it
 * over the destination. Until commit the destination must stay as it was, and discard must clear
 * the temporary file if it was not committed. ScriptedCalls, shared with the object under test,
 * makes single system calls fail so that the reported error and the files left in the folder can
 * be compared.
 */
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <QFile>
#include <gtest/gtest.h>

#include "desktop/export/AtomicPDFFile.hpp"
#include "desktop/tests/documents/DocumentFileTestSupport.hpp"
#include "desktop/tests/export/PDFTestSupport.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

using testing::folderNames;

// A failed ASSERT here leaves only this helper, not the test that called it; the test goes on but
// is marked as failed.
void writeAll(AtomicPDFFile& file, const std::string& bytes) {
    ASSERT_EQ(file.device().write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

// Creates a file for each destination and compares the refusal. For the parent folder, a link as
// its last component is refused, while a link further up the path is accepted.
TEST(AtomicPDFFileTest, DestinationsThatCannotBeUsedAreRefused) {
    testing::TestFolder folder;
    std::filesystem::create_directories(folder / "real/inner");
    std::filesystem::create_directory_symlink(folder / "real", folder / "link");
    testing::writeFile(folder / "plain", "x");
    struct Row {
        std::string destination;
        // Empty when the destination is usable and creation must succeed.
        std::optional<VeltoPDFExportError> error;
    };
    const Row rows[] = {
        {folder / "..", VeltoPDFExportError::invalidDestination()},
        {folder / "real/.", VeltoPDFExportError::invalidDestination()},
        {"", VeltoPDFExportError::invalidDestination()},
        {"relative.pdf", VeltoPDFExportError::invalidDestination()},
        {folder / "missing/out.pdf", VeltoPDFExportError::invalidDestination()},
        {folder / "plain/out.pdf", VeltoPDFExportError::invalidDestination()},
        // The parent's last component is a link to a folder.
        {folder / "link/out.pdf", VeltoPDFExportError::invalidDestination()},
        {folder / "real/inner", VeltoPDFExportError::destinationIsDirectory()},
        // A link earlier in the parent path is followed.
        {folder / "link/inner/out.pdf", std::nullopt},
        {folder / "plain", std::nullopt},
    };
    for (const Row& row : rows) {
        auto created = AtomicPDFFile::create(row.destination);
        if (!row.error) {
            ASSERT_TRUE(created) << row.destination << ": " << created.error().printedForm();
            // Removes the temporary file again, which the folder checks after the loop rely on.
            created->discard();
        } else {
            ASSERT_FALSE(created) << row.destination;
            EXPECT_EQ(created.error(), *row.error) << row.destination;
        }
    }
    EXPECT_EQ(AtomicPDFFile::create(folder / "real/inner").error().errorDescription(),
              "The PDF destination is a directory.");
    // The row through link/inner made its temporary file in this folder, so an empty listing shows
    // that discard removed it there.
    EXPECT_EQ(folderNames(folder / "real/inner"), std::vector<std::string>{});
    // Creating and discarding over an existing file must leave its contents alone.
    EXPECT_EQ(testing::readFile(folder / "plain"), "x");
}

TEST(AtomicPDFFileTest, TheTemporaryFileIsAHiddenPrivateSibling) {
    testing::TestFolder folder;
    auto created = AtomicPDFFile::create(folder / "Report.pdf");
    ASSERT_TRUE(created);
    const std::string name = std::filesystem::path(created->temporaryURL()).filename();
    // The name is a dot, the destination's name, ".velto-", a UUID in capital letters grouped
    // 8-4-4-4-12, and ".tmp". For Report.pdf it therefore starts with ".Report.pdf.velto-".
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\.Report\.pdf\.velto-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\.tmp)")))
        << name;
    // The temporary file has to share the destination's folder because a rename replaces a file in
    // one step only within one file system.
    EXPECT_EQ(std::filesystem::path(created->temporaryURL()).parent_path(), std::filesystem::path(folder.path()));
    struct stat status {};
    ASSERT_EQ(::lstat(created->temporaryURL().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_size, 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "Report.pdf"));
    created->discard();
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{});
}

TEST(AtomicPDFFileTest, CreationFailuresCarryTheErrnoOfOpen) {
    testing::TestFolder folder;
    struct Row {
        int error;
        int times;
        // Written as plain Linux numbers, 13 for EACCES, 17 for EEXIST and 28 for ENOSPC, so the
        // test also fixes the values the error carries.
        int expectedError;
    };
    const Row rows[] = {{EACCES, 1, 13}, {EEXIST, 32, 17}, {ENOSPC, 1, 28}};
    for (const Row& row : rows) {
        auto calls = std::make_shared<testing::ScriptedCalls>();
        calls->fail("openat", row.error, row.times);
        auto created = AtomicPDFFile::create(folder / "out.pdf", calls);
        ASSERT_FALSE(created) << row.error;
        EXPECT_EQ(created.error(), VeltoPDFExportError::temporaryFileCreationFailed(row.expectedError));
        // The number of openat calls shows the retry rule: EACCES and ENOSPC end the attempt after
        // 1 call, while EEXIST is tried up to 32 times.
        EXPECT_EQ(calls->calls("openat"), row.times);
    }
    // A collision is retried with a fresh name.
    auto calls = std::make_shared<testing::ScriptedCalls>();
    // 31 collisions leave one attempt of the 32, and it succeeds.
    calls->fail("openat", EEXIST, 31);
    auto created = AtomicPDFFile::create(folder / "out.pdf", calls);
    ASSERT_TRUE(created);
    created->discard();
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{});
}

TEST(AtomicPDFFileTest, CommitReplacesTheDestinationAndLeavesNoTemporaryName) {
    testing::TestFolder folder;
    testing::writeFile(folder / "out.pdf", "old");
    auto created = AtomicPDFFile::create(folder / "out.pdf");
    ASSERT_TRUE(created);
    writeAll(*created, "%PDF-new");
    // "%PDF-new" has 8 bytes. The size must be right before finish as well, when bytes may still
    // sit in the device's buffer.
    EXPECT_EQ(created->currentSize(), 8u);
    // Writing goes to the temporary file only, so a reader of the destination still sees the old
    // document.
    EXPECT_EQ(testing::readFile(folder / "out.pdf"), "old");
    EXPECT_EQ(created->finish(), 8u);
    ASSERT_TRUE(created->commit());
    // Discard after a successful commit must do no harm: the committed file stays, as the next
    // check shows.
    created->discard();
    EXPECT_EQ(testing::readFile(folder / "out.pdf"), "%PDF-new");
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"out.pdf"});
}


// Private while written; once committed a new PDF is readable as any new
// file of the user's is, and a replaced one keeps its mode.
TEST(AtomicPDFFileTest, TheFinishedFileTakesANewFilesModeOrTheReplacedFilesMode) {
    // One mix of umask and existing file. A new file gets 0666 without the bits of the mask, so
    // 027 gives 0640 and 002 gives 0664. An existing file's mode wins over the mask: 0604 stays
    // 0604, where a new file under 022 would get 0644.
    struct Row {
        const char* label;
        mode_t mask;
        std::optional<mode_t> replaced;
        mode_t expected;
    };
    const Row rows[] = {
        {"new, umask 022", 022, std::nullopt, 0644},
        {"new, umask 027", 027, std::nullopt, 0640},
        {"new, umask 002", 002, std::nullopt, 0664},
        {"replacing a 0604 file", 022, 0604, 0604},
        {"replacing a private file", 022, 0600, 0600},
    };
    // The umask belongs to the whole process, so the value found here is put back after the loop.
    const mode_t previous = ::umask(022);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        testing::TestFolder folder;
        if (row.replaced) {
            testing::writeFile(folder / "out.pdf", "old");
            // Sets the mode outright, because the mask left by the row before could otherwise take
            // bits away from it.
            ASSERT_EQ(::chmod((folder / "out.pdf").c_str(), *row.replaced), 0);
        }
        ::umask(row.mask);
        auto created = AtomicPDFFile::create(folder / "out.pdf");
        ASSERT_TRUE(created);
        writeAll(*created, "%PDF-new");
        struct stat status {};
        ASSERT_EQ(::lstat(created->temporaryURL().c_str(), &status), 0);
        // The mask of the row has no influence yet: the file stays owner-only until it is finished
        // and committed.
        EXPECT_EQ(status.st_mode & 0777, 0600u) << "private while written";
        ASSERT_TRUE(created->finish());
        ASSERT_TRUE(created->commit());
        created->discard();
        ASSERT_EQ(::lstat((folder / "out.pdf").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, row.expected);
    }
    ::umask(previous);
}
// Replaces the temporary name with a link after the file is finished. Commit has to notice that
// the name no longer leads to the file it wrote, or it would rename the link into place.
TEST(AtomicPDFFileTest, ATemporaryNameSwappedForALinkIsNeverRenamedOrWrittenThrough) {
    testing::TestFolder folder;
    testing::writeFile(folder / "precious", "keep");
    auto created = AtomicPDFFile::create(folder / "out.pdf");
    ASSERT_TRUE(created);
    writeAll(*created, "%PDF");
    ASSERT_TRUE(created->finish());
    ASSERT_EQ(::unlink(created->temporaryURL().c_str()), 0);
    std::filesystem::create_symlink(folder / "precious", created->temporaryURL());
    // ESTALE is the answer to a name that now belongs to something else.
    EXPECT_EQ(created->commit(), std::unexpected(VeltoPDFExportError::commitFailed(ESTALE)));
    created->discard();
    EXPECT_EQ(testing::readFile(folder / "precious"), "keep");
    EXPECT_FALSE(std::filesystem::exists(folder / "out.pdf"));
    // The link is not the file written, so discarding leaves it.
    EXPECT_TRUE(std::filesystem::is_symlink(created->temporaryURL()));
}

// Once the rename is done it can't be taken back, so commit reports the error while the new PDF is
// already at the destination. A caller must not read this error as a sign that the old file is
// still there.
TEST(AtomicPDFFileTest, AFolderSyncFailureAfterTheRenameIsReportedWithTheFileInPlace) {
    testing::TestFolder folder;
    struct Row {
        const char* call;
        int error;
    };
    // Both rows break the same step, flushing the folder: one when it is flushed, the other when
    // it is opened for that.
    const Row rows[] = {{"fsync", EIO}, {"openat", EMFILE}};
    for (const Row& row : rows) {
        auto calls = std::make_shared<testing::ScriptedCalls>();
        auto created = AtomicPDFFile::create(folder / "out.pdf", calls);
        ASSERT_TRUE(created);
        // The text names the failing call, so the second row can't pass on the file that the first
        // row left at the same destination.
        writeAll(*created, std::string("%PDF-") + row.call);
        ASSERT_TRUE(created->finish());
        // Set only now, because create itself uses openat and finish uses fsync. Failures scripted
        // earlier would hit those steps and never reach commit.
        calls->fail(row.call, row.error);
        EXPECT_EQ(created->commit(), std::unexpected(VeltoPDFExportError::commitFailed(row.error))) << row.call;
        created->discard();
        EXPECT_EQ(testing::readFile(folder / "out.pdf"), std::string("%PDF-") + row.call);
        EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"out.pdf"});
    }
}

// A flush that fails in finish is reported as writeFailed, not commitFailed, because the
// destination hasn't been touched yet. Discard must still remove the temporary file afterwards.
TEST(AtomicPDFFileTest, SizeAndFinishFailuresAreWriteFailures) {
    testing::TestFolder folder;
    auto calls = std::make_shared<testing::ScriptedCalls>();
    auto created = AtomicPDFFile::create(folder / "out.pdf", calls);
    ASSERT_TRUE(created);
    calls->fail("fsync", EIO);
    EXPECT_EQ(created->finish(), std::unexpected(VeltoPDFExportError::writeFailed(EIO)));
    created->discard();
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{});
}

} // namespace
} // namespace velto
