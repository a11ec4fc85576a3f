/*
 * Checks how a path or descriptor is classified and which changes to a file count as a different
 * identity. The disk-state tests run a table of paths through inspect and compare regular files
 * with what stat reports. The identity tests take a series of snapshots of one path as its times,
 * permissions and inode change, each compared with an earlier one. The last test pins the exact
 * sentences built from states and recovery errors.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

#include "desktop/documents/VeltoEditRecoveryError.hpp"
#include "desktop/documents/VeltoExternalDiskState.hpp"
#include "desktop/tests/documents/DocumentFileTestSupport.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto {
namespace {

using testing::TestFolder;
using testing::writeFile;
using Kind = VeltoExternalDiskState::Kind;

TEST(VeltoExternalDiskState, ClassifiesWhatThePathNames) {
    TestFolder folder;
    writeFile(folder / "file", "# Title\n");
    writeFile(folder / "empty", "");
    writeFile(folder / "plain", "x");
    ASSERT_EQ(::mkdir((folder / "folder").c_str(), 0755), 0);
    // Nothing opens the other end, so a plain blocking open for reading would hang the test here.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink((folder / "file").c_str(), (folder / "link").c_str()), 0);
    // The target does not exist, yet the table expects ELOOP as for a working link. The link
    // itself is refused, and its target does not turn the result into missing.
    ASSERT_EQ(::symlink((folder / "nowhere").c_str(), (folder / "dangling").c_str()), 0);

    testing::ScriptedCalls denied;
    // Schedules one failure, which the single row using these calls consumes. Injecting it gives
    // the same result even when the tests run as root, where permission bits would not stop the
    // open.
    denied.fail("open", EACCES);

    // A null calls pointer selects the standard system calls. The error number is 0 except for the
    // unavailable rows, and the byte count is compared just for regular files.
    struct Case {
        const char* name;
        std::string path;
        Kind kind;
        int errorNumber;
        uint64_t byteCount;
        DocumentFileSystemCalls* calls;
    } cases[] = {
        {"regular file", folder / "file", Kind::file, 0, 8, nullptr},
        {"empty file", folder / "empty", Kind::file, 0, 0, nullptr},
        {"folder", folder / "folder", Kind::unsafe, 0, 0, nullptr},
        {"FIFO, without blocking", folder / "fifo", Kind::unsafe, 0, 0, nullptr},
        {"link to a file", folder / "link", Kind::unavailable, ELOOP, 0, nullptr},
        {"dangling link", folder / "dangling", Kind::unavailable, ELOOP, 0, nullptr},
        {"missing", folder / "missing", Kind::missing, 0, 0, nullptr},
        {"parent is a regular file", folder / "plain/child.md", Kind::missing, 0, 0, nullptr},
        {"permission failure", folder / "file", Kind::unavailable, EACCES, 0, &denied},
    };
    for (const auto& each : cases) {
        DocumentFileSystemCalls& calls = each.calls ? *each.calls : *DocumentFileSystemCalls::standard();
        const auto state = VeltoExternalDiskState::inspect(each.path, calls);
        EXPECT_EQ(state.kind(), each.kind) << each.name;
        EXPECT_EQ(state.errorNumber(), each.errorNumber) << each.name;
        // A save may replace a regular file or fill an empty place. Unsafe and unavailable paths
        // are not replaceable.
        EXPECT_EQ(state.isReplaceable(), each.kind == Kind::file || each.kind == Kind::missing) << each.name;
        if (each.kind == Kind::file) {
            // The file rows name their files directly, so stat, which follows links, describes the
            // same inode that inspect saw.
            struct stat status {};
            ASSERT_EQ(::stat(each.path.c_str(), &status), 0);
            const auto& identity = state.identity();
            EXPECT_EQ(identity.byteCount, each.byteCount) << each.name;
            EXPECT_EQ(identity.inode, status.st_ino) << each.name;
            EXPECT_EQ(identity.device, status.st_dev) << each.name;
            EXPECT_EQ(identity.modificationNanoseconds, status.st_mtim.tv_nsec) << each.name;
            EXPECT_EQ(identity.statusChangeSeconds, status.st_ctim.tv_sec) << each.name;
        }
    }
}

TEST(VeltoRecoveryBaseIdentity, PermissionsChangeOnlyTheStatusChangeTimeButTimesAndRenamesChangeMore) {
    TestFolder folder;
    const std::string path = folder / "note.md";
    writeFile(path, "same bytes");
    const auto before = VeltoRecoveryBaseIdentity::inspect(path);
    ASSERT_TRUE(before.has_value());

    auto mapped = VeltoMappedDocument::open(path, INT64_MAX);
    ASSERT_TRUE(mapped.has_value());
    // An identity taken from the opened mapping must equal one taken by path, so that the two can
    // be compared later.
    EXPECT_EQ(VeltoRecoveryBaseIdentity::fromMapped(**mapped), *before);

    // Status-change times move with the clock; make sure the chmod lands on another tick.
    const struct timespec past[2] = {{1'000'000, 5}, {1'000'000, 5}};
    // The array holds the access time, then the modification time. Moving the latter to second
    // 1,000,000 breaks content identity although the bytes are unchanged.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    const auto touched = VeltoRecoveryBaseIdentity::inspect(path);
    ASSERT_TRUE(touched.has_value());
    EXPECT_NE(*touched, *before);
    EXPECT_FALSE(touched->hasSameContentIdentity(*before));
    EXPECT_EQ(touched->modificationSeconds, 1'000'000);

    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const auto chmodded = VeltoRecoveryBaseIdentity::inspect(path);
    ASSERT_TRUE(chmodded.has_value());
    EXPECT_TRUE(chmodded->hasSameContentIdentity(*touched));
    // Takes the earlier identity and replaces just its two status-change fields. Equality with the
    // snapshot after chmod then proves that no other field moved.
    VeltoRecoveryBaseIdentity onlyStatusChange = *touched;
    onlyStatusChange.statusChangeSeconds = chmodded->statusChangeSeconds;
    onlyStatusChange.statusChangeNanoseconds = chmodded->statusChangeNanoseconds;
    EXPECT_EQ(*chmodded, onlyStatusChange);
    // The kernel clock can be coarse enough to stamp both changes alike. The identities are then
    // equal, so a difference is expected just when the stamps differ.
    if (chmodded->statusChangeSeconds != touched->statusChangeSeconds ||
        chmodded->statusChangeNanoseconds != touched->statusChangeNanoseconds) {
        EXPECT_NE(*chmodded, *touched);
    }

    // Equal bytes under a new inode are another file.
    writeFile(folder / "replacement", "same bytes");
    // Both files exist until the rename, so they cannot share an inode number. Deleting the old
    // file first could let the file system hand its number to the new one.
    ASSERT_EQ(::rename((folder / "replacement").c_str(), path.c_str()), 0);
    const auto replaced = VeltoRecoveryBaseIdentity::inspect(path);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_NE(replaced->inode, before->inode);
    EXPECT_FALSE(replaced->hasSameContentIdentity(*before));
}

TEST(VeltoRecoveryBaseIdentity, DescriptorInspectionRefusesWhatIsNotARegularFile) {
    TestFolder folder;
    const int descriptor = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    // Opening the folder succeeds, so the refusal comes from the type of what the descriptor
    // names. A bad descriptor instead keeps its system error, as the -1 below shows with EBADF.
    EXPECT_EQ(VeltoRecoveryBaseIdentity::inspect(descriptor).error(), VeltoEditRecoveryError::invalidBase());
    ::close(descriptor);
    EXPECT_EQ(VeltoRecoveryBaseIdentity::inspect(-1).error(), VeltoEditRecoveryError::io(EBADF));
}

TEST(VeltoExternalDiskState, SentencesCarryTheLinuxErrorNumbers) {
    // The number is formatted from the platform's constant, so the expected sentence does not
    // hard-code its value.
    const std::string loop = std::to_string(ELOOP);
    struct Case {
        std::string actual;
        std::string expected;
    } cases[] = {
        {VeltoExternalDiskState::file({}).changeReason(), "the file has different contents or identity"},
        {VeltoExternalDiskState::unavailable(ELOOP).changeReason(),
         "the saved path could not be inspected (POSIX " + loop + ")"},
        {VeltoExternalDiskState::missing().changeReason(), "the file no longer exists at its saved location"},
        {VeltoExternalDiskState::unsafe().changeReason(), "the saved path no longer names a regular file"},
        {VeltoEditRecoveryError::corruptFrame(42).description(), "recovery transaction 42 is damaged"},
        {VeltoEditRecoveryError::limit("too many edits").description(), "too many edits"},
        {VeltoEditRecoveryError::io(EIO).description(), "recovery storage failed (POSIX " + std::to_string(EIO) + ")"},
        {VeltoEditRecoveryError::invalidBase().description(), "the saved file is not a regular recoverable file"},
        {VeltoEditRecoveryError::invalidHeader().description(), "the recovery header is damaged or incompatible"},
        {VeltoEditRecoveryError::locked().description(), "another Velto window owns this recovery file"},
    };
    for (const auto& each : cases) EXPECT_EQ(each.actual, each.expected);
    // Equality covers the error number as well as the kind: two unavailable states with different
    // causes are different states.
    EXPECT_NE(VeltoExternalDiskState::unavailable(EACCES), VeltoExternalDiskState::unavailable(ELOOP));
    EXPECT_EQ(VeltoExternalDiskState::missing(), VeltoExternalDiskState::missing());
}

} // namespace
} // namespace velto
