/*
 * Takes a document through the moments when its file gets a new identity, such as a save, a touch
 * or the first save of an untitled one. Checks that the saved disk state, the recovery journal,
 * the undo history and the live-edit state move along with it. Tests that need an ordinary file
 * open one of seven bytes and save through a helper that hands back the completion's error.
 * Background work waits until a test runs it, so a late result can be made to arrive after the
 * save that outdated it.
 */
#include <sys/stat.h>

#include "desktop/document/VeltoMacDocumentPreferences.hpp"
#include "desktop/tests/document/DocumentTestSupport.hpp"

namespace velto {
namespace {

using testing::DocumentTest;

class ReidentifyingTest : public DocumentTest {
protected:
    std::string path = folder / "a.md";

    // The preference is written before the document is made and read, so the whole open runs under
    // it. The document comes back unedited with 7 bytes of text, which the insertion offsets below
    // count on.
    std::unique_ptr<VeltoMacDocument> open(bool liveEdits = false) {
        VeltoMacDocumentPreferences::setFollowsLiveEditsByDefault(liveEdits, defaults);
        testing::writeFile(path, "# Plan\n");
        auto document = makeDocument();
        EXPECT_TRUE(document->read(path, "text/markdown"));
        document->setFileURL(path);
        return document;
    }

