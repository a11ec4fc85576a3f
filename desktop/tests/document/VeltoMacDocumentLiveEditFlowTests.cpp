#include <cerrno>
#include <thread>

#include <QMessageBox>

#include "desktop/document/VeltoMacDocumentPreferences.hpp"
#include "desktop/tests/document/DocumentTestSupport.hpp"

namespace velto {
namespace {

using testing::DocumentTest;
using testing::documentText;

constexpr std::string_view original = "# Plan\n";

std::string text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A document following Live Edits of a file in a private folder, with a
// shown window; every stage of an attempt runs only when the test says so.
class LiveEditFlowTest : public DocumentTest {
protected:
    std::string path = folder / "a.md";

    std::unique_ptr<VeltoMacDocument> open(bool follows = true, std::string_view contents = original) {
        VeltoMacDocumentPreferences::setFollowsLiveEditsByDefault(true, defaults);
        testing::writeFile(path, contents);
        auto document = makeDocument();
        EXPECT_TRUE(document->read(path, "text/markdown"));
        document->setFileURL(path);
        addWindow(*document).show();
        EXPECT_EQ(document->followsLiveEdits(), follows);
        return document;
    }

    void type(VeltoMacDocument& document, uint64_t at, std::string_view typed) {
        ASSERT_TRUE(document.editPath()->apply(testing::insertion(at, typed)));
        document.handleBytesDidChange();
    }

    // Another program appending, in place.
    void append(std::string_view more) {
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(::write(descriptor, more.data(), more.size()), static_cast<ssize_t>(more.size()));
        ::close(descriptor);
    }

    // The user typed, paused, and then another program appended.
    void typeThenAppend(VeltoMacDocument& document, uint64_t at, std::string_view typed, std::string_view more) {
        type(document, at, typed);
        scheduler->advance(1.0);
        append(more);
        document.inspectExternalFileChangeNow(true);
    }

    // An attempt up to its staged replacement journal: the scan, the
    // preparation and the staging.
    void stageReplacement() {
        scheduler->advance(0.1);
        runNextBackground();
        scheduler->runDue();
        runNextBackground();
    }

    // Past every quiet period, every stage run.
    void settle() {
        for (int turn = 0; turn < 8; ++turn) {
            scheduler->advance(1.0);
            runBackground();
        }
    }

