/*
 * Checks that a preview opened on a file follows later changes to it, with time and threads
 * stepped by hand. A reported change waits out a quiet period on the scheduler, its capture then
 * waits on a background queue, and the result is published when the scheduler next runs due work.
 * Tests either take that path in one go through the harness, or stop between two stages to change
 * the file, cancel, or drop the preview. The order is to change the disk first and report second,
 * because a report that finds the shown version schedules nothing. The last group of cases covers
 * sources that are refused at opening.
 */
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/previews/VeltoMacQuickLookLivePreview.hpp"
#include "desktop/tests/previews/LivePreviewTestSupport.hpp"
#include "platform/dispatch/ManualScheduler.hpp"

namespace velto {
namespace {

using testing::LivePreviewHarness;
using testing::shownText;
using testing::writeFile;

constexpr QRect frame(0, 0, 600, 400);

class LivePreviewTest : public ::testing::Test {
protected:
    // The file is written before the preview is made, so the first capture finds this text. A
    // failed opening is recorded with its message and comes back as null, which is why callers
    // assert the pointer before they use it.
    std::shared_ptr<VeltoMacQuickLookLivePreview> open(const std::string& text) {
        writeFile(path, text);
        auto preview = VeltoMacQuickLookLivePreview::create(QUrl::fromLocalFile(QString::fromStdString(path)), frame,
                                                            VeltoThemeName::veltoLight, harness.environment());
        EXPECT_TRUE(preview.has_value()) << (preview ? "" : message(preview.error()));
        return preview ? *preview : nullptr;
    }

    // Another program rewrites the file; after the quiet period its capture
    // waits on the utility queue.
    void rewriteAndBeginAttempt(const std::string& text) {
        // The rewrite has to come before the report: a report is checked against the version
        // already shown, and an unchanged file starts no quiet period.
        testing::rewriteInPlace(path, text);
        harness.fire(path);
        harness.scheduler->advance(VeltoMacQuickLookLivePreview::debounceSeconds);
        // One queued capture means that the test's next runBackground() runs this attempt and not
        // a leftover one.
        ASSERT_EQ(harness.background.size(), 1u);
    }

