/*
 * Exercises the creation of private temporary files in two forms, one that keeps a name and one
 * whose name is removed at once. The fixture pairs a folder with a scoped temporary-directory
 * setting that points at it, so a test can list the folder to see whether a name was left behind.
 * Ordinary calls check the prefix rules, mode, location and close-on-exec flag, and a spawned
 * shell checks inheritance from outside the process. A replaceable set of system calls then makes
 * one step fail at a time. The last test works without the fixture because it varies the temporary
 * directory itself.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"
#include "markdown/tests/storage/StorageTestSupport.hpp"

extern char** environ;

namespace velto {
namespace {

using testing::FaultyCalls;
using testing::ScopedTemporaryDirectory;
using testing::TemporaryFolder;

class PrivateTemporaryFilesTest : public ::testing::Test {
protected:
    // Must be declared before tmpdir, whose initializer reads folder.path(). Members are destroyed
    // in reverse, so the setting also ends before the folder does.
    TemporaryFolder folder;
    ScopedTemporaryDirectory tmpdir{folder.path().c_str()};
};

TEST_F(PrivateTemporaryFilesTest, PrefixesAreCheckedBeforeTheFileSystemIsTouched) {
    struct Case {
        const char* label;
        std::string prefix;
        bool accepted;
    };
    // The first two rows pin the length limit: 64 characters pass and 65 fail. Each of the other
    // rejected rows breaks one rule, so a failing label points at the rule concerned.
    const Case cases[] = {
        {"64 lower-case letters", std::string(64, 'a'), true},
        {"65 lower-case letters", std::string(65, 'a'), false},
        {"digits and dashes", "velto-piece-table-2", true},
        {"empty", "", false},
        {"upper-case letter", "velto-Piece", false},
        {"underscore", "velto_piece", false},
        {"dot", "velto.piece", false},
        {"slash", "velto/piece", false},
        {"parent folder", "..", false},
        {"non-ASCII letter", "velt\xC3\xB6", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        auto named = VeltoPrivateTemporaryFiles::createNamed(row.prefix);
        auto unlinked = VeltoPrivateTemporaryFiles::createUnlinked(row.prefix);
        EXPECT_EQ(named.has_value(), row.accepted);
        EXPECT_EQ(unlinked.has_value(), row.accepted);
        // A successful call hands the descriptor over to the caller, and the named form its path
        // too. All of it is released here because the emptiness check below also runs for accepted
        // rows.
        if (row.accepted) {
            ::close(named->descriptor);
            ::unlink(named->path.c_str());
            ::close(*unlinked);
        } else {
            EXPECT_EQ(named.error(), VeltoPrivateTemporaryFileError::invalidPrefix());
            // Compared as a plain number, so a change to the code behind invalidPrefix shows up
            // here even when the error values still compare equal.
            EXPECT_EQ(named.error().posixCode(), 22);
            EXPECT_EQ(unlinked.error().posixCode(), 22);
        }
        EXPECT_TRUE(folder.entries().empty());
    }
}

TEST_F(PrivateTemporaryFilesTest, NamedFileIsOwnerOnlyInTheTemporaryFolderAndCloseOnExec) {
    auto file = VeltoPrivateTemporaryFiles::createNamed("velto-untitled");
    ASSERT_TRUE(file.has_value());
    struct stat status {};
    ASSERT_EQ(::fstat(file->descriptor, &status), 0);
    // The mask drops the file type bits and keeps the permissions, which must be exactly read and
    // write for the owner.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_NE(::fcntl(file->descriptor, F_GETFD) & FD_CLOEXEC, 0);

    std::filesystem::path path(file->path);
    EXPECT_EQ(path.parent_path(), folder.path());
    std::string name = path.filename();
    // The prefix and its dot take 15 characters and the generated suffix 6, so the whole name has
    // 21.
    ASSERT_EQ(name.size(), std::string("velto-untitled.").size() + 6);
    EXPECT_EQ(name.substr(0, 15), "velto-untitled.");
    // mkostemp replaces the six X characters of its template in place. Finding them still there
    // would mean the path was taken from an unfilled template.
    EXPECT_NE(name, "velto-untitled.XXXXXX");
    EXPECT_TRUE(std::filesystem::exists(path));
    ::close(file->descriptor);
}

TEST_F(PrivateTemporaryFilesTest, UnlinkedFileLeavesNoNameAndStillReadsBack) {
    auto descriptor = VeltoPrivateTemporaryFiles::createUnlinked("velto-piece-table");
    ASSERT_TRUE(descriptor.has_value());
    // The name has to be gone before anything is written. The data stays reachable afterwards
    // because a file lives on while a descriptor to it is open.
    EXPECT_TRUE(folder.entries().empty());
    const std::string text = "parked bytes";
    // pwrite and pread take explicit offsets, so the read starts at 0 without a seek after the
    // write.
    ASSERT_EQ(::pwrite(*descriptor, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    std::string back(text.size(), '\0');
    ASSERT_EQ(::pread(*descriptor, back.data(), back.size(), 0), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(back, text);
    ::close(*descriptor);
}

// Runs a shell that reports whether descriptor `descriptor` is open in it.
bool startedProgramSees(int descriptor) {
    // /proc/self is resolved by the process that runs the test command, so it shows what survived
    // the exec and not what this process holds.
    std::string script = "test -e /proc/self/fd/" + std::to_string(descriptor);
    const char* arguments[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    pid_t child = 0;
    // Null file actions mean that no descriptor is closed or remapped on purpose; only the
    // close-on-exec flag decides what the shell gets. A failed spawn answers true, which also
    // fails the callers that expect false.
    if (::posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char**>(arguments), environ) != 0) {
        ADD_FAILURE() << "posix_spawn failed";
        return true;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exit status 0 means the path existed. A shell ended by a signal counts as not seeing the
    // descriptor.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(PrivateTemporaryFilesTest, StartedProgramsDoNotInheritTheDescriptor) {
    auto file = VeltoPrivateTemporaryFiles::createNamed("velto-print-source");
    auto unlinked = VeltoPrivateTemporaryFiles::createUnlinked("velto-piece-table");
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(unlinked.has_value());
    EXPECT_FALSE(startedProgramSees(file->descriptor));
    EXPECT_FALSE(startedProgramSees(*unlinked));

    // Control: an inheritable copy is seen, so the probe itself works.
    int inheritable = ::dup(file->descriptor);
    // dup clears close-on-exec on the copy whatever the original has, so both descriptors refer to
    // the same file and differ only in that flag.
    EXPECT_TRUE(startedProgramSees(inheritable));
    ::close(inheritable);
    ::close(file->descriptor);
    ::close(*unlinked);
}

TEST_F(PrivateTemporaryFilesTest, FailuresCloseTheDescriptorAndRemoveTheName) {
    using Call = FaultyCalls::Call;
    struct Case {
        const char* label;
        Call call;
        int error;
        bool unlinked;
        VeltoPrivateTemporaryFileError expected;
    };
    // Each row breaks one call and names the stage that must be reported: mkostemp gives create,
    // fchmod and fcntl give configure, and unlink gives unlink. fchmod appears twice, with
    // different error codes, to cover both forms.
    const Case cases[] = {
        {"creation refused", Call::mkostemp, EACCES, false, VeltoPrivateTemporaryFileError::create(EACCES)},
        {"mode cannot be set", Call::fchmod, EPERM, false, VeltoPrivateTemporaryFileError::configure(EPERM)},
        {"close-on-exec cannot be set", Call::fcntl, EBADF, false, VeltoPrivateTemporaryFileError::configure(EBADF)},
        {"name cannot be removed", Call::unlink, EBUSY, true, VeltoPrivateTemporaryFileError::unlink(EBUSY)},
        {"unlinked: mode cannot be set", Call::fchmod, EIO, true, VeltoPrivateTemporaryFileError::configure(EIO)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        // A new object for each row keeps the injected failure and the list of closed descriptors
        // from carrying over.
        FaultyCalls calls;
        calls.failCall(row.call, row.error);
        VeltoPrivateTemporaryFileError error;
        if (row.unlinked) {
            auto result = VeltoPrivateTemporaryFiles::createUnlinked("velto-live-base", calls);
            ASSERT_FALSE(result.has_value());
            error = result.error();
        } else {
            auto result = VeltoPrivateTemporaryFiles::createNamed("velto-live-base", calls);
            ASSERT_FALSE(result.has_value());
            error = result.error();
        }
        EXPECT_EQ(error, row.expected);
        EXPECT_EQ(error.posixCode(), row.error);
        EXPECT_FALSE(error.message().empty());
        EXPECT_TRUE(folder.entries().empty());
        // A refused mkostemp yields no descriptor, so nothing may be closed. Every later failure
        // happens with one open, which must be closed exactly once.
        EXPECT_EQ(calls.closedDescriptors().size(), row.call == Call::mkostemp ? 0u : 1u);
    }
}

TEST(PrivateTemporaryFolder, FollowsTmpdirElseTmp) {
    struct Case {
        const char* label;
        const char* tmpdir;
        std::string expected;
    };
    // A null value stands for an unset variable and is kept apart from an empty one, though both
    // must fall back to /tmp. All trailing slashes go, so "/var/tmp//" becomes "/var/tmp".
    const Case cases[] = {
        {"unset", nullptr, "/tmp"},
        {"empty", "", "/tmp"},
        {"set", "/var/tmp", "/var/tmp"},
        {"trailing slashes", "/var/tmp//", "/var/tmp"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        // Scoped to one pass of the loop, so each row's setting ends before the next one begins.
        ScopedTemporaryDirectory scoped(row.tmpdir);
        EXPECT_EQ(VeltoPrivateTemporaryFiles::temporaryFolder(), row.expected);
    }
}

} // namespace
} // namespace velto