    std::optional<std::string>& pauseMessage(VeltoMacDocument& document) {
        return VeltoMacDocumentTestAccess(document).pauseMessage();
    }
};

TEST_F(LiveEditFlowTest, NoticesBecomeOneDebouncedCheckAndNoneWhileAnAttemptRuns) {
    auto document = open();
    const uint64_t generation = document->liveEditAttemptGeneration();
    // The state the document agreed with starts nothing.
    document->handleExternalDiskState(*document->savedExternalDiskState(), true);
    scheduler->advance(1.0);
    EXPECT_EQ(scheduler->pendingCount(), 0u);
    EXPECT_EQ(document->liveEditAttemptGeneration(), generation);

    append("more\n");
    document->inspectExternalFileChangeNow(true);
    scheduler->advance(0.05);
    document->inspectExternalFileChangeNow(true);
    scheduler->advance(0.05);
    EXPECT_EQ(document->liveEditAttemptGeneration(), generation + 1);
    ASSERT_TRUE(document->liveEditAttemptState());
    // While the attempt runs a notice schedules nothing.
    append("again\n");
    document->inspectExternalFileChangeNow(true);
    scheduler->advance(1.0);
    EXPECT_EQ(document->liveEditAttemptGeneration(), generation + 1);
    // The attempt finds the file moved on, and the retry takes it in.
    settle();
    EXPECT_EQ(documentText(*document), "# Plan\nmore\nagain\n");
    EXPECT_TRUE(document->followsLiveEdits());
    document->close();
}

TEST_F(LiveEditFlowTest, TypingKeepsTheCheckWaitingUntilAQuietPeriodAfterTheLastEdit) {
    auto document = open();
    append("more\n");
    type(*document, 0, "a");
    document->inspectExternalFileChangeNow(true);
    const uint64_t generation = document->liveEditAttemptGeneration();
    for (int keystroke = 0; keystroke < 10; ++keystroke) {
        scheduler->advance(0.1);
        type(*document, 0, "b");
    }
    EXPECT_EQ(document->liveEditAttemptGeneration(), generation);
    scheduler->advance(0.34);
    EXPECT_FALSE(document->liveEditAttemptState());
    scheduler->advance(0.09); // re-armed at least 0.08 seconds apart
    EXPECT_TRUE(document->liveEditAttemptState());
    settle();
    EXPECT_EQ(documentText(*document), "bbbbbbbbbba# Plan\nmore\n");
    document->close();
}

TEST_F(LiveEditFlowTest, ADiskVersionThatIsNotUTF8PausesQuietlyAndKeepsTheText) {
    auto document = open();
    type(*document, 0, "x");
    testing::writeFile(path, std::string(1234, 'a') + "\xFF\n");
    document->inspectExternalFileChangeNow(true);
    settle();
    EXPECT_FALSE(document->followsLiveEdits());
    EXPECT_FALSE(document->liveEditsRequested());
    EXPECT_EQ(pauseMessage(*document), "Live Edits paused \u2014 the disk version is not valid UTF-8 at byte 1234");
    EXPECT_EQ(document->statusMessage(), "Live Edits paused \u2014 the disk version is not valid UTF-8 at byte 1234. "
                                         "Velto kept both the in-memory and disk versions; Save remains guarded.");
    EXPECT_TRUE(document->hasExternalFileConflict());
    EXPECT_TRUE(scripted.alerts.empty());
    EXPECT_EQ(documentText(*document), "x# Plan\n");
    // Later changes are recorded without a sheet.
    append("more\n");
    document->inspectExternalFileChangeNow(true);
    EXPECT_TRUE(scripted.alerts.empty());
    document->close();
}

// The file moving on between stages loses the race; three losses in a row
// are retried and the fourth pauses, whichever stage lost.
TEST_F(LiveEditFlowTest, AFileThatKeepsChangingPausesAtTheFourthLostRace) {
    for (const bool duringStaging : {false, true}) {
        SCOPED_TRACE(duringStaging);
        auto document = open();
        typeThenAppend(*document, 0, "x", "1\n");
        for (int lost = 1; lost <= 4; ++lost) {
            scheduler->advance(0.1);
            ASSERT_TRUE(document->liveEditAttemptState()) << lost;
            if (duringStaging) {
                runNextBackground(); // the scan
                scheduler->runDue(); // the preparation, which stages a journal
                ASSERT_EQ(background.size(), 1u);
            }
            append("again\n");
            runNextBackground();
            scheduler->runDue();
            EXPECT_EQ(document->followsLiveEdits(), lost < 4) << lost;
        }
        EXPECT_EQ(pauseMessage(*document), duringStaging
                                               ? "Live Edits paused \u2014 the file changed again while recovery was "
                                                 "being prepared"
                                               : "Live Edits paused \u2014 the file changed again while it was being "
                                                 "checked");
        EXPECT_EQ(documentText(*document), "x# Plan\n");
        // Dropped journals leave no file behind: only the document's own.
        EXPECT_EQ(journalFiles().size(), 1u);
        document->close();
    }
}

TEST_F(LiveEditFlowTest, AKeystrokeBeforeTheGateDropsTheStagedJournalAndRetriesAfterAQuietPeriod) {
    auto document = open();
    typeThenAppend(*document, 0, "x", "more\n");
    stageReplacement();
    EXPECT_EQ(journalFiles().size(), 2u); // the staged replacement
    type(*document, 0, "y");
    scheduler->runDue();
    EXPECT_FALSE(document->liveEditAttemptState());
    EXPECT_EQ(journalFiles().size(), 1u);
    EXPECT_EQ(documentText(*document), "yx# Plan\n");
    const uint64_t generation = document->liveEditAttemptGeneration();
    scheduler->advance(0.34);
    EXPECT_EQ(document->liveEditAttemptGeneration(), generation);
    scheduler->advance(0.1); // about 0.35 seconds after the keystroke
    EXPECT_EQ(document->liveEditAttemptGeneration(), generation + 1);
    settle();
    EXPECT_EQ(documentText(*document), "yx# Plan\nmore\n");
    document->close();
}

// The replacement journal is attached before the old one goes.
TEST_F(LiveEditFlowTest, AdoptionSwapsJournalsInOrderAndTheNextKeystrokeIsItsOwnUndoStep) {
    auto document = open();
    const std::string oldJournal = document->editRecovery()->filePath();
    typeThenAppend(*document, 0, "x", "more\n");
    stageReplacement();
    scheduler->runDue(); // the gate adopts; the old journal is retired in the background
    EXPECT_EQ(documentText(*document), "x# Plan\nmore\n");
    EXPECT_NE(document->editRecovery()->filePath(), oldJournal);
    EXPECT_TRUE(std::filesystem::exists(oldJournal));
    EXPECT_TRUE(document->retiringRecoveryURLs().contains(oldJournal));
    runBackground();
    EXPECT_FALSE(std::filesystem::exists(oldJournal));
    EXPECT_TRUE(document->retiringRecoveryURLs().empty());
    EXPECT_EQ(document->savedExternalDiskState(), VeltoExternalDiskState::inspect(path));
    EXPECT_TRUE(document->liveEditBaselineIsSnapshot());
    ASSERT_EQ(document->liveEditTracker().localChanges().size(), 1u);

    // Typing after the adoption is undone alone.
    type(*document, 0, "y");
    ASSERT_TRUE(document->editPath()->undo());
    EXPECT_EQ(documentText(*document), "x# Plan\nmore\n");
    // Undoing back to the baseline leaves no local change.
    ASSERT_TRUE(document->editPath()->undo());
    EXPECT_EQ(documentText(*document), "# Plan\nmore\n");
    EXPECT_TRUE(document->liveEditTracker().localChanges().empty());
    document->close();
}

TEST_F(LiveEditFlowTest, AnEarlierConflictKeepsItsDiskBytesThroughASecondChange) {
    auto document = open();
    typeThenAppend(*document, 7, "mine\n", "more\n");
    settle();
    ASSERT_EQ(document->liveEditConflicts().size(), 1u);
    EXPECT_EQ(document->liveEditConflicts()[0].range, (ByteRange{7, 12}));
    // The other program writes a line at the top.
    testing::writeFile(path + ".other", "top\n# Plan\nmore\n");
    std::filesystem::rename(path + ".other", path);
    document->inspectExternalFileChangeNow(true);
    settle();
    EXPECT_EQ(documentText(*document), "top\n# Plan\nmine\n");
    ASSERT_EQ(document->liveEditConflicts().size(), 1u);
    const EditorLiveConflict& conflict = document->liveEditConflicts()[0];
    EXPECT_EQ(conflict.range, (ByteRange{11, 16}));
    EXPECT_EQ(text(conflict.mine), "mine\n");
    EXPECT_EQ(text(conflict.disk), "more\n");
    EXPECT_TRUE(document->followsLiveEdits());
    document->close();
}

// Text typed and undone at once leaves nothing of the user's there: the other
// program's rewrite of that line merges without a conflict.
TEST_F(LiveEditFlowTest, TypingUndoneAtOnceLeavesNoChangeToConflictWith) {
    auto document = open(true, "# Plan\nsecond line\n");
    type(*document, 0, "x");
    document->editPath()->breakCoalescing();
    type(*document, 10, "abc");
    ASSERT_TRUE(document->editPath()->undo());
    ASSERT_EQ(documentText(*document), "x# Plan\nsecond line\n");
    EXPECT_EQ(document->liveEditTracker().localChanges(),
              (std::vector<EditorLiveLocalChange>{{{0, 0}, {0, 1}}}));

    scheduler->advance(1.0);
    testing::writeFile(path + ".other", "# Plan\nSECOND line\n");
    std::filesystem::rename(path + ".other", path);
    document->inspectExternalFileChangeNow(true);
    settle();
    EXPECT_EQ(documentText(*document), "x# Plan\nSECOND line\n");
    EXPECT_TRUE(document->liveEditConflicts().empty());
    EXPECT_TRUE(document->followsLiveEdits());
    document->close();
}

TEST_F(LiveEditFlowTest, AJournalThatRefusesAnEditWithoutATextAsksForASave) {
    auto document = open();
    document->editRecovery()->discard();
    type(*document, 0, "x");
    EXPECT_EQ(document->recoveryFailure(), "Crash recovery is unavailable. Save the document now.");
    EXPECT_EQ(documentText(*document), "x# Plan\n");
    document->close();
}

TEST_F(LiveEditFlowTest, TurningOnRefusesWhileComposingAndStartsAScanWhenTheDiskDiffers) {
    auto document = open();
    document->toggleFollowLiveEdits();
    ASSERT_FALSE(document->followsLiveEdits());
    document->editPath()->beginInputting({0, 0});
    document->toggleFollowLiveEdits();
    EXPECT_FALSE(document->followsLiveEdits());
    EXPECT_EQ(pauseMessage(*document), "Live Edits unavailable while text input is being composed");
    document->editPath()->endInputting();

    append("more\n");
    document->toggleFollowLiveEdits();
    EXPECT_TRUE(document->followsLiveEdits());
    EXPECT_EQ(pauseMessage(*document), std::nullopt);
    EXPECT_TRUE(document->liveEditAttemptState());
    // Turned off during the scan: its result is dropped and the change is
    // reported instead; turned on again, it is merged.
    document->toggleFollowLiveEdits();
    settle();
    EXPECT_EQ(documentText(*document), original);
    ASSERT_EQ(scripted.alerts.size(), 1u);
    EXPECT_EQ(scripted.alerts[0].message, "This file changed on disk.");
    document->toggleFollowLiveEdits();
    settle();
    EXPECT_EQ(documentText(*document), "# Plan\nmore\n");
    EXPECT_FALSE(document->hasExternalFileConflict());
    document->close();
}

// A document that could not copy its file edits over the file's own mapping;
// turning Live Edits on makes the copy then, unless the file changed first.
TEST_F(LiveEditFlowTest, TurningOnOverTheFilesOwnMappingCopiesItOrReportsTheChange) {
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed);
        auto calls = std::make_shared<testing::ScriptedCalls>();
        calls->fail("ioctl", EOPNOTSUPP);
        calls->fail("copy_file_range", EIO);
        fileSystemCalls = calls;
        scripted.alerts.clear();
        auto document = open(false);
        ASSERT_FALSE(document->liveEditBaselineIsSnapshot());
        type(*document, 2, "x");
        document->editPath()->moveSelection(EditorSelection(1, 3));
        if (changed) append("more\n");
        document->toggleFollowLiveEdits();
        EXPECT_EQ(document->followsLiveEdits(), !changed);
        EXPECT_EQ(documentText(*document), "# xPlan\n");
        if (changed) {
            EXPECT_TRUE(document->hasExternalFileConflict());
            ASSERT_EQ(scripted.alerts.size(), 1u);
            // Every try is answered: the alert again, not nothing at all.
            document->toggleFollowLiveEdits();
            EXPECT_FALSE(document->followsLiveEdits());
            EXPECT_EQ(scripted.alerts.size(), 2u);
        } else {
            EXPECT_TRUE(document->liveEditBaselineIsSnapshot());
            EXPECT_EQ(document->editPath()->selection(), EditorSelection(1, 3));
            EXPECT_EQ(document->liveEditTracker().localChanges().size(), 1u);
            EXPECT_EQ(document->savedStateIdentity(), 0u);
            EXPECT_TRUE(document->isDocumentEdited());
        }
        document->close();
        fileSystemCalls.reset();
    }
}

