/*
 * Checks how the beginning of a file is captured for a preview: at most 262,144 bytes are copied
 * into a private temporary file, mapped, and returned with the identity of the whole source file.
 * The tests compare copy and identity with the source, and change the file or make system calls
 * fail midway through a scripted set of calls. A capture must either match one unchanged state of
 * the file or be refused, and in both cases leave no temporary file behind. The last test covers
 * how a capture's error becomes the outcome that is reported.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "desktop/previews/VeltoMacQuickLookLivePreviewCapture.hpp"
#include "desktop/tests/documents/DocumentFileTestSupport.hpp"
#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"

namespace velto {
namespace {

using testing::ScriptedCalls;
using testing::TestFolder;
using testing::writeFile;

constexpr std::string_view livePrefix = VeltoPrivateTemporaryFiles::quickLookLivePrefix;

// $TMPDIR points at a private folder while a test runs, so the private
// copies left behind can be listed.
class CaptureTest : public ::testing::Test {
protected:
    std::vector<std::string> leftovers() const { return temporary_.leftovers(); }

    // Declared before `temporary_`, so it is built before $TMPDIR is redirected and destroyed
    // after that has ended.
    TestFolder folder;

private:
    testing::PrivateTemporaryFolder temporary_{livePrefix};
};

// The scripted calls, acting once as another program just before the first
// read of the file.
class CallsActingDuringRead : public ScriptedCalls {
public:
    // Runs at most once; empty means no interference.
    std::function<void()> beforeFirstRead;
    // Makes only the next unlink fail, leaving the file in place, so a second attempt at removal
    // can succeed.
    bool failUnlinkOnce = false;

    ssize_t pread(int descriptor, void* buffer, std::size_t count, off_t offset) override {
        // The callback is taken out before it runs, so later reads, even one made by the callback
        // itself, go straight to the scripted calls.
        if (auto act = std::exchange(beforeFirstRead, nullptr)) act();
        return ScriptedCalls::pread(descriptor, buffer, count, offset);
    }
    int unlink(const char* path) override {
        if (std::exchange(failUnlinkOnce, false)) {
            errno = EACCES;
            return -1;
        }
        return ScriptedCalls::unlink(path);
    }
};

std::string bytesOf(const VeltoMappedDocument& mapped) {
    const auto bytes = mapped.mappedBytes();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Any other kind of failure is recorded with its message and answered with a default error, so the
// caller's comparison still runs.
VeltoMacQuickLookCaptureError captureErrorOf(const VeltoMacQuickLookLiveFailure& failure) {
    const auto* error = std::get_if<VeltoMacQuickLookCaptureError>(&failure);
    EXPECT_NE(error, nullptr) << message(failure);
    return error ? *error : VeltoMacQuickLookCaptureError{};
}

TEST_F(CaptureTest, CopiesTheBeginningPrivatelyWithTheWholeFilesIdentity) {
    const std::string path = folder / "long.md";
    // Longer than the limit, so the copy is a true prefix. A newline every 61 bytes makes shifted
    // or repeated blocks visible, and since 262,144 = 61 × 4,297 + 27 the cut falls inside a line:
    // the copy ends at the byte limit and is not trimmed to a line end.
    std::string text(300'000, 'a');
    for (std::size_t index = 0; index < text.size(); index += 61) text[index] = '\n';
    writeFile(path, text);

    auto capture = VeltoMacQuickLookPrefixCapture::capture(path, std::nullopt);
    ASSERT_TRUE(capture.has_value()) << message(capture.error());
    EXPECT_EQ(bytesOf(*capture->mapped), text.substr(0, 262'144));
    // The identity describes the source, so its size is 300,000 and not the length of the copy.
    EXPECT_EQ(capture->identity, *VeltoRecoveryBaseIdentity::inspect(path));
    EXPECT_EQ(capture->identity.byteCount, 300'000u);
    // The mapping is still in use here, so the copy's name must be gone before the capture
    // returns, not when the mapping is released.
    EXPECT_TRUE(leftovers().empty());

    // The copy is not the file: rewriting the file leaves it alone.
    testing::rewriteInPlace(path, "# Other");
    EXPECT_EQ(bytesOf(*capture->mapped), text.substr(0, 262'144));

    // The identity it was taken under is what a later capture expects.
    auto again = VeltoMacQuickLookPrefixCapture::capture(path, capture->identity);
    // Nothing changes during this second call; the refusal comes from the expected identity, which
    // no longer matches the rewritten file.
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(captureErrorOf(again.error()), VeltoMacQuickLookCaptureError::changedDuringCapture());
}

TEST_F(CaptureTest, AnEmptyFileCapturesNothing) {
    const std::string path = folder / "empty.md";
    writeFile(path, "");
    auto capture = VeltoMacQuickLookPrefixCapture::capture(path, std::nullopt);
    ASSERT_TRUE(capture.has_value()) << message(capture.error());
    // mmap rejects a length of zero, yet an empty file must still give a mapped document, with no
    // bytes, and not an error.
    EXPECT_EQ(capture->mapped->byteCount(), 0);
    EXPECT_EQ(capture->identity.byteCount, 0u);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(CaptureTest, RefusesLinksAndMissingFilesWithTheOpensErrorNumber) {
    writeFile(folder / "target.md", "# Target");
    ASSERT_EQ(::symlink((folder / "target.md").c_str(), (folder / "link.md").c_str()), 0);
    // The link's target exists and is readable, so ELOOP shows that the link itself is refused and
    // not followed.
    for (const auto& [name, error] : {std::pair{"link.md", ELOOP}, std::pair{"missing.md", ENOENT}}) {
        auto capture = VeltoMacQuickLookPrefixCapture::capture(folder / name, std::nullopt);
        ASSERT_FALSE(capture.has_value()) << name;
        EXPECT_EQ(captureErrorOf(capture.error()), VeltoMacQuickLookCaptureError::io(error)) << name;
    }
    // The number is built from the constant because ELOOP differs between platforms.
    EXPECT_EQ(message(VeltoMacQuickLookCaptureError::io(ELOOP)),
              "Quick Look could not capture the visible prefix (POSIX " + std::to_string(ELOOP) + ")");
    EXPECT_TRUE(leftovers().empty());
}

// Another program changes the file between the capture's first look and
// the copy; every case is refused and leaves no copy.
TEST_F(CaptureTest, AFileThatChangesWhileItIsCopiedIsRefused) {
    const std::string path = folder / "note.md";
    struct Case {
        const char* name;
        // An ASSERT inside one of these callbacks leaves only the callback; the capture still
        // runs, but the test is marked as failed.
        std::function<void()> act;
    };
    const Case cases[] = {
        {"shrinks", [&] { ASSERT_EQ(::truncate(path.c_str(), 3), 0); }},
        {"is rewritten", [&] { testing::rewriteInPlace(path, "# Changed note, longer"); }},
        {"is replaced by a rename",
         [&] {
             // The replacement has the same bytes as the original, so comparing contents or size
             // would miss it; only the file's identity gives the change away.
             writeFile(folder / "other.md", "# Note\nbody");
             ASSERT_EQ(::rename((folder / "other.md").c_str(), path.c_str()), 0);
         }},
    };
    for (const Case& each : cases) {
        // Restores the starting content, since the previous case left the path truncated or
        // rewritten.
        writeFile(path, "# Note\nbody");
        CallsActingDuringRead calls;
        calls.beforeFirstRead = each.act;
        auto capture = VeltoMacQuickLookPrefixCapture::capture(path, std::nullopt, calls);
        ASSERT_FALSE(capture.has_value()) << each.name;
        EXPECT_EQ(captureErrorOf(capture.error()), VeltoMacQuickLookCaptureError::changedDuringCapture())
            << each.name;
        EXPECT_TRUE(leftovers().empty()) << each.name;
    }
}

TEST_F(CaptureTest, FailedCopiesReportTheirErrorNumberAndLeaveNothing) {
    const std::string path = folder / "note.md";
    writeFile(path, "# Note\nbody");
    {
        CallsActingDuringRead calls;
        // The disk fills up while the private copy is written. The source is unchanged, so the
        // error number must come through and not be reported as a change.
        calls.fail("write", ENOSPC);
        auto capture = VeltoMacQuickLookPrefixCapture::capture(path, std::nullopt, calls);
        ASSERT_FALSE(capture.has_value());
        EXPECT_EQ(captureErrorOf(capture.error()), VeltoMacQuickLookCaptureError::io(ENOSPC));
    }
    {
        CallsActingDuringRead calls;
        // A copy that cannot be unlinked fails the capture even though its bytes are complete. The
        // check for leftovers below then requires that removal is tried again, which succeeds
        // because only the first unlink fails.
        calls.failUnlinkOnce = true;
        auto capture = VeltoMacQuickLookPrefixCapture::capture(path, std::nullopt, calls);
        ASSERT_FALSE(capture.has_value());
        EXPECT_EQ(captureErrorOf(capture.error()), VeltoMacQuickLookCaptureError::io(EACCES));
    }
    EXPECT_TRUE(leftovers().empty());
}

// A change during capture becomes an alternative of its own, which callers can tell apart without
// reading text; an I/O error becomes a failure holding the full sentence with its number.
TEST(VeltoMacQuickLookCaptureOutcome, AChangeIsChangedAgainAndOtherFailuresCarryTheirSentence) {
    using Outcome = VeltoMacQuickLookCaptureOutcome;
    const Outcome changed = Outcome::of(std::unexpected(VeltoMacQuickLookCaptureError::changedDuringCapture()));
    EXPECT_TRUE(std::holds_alternative<Outcome::ChangedAgain>(changed.value));
    const Outcome failed = Outcome::of(std::unexpected(VeltoMacQuickLookCaptureError::io(EIO)));
    ASSERT_TRUE(std::holds_alternative<Outcome::Failed>(failed.value));
    EXPECT_EQ(std::get<Outcome::Failed>(failed.value).text,
              "Quick Look could not capture the visible prefix (POSIX " + std::to_string(EIO) + ")");
    // The change error has a sentence too, although the outcome above is recognised by its type
    // alone.
    EXPECT_EQ(message(VeltoMacQuickLookCaptureError::changedDuringCapture()),
              "the file changed while Quick Look captured its visible prefix");
}

} // namespace
} // namespace velto