    LivePreviewHarness harness;
    testing::TestFolder folder;
    // Initialised from `folder`, so it must stay declared after it.
    const std::string path = folder / "note.md";
};

TEST_F(LivePreviewTest, AChangeOfTheFileIsMergedIntoTheSameCanvasAsALiveEdit) {
    auto preview = open("# Title\n\nFirst body.\n");
    ASSERT_TRUE(preview);
    // Kept to compare after the update: a host holds on to this view, so a change must be merged
    // into it and not bring a new one.
    VeltoMacCanvasView* canvas = preview->canvas();
    EXPECT_EQ(shownText(*canvas), "# Title\n\nFirst body.\n");
    EXPECT_TRUE(canvas->isPreview());
    EXPECT_EQ(harness.watchesStarted, 1);

    testing::rewriteInPlace(path, "# Title\n\nSecond body, longer.\n");
    harness.update(path);
    EXPECT_EQ(preview->canvas(), canvas);
    EXPECT_EQ(shownText(*canvas), "# Title\n\nSecond body, longer.\n");
    EXPECT_EQ(preview->acceptedDiskChangeCountForTesting(), 1u);
    EXPECT_EQ(preview->lastFailureForTesting(), std::nullopt);
    // The baseline must move to the identity now on disk. Left at the old one, later reports would
    // take the accepted version for a new change.
    EXPECT_EQ(preview->baselineForTesting().identity, *VeltoRecoveryBaseIdentity::inspect(path));
    // The watch starts again under the accepted version.
    EXPECT_EQ(harness.watchesStarted, 2);
}

TEST_F(LivePreviewTest, ReportsOfTheShownVersionAndBurstsCostOneAttempt) {
    auto preview = open("# Title\n");
    ASSERT_TRUE(preview);
    // The file is untouched since opening, so the report matches the baseline and no quiet period
    // begins.
    harness.fire(path);
    EXPECT_EQ(harness.scheduler->pendingCount(), 0u);

    testing::rewriteInPlace(path, "# Title two\n");
    harness.fire(path);
    harness.fire(path);
    harness.fire(path);
    // Three reports within one quiet period share a single pending timer, and the empty background
    // queue below shows that one capture was enough.
    EXPECT_EQ(harness.scheduler->pendingCount(), 1u);
    harness.attempt();
    EXPECT_TRUE(harness.background.empty());
    EXPECT_EQ(shownText(*preview->canvas()), "# Title two\n");
}

TEST_F(LivePreviewTest, GrowthBeyondTheShownPrefixIsAcceptedWithTheCanvasUnchanged) {
    // At 140,000 bytes the text runs past 128 KiB (131,072 bytes), so a line appended to it lies
    // outside what the canvas shows.
    std::string text;
    while (text.size() < 140'000) text += "A line of the long note, plain prose.\n";
    auto preview = open(text);
    ASSERT_TRUE(preview);
    const auto editPath = preview->canvas()->editPath();

    text += "More at the end.\n";
    testing::rewriteInPlace(path, text);
    harness.update(path);
    EXPECT_EQ(preview->acceptedDiskChangeCountForTesting(), 1u);
    // An unchanged edit path is the sign that no edit reached the canvas. The baseline still has
    // to take the full new length, or the next report would be compared with a stale size.
    EXPECT_EQ(preview->canvas()->editPath(), editPath);
    EXPECT_EQ(preview->baselineForTesting().identity.byteCount, text.size());
}

TEST_F(LivePreviewTest, AReplacementByRenameIsMergedAndWatchedUnderItsNewIdentity) {
    auto preview = open("# Draft\n\nOld words.\n");
    ASSERT_TRUE(preview);
    writeFile(folder / "saved.md", "# Draft\n\nNew words.\n");
    // Unlike a rewrite in place, the rename puts a different file under the same name, so a watch
    // tied to the old file would hear nothing more of this path.
    ASSERT_EQ(::rename((folder / "saved.md").c_str(), path.c_str()), 0);
    harness.update(path);
    EXPECT_EQ(shownText(*preview->canvas()), "# Draft\n\nNew words.\n");
    EXPECT_EQ(preview->baselineForTesting().identity, *VeltoRecoveryBaseIdentity::inspect(path));

    // The new file is the one watched now.
    testing::rewriteInPlace(path, "# Draft\n\nNewer words.\n");
    harness.update(path);
    EXPECT_EQ(shownText(*preview->canvas()), "# Draft\n\nNewer words.\n");
    EXPECT_EQ(preview->acceptedDiskChangeCountForTesting(), 2u);
}

TEST_F(LivePreviewTest, ADeletedFileIsLookedForFourTimesThenItsFolderIsWatched) {
    auto preview = open("# Gone soon\n");
    ASSERT_TRUE(preview);
    std::vector<bool> told;
    // Collects the notices in order. One `true` at the end, after a report and four failed
    // attempts, shows that a notice marks a change of state and not each failure.
    preview->setOnMissingChanged([&](bool missing) { told.push_back(missing); });
    ASSERT_EQ(::unlink(path.c_str()), 0);
    harness.fire(path);
    // The report itself finds the file gone, before an attempt has run.
    EXPECT_TRUE(preview->isMissing());
    for (int attempt = 1; attempt <= 4; ++attempt) {
        // Each failed look leaves exactly one timer for the next. The failure is recorded with the
        // fourth, so the first three must leave it unset.
        ASSERT_EQ(harness.scheduler->pendingCount(), 1u) << attempt;
        harness.attempt();
        if (attempt < 4) {
            EXPECT_EQ(preview->lastFailureForTesting(), std::nullopt) << attempt;
        }
    }
    // Giving up recorded the missing replacement, then the file could not be
    // watched: its folder is, for the name to come back.
    EXPECT_EQ(preview->lastFailureForTesting(), "Quick Look could not watch the file");
    EXPECT_EQ(harness.scheduler->pendingCount(), 0u);
    // Still the watch from opening: a file that is gone cannot be watched again, and the folder's
    // watch stands in for it.
    EXPECT_EQ(harness.watchesStarted, 1);
    EXPECT_EQ(harness.folderWatchesStarted, 1);
    // Losing the file does not clear the view; the last accepted text stays.
    EXPECT_EQ(shownText(*preview->canvas()), "# Gone soon\n");
    EXPECT_TRUE(preview->isMissing());
    EXPECT_EQ(told, std::vector<bool>{true});

    // Other entries of the folder change nothing.
    writeFile(folder / "other.md", "# Other\n");
    // The entry report leads to a look at the path, which is still empty, so no attempt is
    // scheduled.
    harness.fireEntry();
    EXPECT_EQ(harness.scheduler->pendingCount(), 0u);
}

// A file deleted and, after the retries gave up, made again at the same
// path is shown, watched under its new identity, and no longer missing.
TEST_F(LivePreviewTest, AFileMadeAgainAtThePathIsShownAndWatched) {
    auto preview = open("# First life\n");
    ASSERT_TRUE(preview);
    std::vector<bool> told;
    preview->setOnMissingChanged([&](bool missing) { told.push_back(missing); });
    ASSERT_EQ(::unlink(path.c_str()), 0);
    harness.fire(path);
    // Uses up the four looks so that the folder's watch is in place before the file returns.
    for (int attempt = 1; attempt <= 4; ++attempt) harness.attempt();
    ASSERT_EQ(harness.folderWatchesStarted, 1);

    writeFile(path, "# Second life\n\nNew text.\n");
    harness.fireEntry();
    // The state is cleared as soon as the file is found, while its text arrives with the attempt
    // that follows.
    EXPECT_FALSE(preview->isMissing());
    harness.attempt();
    EXPECT_EQ(shownText(*preview->canvas()), "# Second life\n\nNew text.\n");
    // The return counts as one accepted change, and its success also clears the failure left by
    // giving up.
    EXPECT_EQ(preview->acceptedDiskChangeCountForTesting(), 1u);
    EXPECT_EQ(preview->lastFailureForTesting(), std::nullopt);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    EXPECT_EQ(harness.watchesStarted, 2) << "the new file is watched";

    testing::rewriteInPlace(path, "# Second life\n\nNewer text.\n");
    harness.update(path);
    EXPECT_EQ(shownText(*preview->canvas()), "# Second life\n\nNewer text.\n");
}

// A file that comes back while the folder's watch starts is found by the
// look the preview takes once the watch stands.
TEST_F(LivePreviewTest, AFileBackAsTheFoldersWatchStartsIsShown) {
    auto preview = open("# Away\n");
    ASSERT_TRUE(preview);
    // Puts the file back while the watch is still being set up, when no entry report would tell of
    // it. No fireEntry() is called in this test, so the preview has to look for itself.
    harness.whileFolderWatchStarts = [&] { writeFile(path, "# Back\n"); };
    ASSERT_EQ(::unlink(path.c_str()), 0);
    harness.fire(path);
    for (int attempt = 1; attempt <= 4; ++attempt) harness.attempt();
    ASSERT_EQ(harness.folderWatchesStarted, 1);
    EXPECT_FALSE(preview->isMissing());
    harness.attempt();
    EXPECT_EQ(shownText(*preview->canvas()), "# Back\n");
}

// The folder's watch of the standard surroundings hears the file's name
// come back, here by a rename, and no other entry of the folder.
TEST(LivePreviewFolderWatch, HearsOnlyTheFilesName) {
    testing::TestFolder folder;
    const std::string path = folder / "note.md";
    auto scheduler = std::make_shared<ManualScheduler>();
    int heard = 0;
    // This is the real folder watch, with its callback sent to the manual scheduler. The callback
    // runs inside runDue() on the test's own thread, so `heard` needs no lock.
    auto watch = VeltoMacQuickLookLivePreviewEnvironment::standard().watchFolder(path, [&] { ++heard; },
                                                                                  MainQueue(scheduler));
    ASSERT_TRUE(watch);
    writeFile(folder / "other.md", "# Other\n");
    writeFile(folder / "note.md.tmp", "# Note\n");
    ASSERT_EQ(::rename((folder / "note.md.tmp").c_str(), path.c_str()), 0);
    // A hang guard: the reader thread delivers within moments.
    for (int turn = 0; turn < 1000 && heard == 0; ++turn) {
        // A thousand turns of 10 ms bound the wait at about ten seconds, and the loop ends on the
        // first report.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        scheduler->runDue();
    }
    // Three things happened in the folder: two files were made under other names and one was
    // renamed to the watched name. Just the last may count.
    EXPECT_EQ(heard, 1);
}

TEST_F(LivePreviewTest, AFileThatKeepsChangingEndsTheUpdateAfterFourCaptures) {
    auto preview = open("# Busy\n");
    ASSERT_TRUE(preview);
    // Set after opening, so the first capture goes through and the later ones fail as if the file
    // had changed under them.
    harness.updateCapture = [](const std::string&, std::optional<VeltoRecoveryBaseIdentity>) {
        return std::expected<VeltoMacQuickLookPrefixCapture, VeltoMacQuickLookLiveFailure>(
            std::unexpected(VeltoMacQuickLookCaptureError::changedDuringCapture()));
    };
    testing::rewriteInPlace(path, "# Busy, written again\n");
    harness.fire(path);
    for (int attempt = 1; attempt <= 4; ++attempt) harness.attempt();
    EXPECT_EQ(harness.capturesTaken, 5); // the first capture and four attempts
    EXPECT_EQ(preview->lastFailureForTesting(), "the file kept changing while Quick Look captured it");
    EXPECT_EQ(harness.scheduler->pendingCount(), 0u);
    EXPECT_EQ(shownText(*preview->canvas()), "# Busy\n");

    // After giving up, the next failure gives up at once; a success starts afresh.
    harness.update(path);
    EXPECT_EQ(harness.scheduler->pendingCount(), 0u);
    // Without the override captures read the file again. It still holds the text written above,
    // which differs from the one shown, so a plain report is enough to bring it in.
    harness.updateCapture = nullptr;
    harness.update(path);
    EXPECT_EQ(shownText(*preview->canvas()), "# Busy, written again\n");
    EXPECT_EQ(preview->lastFailureForTesting(), std::nullopt);
}

TEST_F(LivePreviewTest, AChangeBetweenCaptureAndPublishIsRetriedWithTheNewestText) {
    auto preview = open("# One\n");
    ASSERT_TRUE(preview);
    rewriteAndBeginAttempt("# Two\n");
    ASSERT_TRUE(harness.runBackground());
    // The capture of "# Two" is done but not yet published. The new text also differs in length,
    // 15 bytes against 6, so the publish step can tell that its capture is out of date.
    testing::rewriteInPlace(path, "# Three, later\n");
    harness.scheduler->runDue();
    EXPECT_EQ(shownText(*preview->canvas()), "# One\n");
    EXPECT_EQ(preview->acceptedDiskChangeCountForTesting(), 0u);
    EXPECT_EQ(preview->lastFailureForTesting(), std::nullopt);
    EXPECT_EQ(harness.scheduler->pendingCount(), 1u); // the retry

    harness.attempt();
    EXPECT_EQ(shownText(*preview->canvas()), "# Three, later\n");
    // The dropped capture is not counted; the retry is the first accepted change.
    EXPECT_EQ(preview->acceptedDiskChangeCountForTesting(), 1u);
}

TEST_F(LivePreviewTest, AReportDuringAnAttemptIsRescannedAfterThePublish) {
    auto preview = open("# One\n");
    ASSERT_TRUE(preview);
    rewriteAndBeginAttempt("# Two\n");
    harness.fire(path); // while the attempt runs: no second debounce
    EXPECT_EQ(harness.scheduler->pendingCount(), 0u);
    ASSERT_TRUE(harness.runBackground());
    // Publishing comes first and the held report is looked at afterwards. Done the other way
    // round, the look would compare the disk with "# One" and start a needless attempt.
    harness.scheduler->runDue();
    // The disk matches what was just accepted: nothing more to do.
    EXPECT_EQ(shownText(*preview->canvas()), "# Two\n");
    EXPECT_EQ(harness.scheduler->pendingCount(), 0u);
    EXPECT_TRUE(harness.background.empty());
}

TEST_F(LivePreviewTest, CancelDuringACaptureLeavesTheCanvasAlone) {
    auto preview = open("# Before\n");
    ASSERT_TRUE(preview);
    const auto editPath = preview->canvas()->editPath();
    rewriteAndBeginAttempt("# After\n");
    preview->cancel();
    // Repeated on purpose: a second cancel must change nothing.
    preview->cancel();
    // The queued capture is not withdrawn by the cancel. It still runs, and its result has to be
    // dropped when it reaches the main queue.
    ASSERT_TRUE(harness.runBackground());
    harness.scheduler->runDue();
    EXPECT_EQ(preview->canvas()->editPath(), editPath);
    EXPECT_EQ(preview->acceptedDiskChangeCountForTesting(), 0u);

    // Reports that arrive after the cancel must be ignored as well.
    harness.fire(path);
    harness.attempt();
    EXPECT_EQ(harness.scheduler->pendingCount(), 0u);
    EXPECT_EQ(shownText(*preview->canvas()), "# Before\n");
}

TEST_F(LivePreviewTest, APreviewLetGoDuringACaptureIsReleasedOnTheMainThread) {
    auto preview = open("# Before\n");
    ASSERT_TRUE(preview);
    rewriteAndBeginAttempt("# After\n");
    // Observes the lifetime without extending it. After the reset, the queued work holds the
    // remaining reference.
    std::weak_ptr<VeltoMacQuickLookLivePreview> weak = preview;
    preview.reset();
    EXPECT_FALSE(weak.expired()); // the capture holds it

    // The capture runs on a worker thread; the destructor stops the process
    // when it runs anywhere but on the main thread.
    std::thread worker([this] { harness.runBackground(); });
    // Once joined, the capture is finished and yet the preview lives: the last reference has
    // passed to the main queue and was not dropped on the worker. runDue() then releases it on
    // this thread.
    worker.join();
    EXPECT_FALSE(weak.expired());
    harness.scheduler->runDue();
    EXPECT_TRUE(weak.expired());
}

TEST_F(LivePreviewTest, AnEmptyFilePreviewsAsAnEmptyDocument) {
    auto preview = open("");
    ASSERT_TRUE(preview);
    EXPECT_EQ(shownText(*preview->canvas()), "");
    // Merging has to work from a text of no bytes, where there is no old line to match the new one
    // with.
    testing::rewriteInPlace(path, "# Now written\n");
    harness.update(path);
    EXPECT_EQ(shownText(*preview->canvas()), "# Now written\n");
}

TEST_F(LivePreviewTest, LinksAndOtherURLsAreRefused) {
    writeFile(folder / "target.md", "# Target\n");
    // The target is an ordinary readable file, so the refusal can come from the link alone.
    // create() is called directly here because open() would record the expected error as a test
    // failure.
    ASSERT_EQ(::symlink((folder / "target.md").c_str(), path.c_str()), 0);
    auto linked = VeltoMacQuickLookLivePreview::create(QUrl::fromLocalFile(QString::fromStdString(path)), frame,
                                                       VeltoThemeName::veltoLight, harness.environment());
    ASSERT_FALSE(linked.has_value());
    EXPECT_EQ(std::get<VeltoMacQuickLookCaptureError>(linked.error()), VeltoMacQuickLookCaptureError::io(ELOOP));

    auto remote = VeltoMacQuickLookLivePreview::create(QUrl("https://example.invalid/note.md"), frame,
                                                       VeltoThemeName::veltoLight, harness.environment());
    ASSERT_FALSE(remote.has_value());
    // A URL that names no local file is refused with this message, before there is a path to
    // capture.
    EXPECT_EQ(message(remote.error()), "unavailable");
}

} // namespace
} // namespace velto