// Turned on with no journal to be had, the document still follows its edits.
TEST_F(LiveEditFlowTest, AnAdoptionWithoutAJournalSaysSoAndStillFollowsLocalEdits) {
    auto calls = std::make_shared<testing::ScriptedCalls>();
    calls->fail("ioctl", EOPNOTSUPP);
    calls->fail("copy_file_range", EIO);
    fileSystemCalls = calls;
    auto document = open(false);
    recoveryRoot = folder / "not-a-folder";
    testing::writeFile(recoveryRoot, "");
    document->toggleFollowLiveEdits();
    ASSERT_TRUE(document->followsLiveEdits());
    ASSERT_TRUE(document->recoveryFailure());
    EXPECT_TRUE(document->recoveryFailure()->starts_with("Crash recovery is unavailable: "));
    EXPECT_FALSE(document->editRecovery());
    type(*document, 0, "x");
    EXPECT_EQ(document->liveEditTracker().localChanges().size(), 1u);
    document->close();
}

// Too much changed to diff: taken in without placed feedback when the local
// work (widened by 64 bytes) lies before it, a pause otherwise.
TEST_F(LiveEditFlowTest, AChangeTooLargeToDiffIsMergedOnlyAfterTheLocalWork) {
    const std::string head = "# Plan\n" + std::string(200, '-') + "\n";
    const std::string large(8 * 1024 * 1024 + 1, 'a');
    for (const uint64_t at : {uint64_t{0}, uint64_t{head.size() - 10}}) {
        SCOPED_TRACE(at);
        auto document = open(true, head);
        typeThenAppend(*document, at, "x", large);
        settle();
        const MarkdownSource& source = *document->editPath()->source();
        if (at != 0) {
            EXPECT_FALSE(document->followsLiveEdits());
            EXPECT_EQ(pauseMessage(*document),
                      "Live Edits paused \u2014 the change overlaps local work or exceeds the safe limit");
            EXPECT_EQ(source.byteCount(), head.size() + 1);
        } else {
            EXPECT_TRUE(document->followsLiveEdits());
            EXPECT_EQ(source.byteCount(), head.size() + 1 + large.size());
            EXPECT_EQ(source.readBytes({0, 8}), std::vector<uint8_t>({'x', '#', ' ', 'P', 'l', 'a', 'n', '\n'}));
        }
        document->close();
    }
}

