// A guarded save's write runs off the main thread: what happens while it runs
// and between its exchange and the main queue's adoption of it.
#include <cerrno>

#include "desktop/document/VeltoMacDocumentPreferences.hpp"
#include "desktop/documents/VeltoExternalFileChangeError.hpp"
#include "desktop/tests/document/DocumentTestSupport.hpp"

namespace velto {
namespace {

using testing::DocumentTest;
using testing::documentText;
using Operation = Document::SaveOperation;

// Each text begins with the one before it, at 7, 12 and 19 bytes. The tests insert at the end of
// the shorter text and cut the longer one at its size, so a change here has to keep the prefixes.
constexpr std::string_view openedText = "# Plan\n";
constexpr std::string_view savedText = "# Plan\nmine\n";
constexpr std::string_view theirText = "# Plan\nmine\ntheirs\n";

// With `holdsSaveWrites` unset, a write is done and adopted inside the save call; with it set, the
// write waits in `saveWrites` until it is run. Background work waits too, until `runBackground`.
// This lets a test stop between the write, its adoption and the old journal's removal.
class SaveWriteTest : public DocumentTest {
protected:
    std::string path = folder / "a.md";

    // The file opened and edited to `savedText`, not yet saved.
    std::unique_ptr<VeltoMacDocument> open(bool liveEdits) {
        VeltoMacDocumentPreferences::setFollowsLiveEditsByDefault(liveEdits, defaults);
        testing::writeFile(path, std::string(openedText));
        auto document = makeDocument();
        EXPECT_TRUE(document->read(path, "text/markdown"));
        document->setFileURL(path);
        addWindow(*document).show();
        EXPECT_EQ(document->followsLiveEdits(), liveEdits);
        type(*document, openedText.size(), "mine\n");
        return document;
    }

    void type(VeltoMacDocument& document, uint64_t at, std::string_view typed) {
        // A failed assertion leaves only this helper, not the test that called it. The edit path
        // is driven directly, so the document is told of the change by hand afterwards.
        ASSERT_TRUE(document.editPath()->apply(testing::insertion(at, typed)));
        document.handleBytesDidChange();
    }

    // An empty `error` means both not finished and saved, so `calls` tells them apart, and also
    // shows a completion that ran twice.
    struct Outcome {
        int calls = 0;
        std::optional<DocumentError> error;
    };
    std::shared_ptr<Outcome> save(VeltoMacDocument& document) {
        // Shared with the callback, which may run long after this returns and after the test has
        // let go of its own copy.
        auto outcome = std::make_shared<Outcome>();
        document.save(path, "text/markdown", Operation::save, [outcome](std::optional<DocumentError> error) {
            ++outcome->calls;
            outcome->error = std::move(error);
        });
        return outcome;
    }

    // The held write, then the main queue's turn that adopts it.
    void runHeldWrite() {
        ASSERT_FALSE(saveWrites.empty());
        // Taken off the queue before it runs: adopting this write can hand over the next save's
        // write, and the front has to be that one next time.
        auto work = std::move(saveWrites.front());
        saveWrites.pop_front();
        work();
        scheduler->runDue();
    }

    // Past every quiet period, every stage run.
    void settle() {
        // One stage may schedule the next, so time and background work take turns: eight rounds of
        // one second each.
        for (int turn = 0; turn < 8; ++turn) {
            scheduler->advance(1.0);
            runBackground();
        }
    }

    // Another program: in place (same file) or by renaming a new file over
    // it; `outside` keeps what it left.
    std::string outside;
    void changeOutside(bool inPlace) {
        // Appending keeps the inode, while the rename puts a new one under the same path, so both
        // ways a file can change are covered.
        if (inPlace) {
            const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_GE(descriptor, 0);
            const std::string_view more = theirText.substr(savedText.size());
            ASSERT_EQ(::write(descriptor, more.data(), more.size()), static_cast<ssize_t>(more.size()));
            ::close(descriptor);
        } else {
            testing::writeFile(path + ".other", std::string(theirText));
            std::filesystem::rename(path + ".other", path);
        }
        // Read back, since the append lands on whatever is there: after the exchange it gives the
        // 19 bytes of `theirText`, before it "# Plan\ntheirs\n".
        outside = testing::readFile(path);
    }