    // The callback writes to locals by reference, so it has to run before this returns;
    // `completed` checks that it did. An empty result means the save went through.
    std::optional<DocumentError> saveNow(VeltoMacDocument& document, const std::string& target,
                                         Document::SaveOperation operation = Document::SaveOperation::save) {
        // Starts as an error, so a save whose callback never came cannot pass for a success.
        std::optional<DocumentError> result = DocumentError::fileWriteUnknown();
        bool completed = false;
        document.save(target, "text/markdown", operation, [&](std::optional<DocumentError> error) {
            completed = true;
            result = std::move(error);
        });
        EXPECT_TRUE(completed);
        return result;
    }
};

TEST_F(ReidentifyingTest, TheFirstSaveOfAnUntitledDocumentMovesItToTheChosenFile) {
    auto document = makeDocument();
    ASSERT_TRUE(document->attachUntitled());
    const std::string backing = *document->untitledBackingPath();
    ASSERT_TRUE(document->editPath()->apply(testing::insertion(0, "draft\n")));
    EXPECT_TRUE(journalFiles().empty());

    EXPECT_FALSE(saveNow(*document, path, Document::SaveOperation::saveAs));
    EXPECT_EQ(testing::readFile(path), "draft\n");
    EXPECT_FALSE(std::filesystem::exists(backing));
    EXPECT_FALSE(document->untitledBackingPath());
    EXPECT_EQ(document->documentPath(), path);
    EXPECT_EQ(document->savedExternalDiskState(), VeltoExternalDiskState::inspect(path));
    EXPECT_EQ(document->recoveryFailure(), std::nullopt);
    ASSERT_NE(document->editRecovery(), nullptr);
    EXPECT_EQ(journalFiles().size(), 1u);
    EXPECT_TRUE(document->externalFileMonitoringReady());
    EXPECT_FALSE(document->isDocumentEdited());
    document->close();
    EXPECT_TRUE(journalFiles().empty());
}

TEST_F(ReidentifyingTest, ASaveDropsTheLateResultOfARunningLiveEditAttempt) {
    auto document = open(true);
    VeltoMacDocumentTestAccess(*document).lastLocalEditUptime() = -1e9;
    VeltoRecoveryBaseIdentity other;
    other.inode = 1;
    document->startLiveEditScan(VeltoExternalDiskState::file(other));
    ASSERT_TRUE(document->liveEditAttemptState());
    const uint64_t attempt = document->liveEditAttemptGeneration();

    ASSERT_TRUE(document->editPath()->apply(testing::insertion(0, "x")));
    // The save gives up the attempt and raises the generation. A result belongs to the generation
    // it was started under, so the one that arrives below no longer matches and is dropped.
    EXPECT_FALSE(saveNow(*document, path));
    EXPECT_FALSE(document->liveEditAttemptState());
    EXPECT_GT(document->liveEditAttemptGeneration(), attempt);
    runBackground(); // the attempt's result arrives with its old generation
    EXPECT_GT(document->liveEditAttemptGeneration(), attempt);
    EXPECT_TRUE(document->followsLiveEdits());
    EXPECT_TRUE(document->liveEditBaselineIsSnapshot());
    document->close();
}

TEST_F(ReidentifyingTest, AStatusChangeOnlyTouchIsAdoptedSilentlyOnlyWhenAsked) {
    for (const bool adoptsStatusChange : {false, true}) {
        auto document = open();
        ASSERT_TRUE(document->editPath()->apply(testing::insertion(0, "x")));
        EXPECT_FALSE(saveNow(*document, path));
        const auto saved = document->savedExternalDiskState();
        // 20 ms, so that the change time set by chmod differs from the one the save left even
        // where file times move in coarse ticks.
        struct timespec pause {0, 20'000'000};
        ::nanosleep(&pause, nullptr);
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0); // status-change time only
        const auto touched = VeltoExternalDiskState::inspect(path);
        ASSERT_NE(std::optional(touched), saved);

        // The two flags are opposites. The first round passes true, false and must end in a
        // conflict with the saved state kept; the second passes false, true and takes the touched
        // state as saved.
        document->adoptDiskIdentity(path, !adoptsStatusChange, adoptsStatusChange);
        if (adoptsStatusChange) {
            EXPECT_FALSE(document->hasExternalFileConflict());
            EXPECT_EQ(document->savedExternalDiskState(), touched);
            EXPECT_EQ(document->recoveryFailure(), std::nullopt);
        } else {
            EXPECT_TRUE(document->hasExternalFileConflict());
            EXPECT_EQ(document->savedExternalDiskState(), saved);
        }
        EXPECT_TRUE(document->externalFileMonitoringReady());
        document->close();
    }
}

TEST_F(ReidentifyingTest, AfterASaveTheHistoryStaysAndTheNextEditStartsANewStep) {
    auto document = open();
    const auto& editPath = *document->editPath();
    ASSERT_TRUE(document->editPath()->apply(testing::insertion(7, "a")));
    EXPECT_FALSE(saveNow(*document, path));
    EXPECT_EQ(document->savedStateIdentity(), editPath.stateIdentity());
    EXPECT_EQ(editPath.history().recordCount(), 1);
    // The insertions at 7 and 8 touch, as in one run of typing. The count going from 1 to 2 shows
    // that the save stands between them, so undo takes back only the "b" and lands on the saved
    // state.
    ASSERT_TRUE(document->editPath()->apply(testing::insertion(8, "b")));
    EXPECT_EQ(editPath.history().recordCount(), 2);
    EXPECT_TRUE(document->isDocumentEdited());
    ASSERT_TRUE(document->editPath()->undo().value_or(false));
    EXPECT_EQ(editPath.source()->byteCount(), 8u); // "# Plan\na"
    EXPECT_FALSE(document->isDocumentEdited());
    document->close();
}

TEST_F(ReidentifyingTest, AMonitorThatCannotStartStillEndsReadyAndSaysSo) {
    auto environmentWithoutWatch = environment();
    // A factory that hands back null stands for a watch that could not be started.
    environmentWithoutWatch.startMonitor = [](const std::string&, auto, const MainQueue&) {
        return std::unique_ptr<VeltoMacExternalFileMonitor>();
    };
    VeltoMacDocumentPreferences::setFollowsLiveEditsByDefault(false, defaults);
    testing::writeFile(path, "# Plan\n");
    VeltoMacDocument document(environmentWithoutWatch);
    document.setInteraction(scripted.interaction);
    ASSERT_TRUE(document.read(path, "text/markdown"));
    document.setFileURL(path);
    QMainWindow& window = addWindow(document);
    EXPECT_FALSE(saveNow(document, path));
    EXPECT_TRUE(document.externalFileMonitoringReady());
    EXPECT_EQ(document.statusMessage(),
              "Live external-change monitoring is unavailable. Velto will still recheck the file before every Save.");
    EXPECT_EQ(window.windowTitle().toStdString(), "a.md \u2014 File Watch Off");
    document.close();
}

// Marked saved with the file unchanged, the fresh journal takes the old one's
// name: the old one goes first, so the fresh one can be attached.
TEST_F(ReidentifyingTest, MarkingAnUnchangedFileSavedStartsItsJournalAfresh) {
    auto document = open();
    ASSERT_TRUE(document->editPath()->apply(testing::insertion(0, "x")));
    ASSERT_NE(document->editRecovery(), nullptr);
    const std::string journal = document->editRecovery()->filePath();
    document->markStateSaved();
    ASSERT_NE(document->editRecovery(), nullptr);
    EXPECT_EQ(document->editRecovery()->filePath(), journal);
    EXPECT_EQ(document->recoveryFailure(), std::nullopt);
    // Nothing is left to retire later: with one path for both journals, a delayed removal would
    // take the fresh one away.
    EXPECT_TRUE(document->retiringRecoveryURLs().empty());
    ASSERT_TRUE(document->flushEditRecovery());
    document.reset(); // as a crash leaves it
    auto reopened = makeDocument();
    ASSERT_TRUE(reopened->read(path, "text/markdown"));
    // The "x" was marked saved and the fresh journal starts after it, so there is nothing to
    // replay even though the file was not written.
    EXPECT_EQ(reopened->recoveryOutcome().replayedTransactions, 0);
    reopened->close();
}

// Having no journal can mean two things: an untitled document has no recovery and answers false,
// while one that has opened nothing has nothing to protect and answers true.
TEST_F(ReidentifyingTest, FlushingWithoutAJournalAnswersWhetherRecoveryIsWorking) {
    auto untitled = makeDocument();
    ASSERT_TRUE(untitled->attachUntitled());
    EXPECT_FALSE(untitled->flushEditRecovery()); // "Save this untitled document…"
    untitled->close();

    auto document = makeDocument();
    EXPECT_TRUE(document->flushEditRecovery());
    document->requestEditRecoveryFlush();
    auto opened = open();
    EXPECT_TRUE(opened->flushEditRecovery());
    opened->close();
}

} // namespace
} // namespace velto