TEST_F(LiveEditFlowTest, LocalWorkOverThePatchBudgetPausesWhenItMeetsTheDiskChange) {
    auto document = open();
    const std::size_t typed = 8 * 1024 * 1024 + 1;
    typeThenAppend(*document, 7, std::string(typed, 'x'), "more\n");
    settle();
    EXPECT_FALSE(document->followsLiveEdits());
    EXPECT_EQ(pauseMessage(*document), "Live Edits paused \u2014 the change overlaps local work or exceeds the safe limit");
    EXPECT_EQ(document->editPath()->source()->byteCount(), original.size() + typed);
    document->close();
}

// Two separate local changes inside one line the other program rewrote would
// both claim its new bytes: no merge is made, Live Edits pause, and the text
// keeps every local byte.
TEST_F(LiveEditFlowTest, TwoLocalChangesInOneRewrittenLinePauseAndKeepTheText) {
    auto document = open(true, "# Plan\nsecond line\n");
    type(*document, 8, "A");
    document->editPath()->breakCoalescing();
    type(*document, 14, "B");
    const std::string typed = documentText(*document);
    ASSERT_EQ(typed, "# Plan\nsAecondB line\n");
    scheduler->advance(1.0);
    testing::writeFile(path + ".other", "# Plan\nSECOND LINE\n");
    std::filesystem::rename(path + ".other", path);
    document->inspectExternalFileChangeNow(true);
    settle();
    EXPECT_FALSE(document->followsLiveEdits());
    EXPECT_EQ(pauseMessage(*document), "Live Edits paused \u2014 the change overlaps local work or exceeds the safe limit");
    EXPECT_EQ(documentText(*document), typed);
    EXPECT_EQ(testing::readFile(path), "# Plan\nSECOND LINE\n");
    document->close();
}

