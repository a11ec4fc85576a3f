/*
 * Captures live-edit snapshots of real files and checks that they keep the bytes seen at capture,
 * whatever is done to the document later. A capture takes a path and the identity read from it
 * beforehand, and refuses when the file no longer has that identity. The tests follow the ways of
 * obtaining the bytes, from a clone through copy_file_range to plain read and write, by failing
 * the earlier ones with ScriptedCalls. They also check that no named temporary file remains,
 * whether the capture succeeds or fails.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "desktop/documents/VeltoMacLiveEditSnapshot.hpp"
#include "desktop/tests/documents/DocumentFileTestSupport.hpp"
#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"

namespace velto {
namespace {

using testing::ScriptedCalls;
using testing::TestFolder;
using testing::writeFile;

constexpr std::string_view liveBase = VeltoPrivateTemporaryFiles::liveBasePrefix;

// Private temporary folders whose leftovers are live-edit snapshots.
struct PrivateTemporaryFolder : testing::PrivateTemporaryFolder {
    PrivateTemporaryFolder() : testing::PrivateTemporaryFolder(liveBase) {}
};

// Copies by length, so NUL bytes are kept and an empty mapping gives an empty string.
std::string bytesOf(const VeltoMappedDocument& mapped) {
    const auto bytes = mapped.mappedBytes();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Uses EXPECT because the ASSERT macros can't be used in a function that returns a value. After a
// failure it hands back a default identity, so the caller goes on and the test is still marked as
// failed.
VeltoRecoveryBaseIdentity identityOf(const std::string& path) {
    auto identity = VeltoRecoveryBaseIdentity::inspect(path);
    EXPECT_TRUE(identity.has_value()) << path;
    return identity.value_or(VeltoRecoveryBaseIdentity{});
}

TEST(VeltoMacLiveEditSnapshot, KeepsTheCapturedBytesWhateverHappensToTheFile) {
    PrivateTemporaryFolder temporary;
    TestFolder folder;
    const std::string path = folder / "note.md";
    writeFile(path, "# Baseline\n\nfirst version\n");
    auto snapshot = VeltoMacLiveEditSnapshot::capture(path, identityOf(path));
    ASSERT_TRUE(snapshot.has_value()) << message(snapshot.error());
    // Checked while the snapshot is still alive: its temporary file has already lost its name, so
    // nothing would remain even if the process ended now.
    EXPECT_TRUE(temporary.leftovers().empty());

    testing::rewriteInPlace(path, "# Rewritten in place, and a good deal longer than before\n");
    EXPECT_EQ(bytesOf(**snapshot), "# Baseline\n\nfirst version\n");
    // Cutting the document to zero length is the harshest case: a mapping of the document itself
    // would lose the pages behind it, so the snapshot has to rest on storage of its own.
    testing::rewriteInPlace(path, "");
    EXPECT_EQ(bytesOf(**snapshot), "# Baseline\n\nfirst version\n");
    EXPECT_FALSE((*snapshot)->wasTruncated());

    // An empty file needs its own check because mmap refuses a length of zero.
    writeFile(folder / "empty.md", "");
    auto empty = VeltoMacLiveEditSnapshot::capture(folder / "empty.md", identityOf(folder / "empty.md"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ((*empty)->byteCount(), 0);
    EXPECT_TRUE(temporary.leftovers().empty());
}

// The identity is taken first and the file changed afterwards. The changed file, a link to it and
// a path with no file behind it give the same error.
TEST(VeltoMacLiveEditSnapshot, RefusesAnotherVersionBeforeMakingAnyFile) {
    PrivateTemporaryFolder temporary;
    TestFolder folder;
    const std::string path = folder / "note.md";
    writeFile(path, "seen");
    const auto seen = identityOf(path);
    ASSERT_EQ(::symlink(path.c_str(), (folder / "link.md").c_str()), 0);

    testing::rewriteInPlace(path, "changed by another program");
    const auto changed = VeltoMacLiveEditSnapshotError::changedDuringSnapshot();
    for (const std::string& each : {path, folder / "link.md", folder / "missing.md"}) {
        ScriptedCalls calls;
        auto snapshot = VeltoMacLiveEditSnapshot::capture(each, seen, calls);
        ASSERT_FALSE(snapshot.has_value()) << each;
        EXPECT_EQ(snapshot.error(), VeltoLiveEditSnapshotFailure(changed)) << each;
        // No mkostemp call means that the refusal came before a temporary file was made, not that
        // one was made and then cleaned up.
        EXPECT_EQ(calls.calls("mkostemp"), 0) << each;
    }
    EXPECT_TRUE(temporary.leftovers().empty());
    EXPECT_EQ(message(changed), "the file changed while its live-edit baseline was captured");
}

// Separates errors that lead to the next way of copying from those that end the capture. EXDEV
// from copy_file_range moves on to read and write, while ENOSPC there, or EIO from the clone, is
// reported.
TEST(VeltoMacLiveEditSnapshot, FailedCopiesLeaveNothingBehind) {
    struct Case {
        const char* name;
        const char* call;
        int error;
        // 1000 is meant to outlast the capture, so that copy_file_range fails however often it is
        // tried and the bytes have to come from read and write.
        int times;
        std::optional<VeltoLiveEditSnapshotFailure> expected; // none: the capture succeeds
    } cases[] = {
        {"range copy refused: read and write", "copy_file_range", EXDEV, 1000, std::nullopt},
        {"range copy runs out of space", "copy_file_range", ENOSPC, 1,
         VeltoMacLiveEditSnapshotError::cloneUnavailable(ENOSPC)},
        {"clone fails outright", "ioctl", EIO, 1, VeltoMacLiveEditSnapshotError::cloneUnavailable(EIO)},
        {"file cannot be opened", "open", EACCES, 1, VeltoMacLiveEditSnapshotError::cloneUnavailable(EACCES)},
        {"temporary file cannot be made", "mkostemp", ENOSPC, 1, VeltoPrivateTemporaryFileError::create(ENOSPC)},
    };
    // Fills 48 pages of 4096 bytes and part of a 49th, so a copy that stopped early or lost its
    // tail would show in the comparison.
    const std::string text(200'000, 'm');
    for (const auto& each : cases) {
        PrivateTemporaryFolder temporary;
        TestFolder folder;
        const std::string path = folder / "note.md";
        writeFile(path, text);
        ScriptedCalls calls;
        calls.fail("ioctl", EXDEV); // no clone: the copy path runs
        // For "open" the first call is let through and the second fails; the other calls fail from
        // their first use.
        calls.fail(each.call, each.error, each.times, std::string(each.call) == "open" ? 1 : 0);
        auto snapshot = VeltoMacLiveEditSnapshot::capture(path, identityOf(path), calls);
        if (each.expected) {
            ASSERT_FALSE(snapshot.has_value()) << each.name;
            EXPECT_EQ(snapshot.error(), *each.expected) << each.name;
        } else {
            ASSERT_TRUE(snapshot.has_value()) << each.name;
            EXPECT_EQ(bytesOf(**snapshot), text) << each.name;
        }
        EXPECT_TRUE(temporary.leftovers().empty()) << each.name;
    }

    // Out of space in the read and write copy.
    PrivateTemporaryFolder temporary;
    TestFolder folder;
    writeFile(folder / "note.md", text);
    ScriptedCalls calls;
    calls.fail("ioctl", EOPNOTSUPP);
    calls.fail("copy_file_range", EXDEV);
    // With the clone and the range copy both refused, the write is the last way left, so its
    // ENOSPC has to come back as the capture's error.
    calls.fail("write", ENOSPC);
    auto snapshot = VeltoMacLiveEditSnapshot::capture(folder / "note.md", identityOf(folder / "note.md"), calls);
    ASSERT_FALSE(snapshot.has_value());
    EXPECT_EQ(snapshot.error(), VeltoLiveEditSnapshotFailure(VeltoMacLiveEditSnapshotError::cloneUnavailable(ENOSPC)));
    EXPECT_EQ(message(snapshot.error()),
              "copy-on-write baseline capture is unavailable (POSIX " + std::to_string(ENOSPC) + ")");
    EXPECT_TRUE(temporary.leftovers().empty());
}

// Tries a real FICLONE between two files in the folder, since support depends on the file system.
// If either open fails its descriptor is negative and the ioctl is not attempted. Both probe files
// are removed in either case.
bool clonesBetween(const std::string& folder) {
    const std::string from = folder + "/clone-probe-from";
    const std::string to = folder + "/clone-probe-to";
    writeFile(from, "probe");
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int destination = ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const bool clones = source >= 0 && destination >= 0 && ::ioctl(destination, FICLONE, source) == 0;
    ::close(source);
    ::close(destination);
    ::unlink(from.c_str());
    ::unlink(to.c_str());
    return clones;
}

TEST(VeltoMacLiveEditSnapshot, ClonesWhereTheFileSystemShares) {
    PrivateTemporaryFolder temporary;
    TestFolder folder;
    if (!clonesBetween(folder.path())) GTEST_SKIP() << "no clones in " << folder.path();
    // The document in the temporary folder itself, so both sit on one file system.
    const std::string path = VeltoPrivateTemporaryFiles::temporaryFolder() + "/document.md";
    writeFile(path, "cloned");
    ScriptedCalls calls;
    auto snapshot = VeltoMacLiveEditSnapshot::capture(path, identityOf(path), calls);
    ASSERT_TRUE(snapshot.has_value()) << message(snapshot.error());
    EXPECT_EQ(bytesOf(**snapshot), "cloned");
    // The bytes would be the same after a copy, so only the absence of copy_file_range calls shows
    // that the clone was used.
    EXPECT_EQ(calls.calls("copy_file_range"), 0);
    ::unlink(path.c_str());
}

} // namespace
} // namespace velto