    int changeAlerts() const {
        return static_cast<int>(std::ranges::count_if(
            scripted.alerts, [](const DocumentAlert& alert) { return alert.message == "This file changed on disk."; }));
    }
    bool leavesNoTemporaryFile() { return testing::namesStartingWith(folder.path(), ".velto-save-").empty(); }
};

TEST_F(SaveWriteTest, TypingDuringTheWriteStaysAnEditInTheJournalAndTheNextSaveWritesIt) {
    enum class Then { crash, saveAgain, mergeOutsideChange };
    struct Row {
        std::string name;
        bool liveEdits;
        Then then;
    };
    const std::vector<Row> rows = {
        {"a crash replays it", false, Then::crash},
        {"a crash replays it, following Live Edits", true, Then::crash},
        {"the next save writes it", false, Then::saveAgain},
        {"an outside change is merged around it", true, Then::mergeOutsideChange},
    };
    for (const Row& row : rows) {
        auto document = open(row.liveEdits);
        bool typed = false;
        document->setBeforeExchangeForTesting([&] {
            // The hook runs again at a later exchange; the flag makes it type once. The typing
            // comes after the save took its text, so the file gets 12 bytes and the document holds
            // 18.
            if (!std::exchange(typed, true)) type(*document, savedText.size(), "later\n");
        });
        auto outcome = save(*document);
        settle();
        ASSERT_EQ(outcome->calls, 1) << row.name;
        EXPECT_FALSE(outcome->error) << row.name;
        EXPECT_EQ(testing::readFile(path), savedText) << row.name;
        EXPECT_EQ(documentText(*document), std::string(savedText) + "later\n") << row.name;
        EXPECT_TRUE(document->isDocumentEdited()) << row.name;
        EXPECT_EQ(document->savedExternalDiskState(), VeltoExternalDiskState::inspect(path)) << row.name;
        EXPECT_FALSE(document->hasExternalFileConflict()) << row.name;
        EXPECT_EQ(document->followsLiveEdits(), row.liveEdits) << row.name;
        EXPECT_EQ(journalFiles().size(), 1u) << row.name;
        document->setBeforeExchangeForTesting({});

        switch (row.then) {
        case Then::crash: {
            // The journal's writer works on its own queue, so without the flush the edit might not
            // be on disk when the document goes.
            ASSERT_TRUE(document->flushEditRecovery()) << row.name;
            document.reset(); // as a crash leaves it
            auto reopened = makeDocument();
            ASSERT_TRUE(reopened->read(path, "text/markdown")) << row.name;
            EXPECT_TRUE(reopened->recoveredUnsavedEdits()) << row.name;
            EXPECT_EQ(documentText(*reopened), std::string(savedText) + "later\n") << row.name;
            reopened->close();
            break;
        }
        case Then::saveAgain:
            outcome = save(*document);
            ASSERT_EQ(outcome->calls, 1) << row.name;
            EXPECT_FALSE(outcome->error) << row.name;
            EXPECT_EQ(testing::readFile(path), std::string(savedText) + "later\n") << row.name;
            EXPECT_FALSE(document->isDocumentEdited()) << row.name;
            break;
        case Then::mergeOutsideChange:
            // The merge has "# Plan\nmine\n" as its base: their side changes the first line and
            // ours adds a third, so the two changes do not meet and no conflict is left.
            testing::writeFile(path + ".other", "# Their plan\nmine\n");
            std::filesystem::rename(path + ".other", path);
            document->inspectExternalFileChangeNow(true);
            settle();
            EXPECT_EQ(documentText(*document), "# Their plan\nmine\nlater\n") << row.name;
            EXPECT_TRUE(document->followsLiveEdits())
                << row.name << ": " << document->liveEditPauseMessage().value_or("");
            EXPECT_TRUE(document->liveEditConflicts().empty()) << row.name;
            break;
        }
        if (document) document->close();
        runBackground(); // the last save's old journal is retired
        EXPECT_TRUE(journalFiles().empty()) << row.name;
    }
}

// The adoption leaves the old journal to the background queue: until it is
// gone a new attach ignores it, and a crash before then replays nothing stale.
TEST_F(SaveWriteTest, TheOldJournalIsRetiredInTheBackgroundAndNeverReplayed) {
    enum class Then { retire, reload, crash };
    struct Row {
        std::string name;
        bool typesDuringWrite;
        Then then;
    };
    const std::vector<Row> rows = {
        {"the queue removes it", false, Then::retire},
        {"the queue removes it after edits typed during the write", true, Then::retire},
        {"a reload while it retires ignores it", false, Then::reload},
        {"a reload while it retires ignores it after edits typed during the write", true, Then::reload},
        {"a crash before it went replays nothing", false, Then::crash},
        {"a crash before it went replays only the later edit", true, Then::crash},
    };
    for (const Row& row : rows) {
        auto document = open(false);
        ASSERT_NE(document->editRecovery(), nullptr) << row.name;
        const std::string oldJournal = document->editRecovery()->filePath();
        // Starting as true turns the hook into a no-op for the rows without typing.
        bool typed = !row.typesDuringWrite;
        document->setBeforeExchangeForTesting([&] {
            if (!std::exchange(typed, true)) type(*document, savedText.size(), "later\n");
        });
        // No `runBackground` follows, so the old journal is still on disk when the rows take their
        // separate ways.
        auto outcome = save(*document);
        ASSERT_EQ(outcome->calls, 1) << row.name;
        EXPECT_FALSE(outcome->error) << row.name;
        document->setBeforeExchangeForTesting({});
        const std::string expected = std::string(savedText) + (row.typesDuringWrite ? "later\n" : "");
        EXPECT_EQ(documentText(*document), expected) << row.name;
        ASSERT_NE(document->editRecovery(), nullptr) << row.name;
        // The file now has another identity, so the fresh journal gets a path of its own and both
        // can exist until the old one goes.
        EXPECT_NE(document->editRecovery()->filePath(), oldJournal) << row.name;
        EXPECT_TRUE(std::filesystem::exists(oldJournal)) << row.name;
        EXPECT_TRUE(document->retiringRecoveryURLs().contains(oldJournal)) << row.name;
        EXPECT_EQ(document->recoveryFailure(), std::nullopt) << row.name;

        switch (row.then) {
        case Then::retire:
            runBackground();
            EXPECT_FALSE(std::filesystem::exists(oldJournal)) << row.name;
            EXPECT_TRUE(document->retiringRecoveryURLs().empty()) << row.name;
            EXPECT_EQ(journalFiles().size(), 1u) << row.name;
            break;
        case Then::reload:
            ASSERT_TRUE(document->reloadExternalFileFromDisk()) << row.name;
            // The reload drops "later\n" too: the text is the file's, and a default outcome means
            // no journal was replayed onto it.
            EXPECT_EQ(documentText(*document), savedText) << row.name;
            ASSERT_NE(document->editRecovery(), nullptr) << row.name;
            EXPECT_EQ(document->recoveryOutcome(), VeltoRecoveryOpenOutcome{}) << row.name;
            EXPECT_EQ(document->recoveryFailure(), std::nullopt) << row.name;
            runBackground();
            EXPECT_FALSE(std::filesystem::exists(oldJournal)) << row.name;
            break;
        case Then::crash: {
            background.clear(); // the retirement never runs
            document.reset();
            auto reopened = makeDocument();
            ASSERT_TRUE(reopened->read(path, "text/markdown")) << row.name;
            EXPECT_EQ(documentText(*reopened), expected) << row.name;
            EXPECT_EQ(reopened->recoveredUnsavedEdits(), row.typesDuringWrite) << row.name;
            // Only "later\n" counts. The old journal's insertion at byte 7 is already in the file;
            // replayed again it would give "mine\n" twice.
            EXPECT_EQ(reopened->recoveryOutcome().replayedTransactions, row.typesDuringWrite ? 1 : 0) << row.name;
            reopened->close();
            // The old journal was left behind on purpose and would fail the check for an empty
            // folder below, so the folder starts afresh.
            std::filesystem::remove_all(journals);
            std::filesystem::create_directories(journals);
            break;
        }
        }
        if (document) document->close();
        runBackground();
        EXPECT_TRUE(journalFiles().empty()) << row.name;
    }
}

TEST_F(SaveWriteTest, ASaveAskedForDuringAWriteRunsAfterItNeverAlongside) {
    // Asked for from inside the write: the writer is never entered twice.
    {
        auto document = open(false);
        // Counts hooks that are inside one another: a nested write would bring `deepest` to 2.
        int writing = 0;
        int deepest = 0;
        bool asked = false;
        std::shared_ptr<Outcome> second;
        document->setBeforeExchangeForTesting([&] {
            deepest = std::max(deepest, ++writing);
            if (!std::exchange(asked, true)) {
                type(*document, savedText.size(), "more\n");
                // This second save can only wait, as its caller is the first save's own write.
                // Both are done by the time the outer call returns.
                second = save(*document);
                EXPECT_EQ(second->calls, 0);
            }
            --writing;
        });
        const auto first = save(*document);
        ASSERT_EQ(first->calls, 1);
        EXPECT_FALSE(first->error);
        ASSERT_TRUE(second);
        ASSERT_EQ(second->calls, 1);
        EXPECT_FALSE(second->error);
        EXPECT_EQ(deepest, 1);
        EXPECT_EQ(testing::readFile(path), std::string(savedText) + "more\n");
        EXPECT_FALSE(document->isDocumentEdited());
        document->close();
    }
    // Through the queue: the second write is handed over only after the
    // first is adopted.
    holdsSaveWrites = true;
    auto document = open(false);
    const auto first = save(*document);
    type(*document, savedText.size(), "more\n");
    const auto second = save(*document);
    // One, not two: the second save is waiting in the document and has put nothing in the queue.
    EXPECT_EQ(saveWrites.size(), 1u);
    EXPECT_TRUE(document->isSaving());
    // Writes and adopts the first text, 12 bytes. The second write is queued after that, and is
    // what the next `runHeldWrite` finds.
    runHeldWrite();
    EXPECT_EQ(first->calls, 1);
    EXPECT_FALSE(first->error);
    EXPECT_EQ(second->calls, 0);
    EXPECT_EQ(testing::readFile(path), savedText);
    // "more\n" was typed after the first save took its text, so adopting that save still leaves
    // the document edited.
    EXPECT_TRUE(document->isDocumentEdited());
    runHeldWrite();
    EXPECT_EQ(second->calls, 1);
    EXPECT_FALSE(second->error);
    EXPECT_EQ(testing::readFile(path), std::string(savedText) + "more\n");
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(document->isSaving());
    document->close();
}

// The test itself does not run the first held write before a row acts: closing, reviewing,
// reloading or flushing has to finish it before going on. `fileAfter` is compared once before the
// queue gets its turn and once after.
TEST_F(SaveWriteTest, CloseQuitReloadAndTerminationWaitForTheWriteAndLoseNothing) {
    struct Row {
        std::string name;
        bool typesAfterSave;
        std::function<void(VeltoMacDocument&)> act;
        std::string fileAfter;
        std::size_t questions; // "Do you want to save…" alerts
    };
    const std::vector<Row> rows = {
        {"close", false, [](VeltoMacDocument& document) { document.close(); }, std::string(savedText), 0},
        {"quit review", false,
         [](VeltoMacDocument& document) {
             bool closes = false;
             document.canClose([&closes](bool answer) { closes = answer; });
             EXPECT_TRUE(closes);
         },
         std::string(savedText), 0},
        {"quit review after more typing saves it too", true,
         [this](VeltoMacDocument& document) {
             scripted.alertAnswers = {0}; // "Save"
             // Three states: empty while the answer is still due, then yes or no. A plain bool
             // could not show that the review waits for the second write.
             std::optional<bool> closes;
             document.canClose([&closes](bool answer) { closes = answer; });
             EXPECT_FALSE(closes); // the second write is held
             while (!saveWrites.empty()) runHeldWrite();
             EXPECT_EQ(closes, true);
         },
         std::string(savedText) + "later\n", 1},
        {"reload from disk", false,
         [](VeltoMacDocument& document) {
             ASSERT_TRUE(document.reloadExternalFileFromDisk());
             EXPECT_EQ(documentText(document), savedText);
             EXPECT_FALSE(document.hasExternalFileConflict());
         },
         std::string(savedText), 0},
        {"termination flush", true,
         [](VeltoMacDocument& document) {
             // Flushing finishes the held write but does not save again: "later\n" goes to the
             // journal and the document stays edited.
             EXPECT_TRUE(document.flushEditRecovery());
             EXPECT_TRUE(document.isDocumentEdited());
         },
         std::string(savedText), 0},
    };
    holdsSaveWrites = true;
    for (const Row& row : rows) {
        // One fixture serves all the rows, so alerts from the row before must not count here.
        scripted.alerts.clear();
        auto document = open(false);
        const auto outcome = save(*document);
        ASSERT_EQ(saveWrites.size(), 1u) << row.name;
        EXPECT_EQ(outcome->calls, 0) << row.name;
        // Too late for the write already held, which keeps the 12 bytes it was given.
        if (row.typesAfterSave) type(*document, savedText.size(), "later\n");
        row.act(*document);
        EXPECT_EQ(outcome->calls, 1) << row.name;
        EXPECT_FALSE(outcome->error) << row.name;
        EXPECT_EQ(testing::readFile(path), row.fileAfter) << row.name;
        EXPECT_EQ(scripted.alerts.size(), row.questions) << row.name;
        EXPECT_TRUE(leavesNoTemporaryFile()) << row.name;
        // The queue's own turn comes later and changes nothing.
        while (!saveWrites.empty()) runHeldWrite();
        // A write that `act` already finished may still sit in the queue. Running it must neither
        // call back a second time nor touch the file.
        EXPECT_EQ(outcome->calls, 1) << row.name;
        EXPECT_EQ(testing::readFile(path), row.fileAfter) << row.name;
        // The close row comes here already closed, so a second close has to change nothing.
        document->close();
    }
}

TEST_F(SaveWriteTest, AnOutsideChangeIsNeverTakenAsTheSavedVersion) {
    enum class When { beforeTheWrite, beforeTheExchange, afterTheExchange };
    struct Row {
        std::string name;
        When when;
        bool inPlace;
        bool liveEdits;
    };
    const std::vector<Row> rows = {
        {"before the write starts", When::beforeTheWrite, false, false},
        {"at the final check", When::beforeTheExchange, true, false},
        {"after the exchange, in place", When::afterTheExchange, true, false},
        {"after the exchange, by rename", When::afterTheExchange, false, false},
        {"after the exchange, in place, following", When::afterTheExchange, true, true},
        {"after the exchange, by rename, following", When::afterTheExchange, false, true},
    };
    holdsSaveWrites = true;
    for (const Row& row : rows) {
        scripted.alerts.clear();
        auto document = open(row.liveEdits);
        if (row.when == When::beforeTheExchange) {
            // Set before the save, since the hook runs from within the held write, just ahead of
            // the exchange.
            document->setBeforeExchangeForTesting([&] { changeOutside(row.inPlace); });
        }
        const auto outcome = save(*document);
        if (row.when == When::beforeTheWrite) changeOutside(row.inPlace);
        ASSERT_EQ(saveWrites.size(), 1u) << row.name;
        // The steps of `runHeldWrite` taken apart, to let the other program in between the
        // exchange and its adoption.
        auto work = std::move(saveWrites.front());
        saveWrites.pop_front();
        work();
        if (row.when == When::afterTheExchange) changeOutside(row.inPlace);
        scheduler->runDue();
        ASSERT_EQ(outcome->calls, 1) << row.name;
        EXPECT_EQ(testing::readFile(path), outside) << row.name;
        EXPECT_TRUE(leavesNoTemporaryFile()) << row.name;

        if (row.when != When::afterTheExchange) {
            // Refused as the guarded writer refuses it.
            EXPECT_EQ(outcome->error, DocumentError::make(DocumentError::externalFileChangeDomain,
                                                          static_cast<int64_t>(
                                                              VeltoExternalFileChangeError::changedBeforeSave),
                                                          ""))
                << row.name;
            // Refused before the exchange, so the edit was not saved and still has to count as
            // one.
            EXPECT_TRUE(document->isDocumentEdited()) << row.name;
            EXPECT_TRUE(document->hasExternalFileConflict()) << row.name;
        } else if (!row.liveEdits) {
            // Saved, but the version on disk is another program's: alerted,
            // and the next save does not overwrite it.
            EXPECT_FALSE(outcome->error) << row.name;
            settle();
            // The saved state stays that of the file this document wrote. Taking the disk's would
            // hide the other program's change from the next check.
            EXPECT_NE(document->savedExternalDiskState(), VeltoExternalDiskState::inspect(path)) << row.name;
            EXPECT_TRUE(document->hasExternalFileConflict()) << row.name;
            EXPECT_EQ(changeAlerts(), 1) << row.name;
            // Ends at once although writes are held: the conflict stops it before a held write has
            // to run.
            const auto next = save(*document);
            ASSERT_EQ(next->calls, 1) << row.name;
            EXPECT_EQ(next->error, DocumentError::userCancelled()) << row.name;
            EXPECT_EQ(testing::readFile(path), theirText) << row.name;
        } else {
            // Merged against the text written, never against the file.
            EXPECT_FALSE(outcome->error) << row.name;
            // `open` has just typed, and a fresh local edit could hold the merge back; this moves
            // it far into the past.
            VeltoMacDocumentTestAccess(*document).lastLocalEditUptime() = -1e9;
            settle();
            // The text written is the base and still the document's text, so "theirs\n" is the one
            // change to bring in.
            EXPECT_EQ(documentText(*document), theirText) << row.name;
            EXPECT_TRUE(document->followsLiveEdits()) << row.name;
            EXPECT_TRUE(document->liveEditConflicts().empty()) << row.name;
            EXPECT_EQ(document->savedExternalDiskState(), VeltoExternalDiskState::inspect(path)) << row.name;
        }
        // The queue is emptied after the close as well, since a write left in it would break the
        // next row's count of 1.
        document->close();
        while (!saveWrites.empty()) saveWrites.pop_front();
    }
}

TEST_F(SaveWriteTest, AFailedWriteLeavesTheDocumentEditedTheFileAsItWasAndSaysWhy) {
    holdsSaveWrites = true;
    auto document = open(false);
    auto calls = std::make_shared<testing::ScriptedCalls>();
    // The sync comes before the exchange, so failing it leaves the 7 bytes of the opened file in
    // place and at most a temporary file to remove.
    calls->fail("fsync", ENOSPC);
    document->setSaveFileSystemCallsForTesting(calls);
    std::optional<bool> finished;
    // Goes through the whole flow rather than `save`, because the alert checked below is part of
    // it.
    document->runSaveFlow(Operation::save, [&finished](bool saved) { finished = saved; });
    EXPECT_FALSE(finished);
    runHeldWrite();
    EXPECT_EQ(finished, false);
    EXPECT_EQ(testing::readFile(path), openedText);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(document->protectedSaveInProgress());
    EXPECT_FALSE(document->saveBoundary());
    EXPECT_TRUE(leavesNoTemporaryFile());
    ASSERT_EQ(scripted.alerts.size(), 1u);
    EXPECT_EQ(scripted.alerts.front().message, "The document \u201Ca.md\u201D could not be saved.");
    // The journal stays as well, so the edit can still be recovered after a crash.
    EXPECT_EQ(journalFiles().size(), 1u);

    // The next save, with the disk writable again, writes the text.
    document->setSaveFileSystemCallsForTesting(nullptr);
    document->runSaveFlow(Operation::save, [&finished](bool saved) { finished = saved; });
    runHeldWrite();
    EXPECT_EQ(finished, true);
    EXPECT_EQ(testing::readFile(path), savedText);
    EXPECT_FALSE(document->isDocumentEdited());
    document->close();
}

} // namespace
} // namespace velto