// A save parked for a merge that keeps a conflict does not write.
TEST_F(LiveEditFlowTest, ASaveParkedForAMergeThatKeepsAConflictIsCancelled) {
    auto document = open();
    typeThenAppend(*document, 7, "mine\n", "more\n");
    std::optional<std::optional<DocumentError>> outcome;
    document->save(path, "text/markdown", Document::SaveOperation::save,
                   [&](std::optional<DocumentError> error) { outcome = error; });
    EXPECT_FALSE(outcome);
    settle();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, DocumentError::userCancelled());
    EXPECT_EQ(document->liveEditConflicts().size(), 1u);
    EXPECT_EQ(testing::readFile(path), "# Plan\nmore\n");
    document->close();
}

TEST_F(LiveEditFlowTest, MovesFollowTheFileAndAVanishedFileResumesWhereItWentTo) {
    auto document = open();
    const std::string renamed = folder / "b.md";
    std::filesystem::rename(path, renamed);
    // Reported from another thread: the path is there at once for any
    // reader, everything else waits for the main queue.
    std::thread([&] { document->presentedItemDidMove(renamed); }).join();
    std::optional<std::string> seen;
    std::thread([&] { seen = document->documentPath(); }).join();
    EXPECT_EQ(seen, renamed);
    EXPECT_EQ(document->fileURL(), path);
    scheduler->runDue();
    EXPECT_EQ(document->fileURL(), renamed);
    EXPECT_TRUE(document->followsLiveEdits());
    EXPECT_EQ(document->firstWindow()->windowTitle(), "b.md");

    // Gone from the saved path: paused; found elsewhere: following again.
    std::filesystem::rename(renamed, path);
    document->inspectExternalFileChangeNow(true);
    EXPECT_FALSE(document->followsLiveEdits());
    EXPECT_EQ(pauseMessage(*document), "File disappeared from disk \u2014 your Velto buffer is safe");
    EXPECT_TRUE(scripted.alerts.empty());
    document->presentedItemDidMove(path);
    scheduler->runDue();
    EXPECT_TRUE(document->followsLiveEdits());
    EXPECT_EQ(pauseMessage(*document), std::nullopt);
    EXPECT_FALSE(document->hasExternalFileConflict());

    // A document gone before the main queue's turn does nothing more.
    document->presentedItemDidMove(renamed);
    document->close();
    document.reset();
    scheduler->runDue();
}

// The folder watch's change report is handled on the main queue, and only
// once the monitor is ready: a deletion then pauses a following document.
TEST_F(LiveEditFlowTest, AReportedDeletionPausesOnceMonitoringIsReady) {
    EXPECT_TRUE(makeDocument()->liveEditsRequested()); // the default is absent
    auto unready = open();
    unready->stopExternalFileMonitor();
    append("more\n");
    unready->presentedItemDidChange();
    scheduler->advance(1.0);
    EXPECT_FALSE(unready->hasExternalFileConflict());
    EXPECT_EQ(documentText(*unready), original);
    unready->close();

    auto document = open();
    document->adoptDiskIdentity(path, false, true);
    ASSERT_TRUE(document->externalFileMonitoringReady());
    std::filesystem::remove(path);
    std::thread([&] { document->presentedItemDidChange(); }).join();
    EXPECT_TRUE(document->followsLiveEdits());
    scheduler->runDue();
    EXPECT_FALSE(document->followsLiveEdits());
    EXPECT_EQ(pauseMessage(*document), "File disappeared from disk \u2014 your Velto buffer is safe");
    EXPECT_EQ(documentText(*document), original);
    document->close();
}

// Unseen, a change is recorded and shown in the title; the alert waits until
// it is asked for with the window visible and free of other sheets.
TEST_F(LiveEditFlowTest, TheAlertWaitsForAVisibleWindowWithoutAnotherSheet) {
    VeltoMacDocumentPreferences::setFollowsLiveEditsByDefault(false, defaults);
    testing::writeFile(path, original);
    auto document = makeDocument();
    ASSERT_TRUE(document->read(path, "text/markdown"));
    document->setFileURL(path);
    QMainWindow& window = addWindow(*document);
    append("more\n");
    document->inspectExternalFileChangeNow(true);
    EXPECT_TRUE(document->hasExternalFileConflict());
    EXPECT_EQ(window.windowTitle(), "a.md \u2014 External Change");
    EXPECT_TRUE(scripted.alerts.empty());

    window.show();
    auto* other = new QMessageBox(&window);
    other->setWindowModality(Qt::WindowModal);
    other->open();
    document->presentExternalChangeAlert(false);
    EXPECT_TRUE(scripted.alerts.empty());
    other->close();
    delete other;
    document->presentExternalChangeAlert(false);
    ASSERT_EQ(scripted.alerts.size(), 1u);
    EXPECT_EQ(scripted.alerts[0].message, "This file changed on disk.");
    document->close();
}

TEST_F(LiveEditFlowTest, ReplaceIsOfferedOnlyForAStateASaveMayWriteOver) {
    VeltoMacDocumentPreferences::setFollowsLiveEditsByDefault(false, defaults);
    testing::writeFile(path, original);
    auto document = makeDocument();
    ASSERT_TRUE(document->read(path, "text/markdown"));
    addWindow(*document).show();
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    document->inspectExternalFileChangeNow(true);
    ASSERT_EQ(scripted.alerts.size(), 1u);
    EXPECT_EQ(scripted.alerts[0].buttons.size(), 4u);
    EXPECT_EQ(scripted.alerts[0].disabledButtons, (std::set<std::size_t>{3}));
    document->close();
}

} // namespace
} // namespace velto
