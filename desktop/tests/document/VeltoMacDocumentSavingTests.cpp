/*
 * Runs saves against a real file in a test folder while that file is replaced, truncated or marked
 * read-only behind the document's back, then checks the reported error, the bytes on disk and the
 * document's state. The fixture opens a document with one unsaved insertion, and its save helper
 * returns a shared outcome that the completion fills in, at once or later. A save first compares
 * the disk with the state the document last saw, then exchanges the files. Tests therefore
 * interfere either before calling save or through the hook that runs just before the exchange.
 * Test access sets internal state directly where reaching it through the interface would take
 * long.
 */
#include <sys/mman.h>
#include <sys/wait.h>

#include "desktop/document/VeltoMacDocumentPreferences.hpp"
#include "desktop/documents/VeltoExternalFileChangeError.hpp"
#include "desktop/tests/document/DocumentTestSupport.hpp"

namespace velto {
namespace {

using testing::DocumentTest;
using Operation = Document::SaveOperation;

// Seven bytes, so an insertion at offset 7 lands at the very end of the text.
constexpr const char* original = "# Plan\n";
constexpr const char* otherProgram = "# Written by another program\n";

// Another program saving the way most editors do: a new file renamed over
// the old one, so the document's mapping keeps the bytes it read.
void replaceFile(const std::string& path, const std::string& text) {
    // The sibling lies in the same folder, so the rename swaps the file in one step and gives the
    // path a new inode. It works just as well when nothing exists at the path yet, which the
    // promised file test relies on.
    testing::writeFile(path + ".other", text);
    std::filesystem::rename(path + ".other", path);
}

class SavingTest : public DocumentTest {
protected:
    std::string path = folder / "a.md";

    // Leaves "# Plan\n" on disk and "# Plan\nmine\n" in memory, so each caller starts with one
    // unsaved edit. The preference is written before the document is made, because a new document
    // takes its Live Edits setting from it. No window is added here; tests that look at alerts or
    // titles add their own.
    std::unique_ptr<VeltoMacDocument> open(bool liveEdits) {
        VeltoMacDocumentPreferences::setFollowsLiveEditsByDefault(liveEdits, defaults);
        testing::writeFile(path, original);
        auto document = makeDocument();
        EXPECT_TRUE(document->read(path, "text/markdown"));
        document->setFileURL(path);
        EXPECT_EQ(document->followsLiveEdits(), liveEdits);
        EXPECT_TRUE(document->editPath()->apply(testing::insertion(7, "mine\n")));
        return document;
    }

    // The completion's error, or "pending" when it was not called yet.
    struct Outcome {
        // Tells a completion that has not run from one that reported success, since both leave the
        // error empty.
        bool completed = false;
        std::optional<DocumentError> error;
    };
    // The outcome is shared with the completion, so a save that waits for a merge can still fill
    // it in after this helper has returned. Without a target the save goes to the document's own
    // path, also for Save As and Save To.
    std::shared_ptr<Outcome> save(VeltoMacDocument& document, Operation operation = Operation::save,
                                  std::optional<std::string> target = std::nullopt) {
        auto outcome = std::make_shared<Outcome>();
        document.save(target.value_or(path), "text/markdown", operation, [outcome](std::optional<DocumentError> error) {
            outcome->completed = true;
            outcome->error = std::move(error);
        });
        return outcome;
    }

    // Inspects the file anew at each call, so the result depends on whether it is taken before or
    // after a replaceFile.
    VeltoExternalDiskState diskState() { return VeltoExternalDiskState::inspect(path); }
};

// Built from domain and code with an empty text; when a row fails, the sentence of the actual
// error is printed beside it.
DocumentError externalChange(VeltoExternalFileChangeError change) {
    return DocumentError::make(DocumentError::externalFileChangeDomain, static_cast<int64_t>(change), "");
}

// Each row prepares one reason for a save not to go through. The first five are turned down before
// the exchange and report a cancel; the last two pass that check and fail because the file changes
// right before the exchange, which gives a specific external change error and no alert.
TEST_F(SavingTest, RefusedAndFailedSavesKeepTheFileAndSayWhy) {
    struct Row {
        std::string name;
        // Called after the document is open and its window shown, but before the exchange hook is
        // set and the save starts.
        std::function<void(VeltoMacDocument&, VeltoMacDocumentTestAccess&)> arrange;
        // Replaces the file from the hook, after the save has already compared the disk and found
        // it acceptable.
        bool changesDuringExchange;
        DocumentError error;
        bool recorded; // an external change is recorded afterwards
        bool alerted;  // the change alert was shown
        std::string fileAfter;
    };
    // One conflict is enough to stop a save. It also records no external change and shows no
    // change alert, unlike the other refusals in the table.
    const EditorLiveConflict conflict{{0, 1}, {'a'}, {'b'}};
    const std::vector<Row> rows = {
        {"conflicts open, even with an authorization",
         [&](auto& document, auto& access) {
             access.conflicts() = {conflict};
             document.setReplacementAuthorizationForTesting(diskState());
         },
         false, DocumentError::userCancelled(), false, false, original},
        {"disk changed", [&](auto&, auto&) { replaceFile(path, otherProgram); }, false,
         DocumentError::userCancelled(), true, true, otherProgram},
        {"authorization not replaceable",
         [&](auto& document, auto&) { document.setReplacementAuthorizationForTesting(VeltoExternalDiskState::unsafe()); },
         false, DocumentError::userCancelled(), true, true, original},
        {"unresolved external change",
         [&](auto&, auto& access) { access.externalConflict() = diskState(); }, false,
         DocumentError::userCancelled(), true, true, original},
        {"no disk state seen", [&](auto&, auto& access) { access.savedState().reset(); }, false,
         DocumentError::userCancelled(), true, true, original},
        {"changed between admission and exchange", [](auto&, auto&) {}, true,
         externalChange(VeltoExternalFileChangeError::changedBeforeSave), true, false, otherProgram},
        {"authorised version changed again",
         [&](auto& document, auto&) { document.setReplacementAuthorizationForTesting(diskState()); }, true,
         externalChange(VeltoExternalFileChangeError::changedAgainBeforeReplace), true, false,
         otherProgram},
    };
    for (const Row& row : rows) {
        // Opening writes the original text again, so a row does not inherit the other program's
        // version from the row before.
        auto document = open(false);
        addWindow(*document).show();
        scripted.alerts.clear();
        VeltoMacDocumentTestAccess access(*document);
        row.arrange(*document, access);
        if (row.changesDuringExchange) {
            document->setBeforeExchangeForTesting([this] { replaceFile(path, otherProgram); });
        }
        const auto outcome = save(*document);
        ASSERT_TRUE(outcome->completed) << row.name;
        ASSERT_TRUE(outcome->error) << row.name;
        EXPECT_EQ(*outcome->error, row.error) << row.name << ": " << outcome->error->sentence;
        EXPECT_EQ(document->hasExternalFileConflict(), row.recorded) << row.name;
        // Counts just the alerts with this message, so a different alert would not be taken for
        // the change alert.
        EXPECT_EQ(std::ranges::count_if(scripted.alerts,
                                        [](const DocumentAlert& alert) { return alert.message == "This file changed on disk."; }),
                  row.alerted ? 1 : 0)
            << row.name;
        EXPECT_EQ(testing::readFile(path), row.fileAfter) << row.name;
        // A save that did not go through must leave nothing half open: no boundary, no progress
        // flag and no temporary file in the folder. The document stays edited, so the user can try
        // again.
        EXPECT_FALSE(document->saveBoundary()) << row.name;
        EXPECT_FALSE(document->protectedSaveInProgress()) << row.name;
        EXPECT_TRUE(document->isDocumentEdited()) << row.name;
        EXPECT_TRUE(testing::namesStartingWith(folder.path(), ".velto-save-").empty()) << row.name;
        document->close();
    }
}

// The promised path is free when it is attached in both rounds. In the first, a file turns up
// there before the save, which must then fail and leave that file alone; in the second the save
// creates the file, and the document stops being a promise.
TEST_F(SavingTest, APromisedFileIsCreatedOnlyWhileItsPathIsFree) {
    for (const bool appeared : {true, false}) {
        auto document = makeDocument();
        ASSERT_TRUE(document->attachPromisedFile(path));
        ASSERT_TRUE(document->editPath()->apply(testing::insertion(0, "new\n")));
        if (appeared) replaceFile(path, otherProgram);
        const auto outcome = save(*document);
        ASSERT_TRUE(outcome->completed);
        if (appeared) {
            ASSERT_TRUE(outcome->error);
            EXPECT_EQ(outcome->error->sentence, "Velto did not save because a file now exists at " + path + ".");
            EXPECT_EQ(testing::readFile(path), otherProgram);
            EXPECT_TRUE(document->isDocumentEdited());
        } else {
            EXPECT_FALSE(outcome->error);
            EXPECT_EQ(testing::readFile(path), "new\n");
            EXPECT_FALSE(document->isDocumentEdited());
            EXPECT_FALSE(document->promisedFileURL());
        }
        // Frees the path again; otherwise the second round would begin with the file left by the
        // first.
        std::filesystem::remove(path);
        document->close();
    }
}

TEST_F(SavingTest, SaveToComparesNothingAndSaveAsElsewhereIsUnguarded) {
    auto document = open(false);
    // Journal and disk state are taken before the file is replaced, to show below that Save To
    // touches neither of them.
    const auto journal = document->editRecovery();
    const auto state = document->savedExternalDiskState();
    replaceFile(path, otherProgram);

    // Save To the document's own file writes a copy without any comparison.
    auto outcome = save(*document, Operation::saveTo);
    ASSERT_TRUE(outcome->completed);
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(testing::readFile(path), "# Plan\nmine\n");
    EXPECT_EQ(document->editRecovery(), journal);
    // The document still remembers the version it read, although the disk now holds its own text.
    // That difference is why the Save As onto the same path is refused next.
    EXPECT_EQ(document->savedExternalDiskState(), state);
    EXPECT_TRUE(document->isDocumentEdited());

    // Save As to the own path is a Save: the disk differs from what was seen.
    outcome = save(*document, Operation::saveAs);
    ASSERT_TRUE(outcome->completed);
    EXPECT_EQ(outcome->error, DocumentError::userCancelled());

    // Save As elsewhere writes without a guard and moves the document there.
    const std::string elsewhere = folder / "b.md";
    // A file already stands at the target, so the save below also shows that it is overwritten
    // without a question.
    testing::writeFile(elsewhere, "unrelated");
    outcome = save(*document, Operation::saveAs, elsewhere);
    ASSERT_TRUE(outcome->completed);
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(testing::readFile(elsewhere), "# Plan\nmine\n");
    EXPECT_EQ(document->fileURL(), elsewhere);
    EXPECT_EQ(document->documentPath(), elsewhere);
    EXPECT_EQ(document->savedExternalDiskState(), VeltoExternalDiskState::inspect(elsewhere));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(document->hasExternalFileConflict());
    ASSERT_NE(document->editRecovery(), nullptr);
    // Moving to another file brings a new recovery journal; the one opened for the first file is
    // not carried along.
    EXPECT_NE(document->editRecovery(), journal);
    document->close();
}

// An authorization names one particular disk version. Open conflicts stop the save before it is
// used, so it still works once they are cleared; a disk that no longer matches it leads to a
// refusal.
TEST_F(SavingTest, AnAuthorizationIsConsumedByARefusalButSurvivesOpenConflicts) {
    auto document = open(false);
    VeltoMacDocumentTestAccess access(*document);
    replaceFile(path, otherProgram);
    document->setReplacementAuthorizationForTesting(diskState());

    access.conflicts() = {EditorLiveConflict{{0, 1}, {'a'}, {'b'}}};
    EXPECT_EQ(save(*document)->error, DocumentError::userCancelled());
    access.conflicts().clear();
    // Still authorised: the replacement goes through.
    auto outcome = save(*document);
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(testing::readFile(path), "# Plan\nmine\n");

    // A refused guard takes the authorization with it.
    ASSERT_TRUE(document->editPath()->apply(testing::insertion(0, "x")));
    replaceFile(path, otherProgram);
    document->setReplacementAuthorizationForTesting(diskState());
    // The authorization was taken from the version before this one, so it no longer describes what
    // is on disk.
    replaceFile(path, "# Changed once more by the other program\n");
    EXPECT_EQ(save(*document)->error, DocumentError::userCancelled());
    // The refusal recorded an external change, which by itself would refuse the next save.
    // Clearing it and recording the present disk state, with no authorization set, leaves the
    // plain comparison to let the save through.
    access.externalConflict().reset();
    access.savedState() = diskState();
    document->setReplacementAuthorizationForTesting(std::nullopt);
    EXPECT_FALSE(save(*document)->error); // now the disk is the one seen
    document->close();
}

TEST_F(SavingTest, WithLiveEditsASaveWaitsForTheMergeAndRetriesAtMostThreeTimes) {
    auto document = open(true);
    VeltoMacDocumentTestAccess access(*document);
    // Puts the last edit far in the past, so the scan need not wait for a quiet period and is
    // queued as soon as the save finds the changed file.
    access.lastLocalEditUptime() = -1e9;
    replaceFile(path, otherProgram);

    auto outcome = save(*document);
    EXPECT_FALSE(outcome->completed);
    ASSERT_TRUE(document->pendingLiveSave());
    EXPECT_EQ(background.size(), 1u); // the scan, left waiting here

    // A second save while one waits fails at once and leaves the first alone.
    const auto second = save(*document);
    ASSERT_TRUE(second->completed);
    EXPECT_EQ(second->error, DocumentError::fileWriteUnknown());
    EXPECT_TRUE(document->pendingLiveSave());

    // Each adoption resumes the save; another program races every exchange.
    document->setBeforeExchangeForTesting([this] {
        // The counter makes every replacement different, so the file never equals the state
        // recorded just before the save was resumed.
        static int round = 0;
        replaceFile(path, std::string(otherProgram) + std::to_string(++round));
    });
    // Races 1, 2 and 3 leave the save waiting with a retry count of 1, 2 and 3. The fourth uses up
    // the limit: the save completes with an error and the count returns to 0 for the next one.
    for (int race = 1; race <= 4; ++race) {
        access.savedState() = diskState(); // what adopting the merged version records
        document->resumePendingLiveSave();
        if (race <= 3) {
            EXPECT_FALSE(outcome->completed) << race;
            EXPECT_EQ(document->liveSaveRetryCount(), race);
            ASSERT_TRUE(document->pendingLiveSave()) << race;
        }
    }
    ASSERT_TRUE(outcome->completed);
    EXPECT_EQ(outcome->error, DocumentError::fileWriteUnknown());
    EXPECT_EQ(document->liveSaveRetryCount(), 0);

    // Without a race the resumed save completes after the adoption.
    document->setBeforeExchangeForTesting({});
    replaceFile(path, otherProgram);
    outcome = save(*document);
    EXPECT_FALSE(outcome->completed);
    access.savedState() = diskState();
    document->resumePendingLiveSave();
    ASSERT_TRUE(outcome->completed);
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(testing::readFile(path), "# Plan\nmine\n");

    // A pause of Live Edits completes a waiting save with the change error.
    ASSERT_TRUE(document->editPath()->apply(testing::insertion(0, "y")));
    // Set again after the insertion, so that this edit cannot count as recent and delay the scan.
    access.lastLocalEditUptime() = -1e9;
    replaceFile(path, otherProgram);
    outcome = save(*document);
    EXPECT_FALSE(outcome->completed);
    // No adoption can resume the save once Live Edits are paused, so the pause itself has to
    // complete it. Otherwise its caller would wait forever.
    document->pauseLiveEdits("Live Edits paused");
    ASSERT_TRUE(outcome->completed);
    EXPECT_TRUE(outcome->error && outcome->error->isExternalFileChange());
    document->close();
}

TEST_F(SavingTest, TheScanWaitsForAQuietPeriodOnTheManualClock) {
    auto document = open(true);
    VeltoMacDocumentTestAccess access(*document);
    replaceFile(path, otherProgram);
    // An edit just now: the check runs 0.35 seconds after it.
    access.lastLocalEditUptime() = scheduler->now();
    // The two advances below test both sides of the limit: at 0.34 seconds nothing has started, at
    // 0.36 the attempt exists.
    document->startLiveEditScan(diskState());
    EXPECT_FALSE(document->liveEditAttemptState());
    scheduler->advance(0.34);
    EXPECT_FALSE(document->liveEditAttemptState());
    scheduler->advance(0.02);
    EXPECT_TRUE(document->liveEditAttemptState());
    // Finishes the first attempt, so that the attempt seen later must come from the second scan.
    runBackground();
    EXPECT_FALSE(document->liveEditAttemptState());

    // An edit 0.30 seconds ago: never sooner than 0.08 seconds.
    replaceFile(path, std::string(otherProgram) + "more\n");
    access.lastLocalEditUptime() = scheduler->now() - 0.30;
    // The rest of the quiet period would be 0.35 - 0.30 = 0.05 seconds, which is raised to the
    // minimum of 0.08. So nothing has started at 0.07, and the attempt exists at 0.09.
    document->startLiveEditScan(diskState());
    scheduler->advance(0.07);
    EXPECT_FALSE(document->liveEditAttemptState());
    scheduler->advance(0.02);
    EXPECT_TRUE(document->liveEditAttemptState());
    document->close();
}

TEST_F(SavingTest, AChangeReportDuringTheExchangeIsNotInspected) {
    auto document = open(false);
    // Monitoring has to be running first; otherwise the report could be ignored for that reason
    // and the test would prove nothing.
    document->adoptDiskIdentity(path, false, true);
    ASSERT_TRUE(document->externalFileMonitoringReady());
    VeltoMacDocument* raw = document.get();
    // The document holds this hook, so it is given a plain pointer that does not own the document.
    // The report arrives in the middle of the save, as one caused by the save's own exchange
    // would.
    document->setBeforeExchangeForTesting([raw] { raw->presentedItemDidChange(); });
    EXPECT_FALSE(save(*document)->error);
    // Runs whatever the report may have scheduled, so a postponed inspection would show up in the
    // next check.
    scheduler->runDue();
    EXPECT_FALSE(document->hasExternalFileConflict());
    document->close();
}

// Another program truncates the user's file in place and the user confirms
// replacing that version: the text read at opening is still whole, whether
// the window follows Live Edits or not, and is saved whole.
TEST_F(SavingTest, ATruncatedOriginalLeavesTheTextWholeAndSavable) {
    // Three pages, measured at run time, so that cutting the file down to five bytes leaves whole
    // pages beyond its end. Touching such pages through a plain file mapping raises SIGBUS instead
    // of returning the old bytes.
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::string text(static_cast<std::size_t>(3 * page), 'o');
    for (const bool liveEdits : {false, true}) {
        for (const bool readVanishedPages : {true, false}) {
            SCOPED_TRACE(std::to_string(liveEdits) + std::to_string(readVanishedPages));
            VeltoMacDocumentPreferences::setFollowsLiveEditsByDefault(liveEdits, defaults);
            testing::writeFile(path, text);
            auto document = makeDocument();
            ASSERT_TRUE(document->read(path, "text/markdown"));
            document->setFileURL(path);
            ASSERT_TRUE(document->editPath()->apply(testing::insertion(0, "edit")));
            testing::rewriteInPlace(path, "short"); // same inode, fewer bytes
            if (readVanishedPages) {
                // Starts two pages in, beyond the first page even after allowing for the four
                // inserted bytes, so it needs text that is no longer on disk. The other round
                // skips this and lets reading the whole document be the first access.
                const auto window = document->editPath()->source()->bytes({static_cast<uint64_t>(2 * page),
                                                                           static_cast<uint64_t>(2 * page + 10)});
                EXPECT_EQ(window.byte(static_cast<uint64_t>(2 * page + 1)), 'o');
            }
            EXPECT_EQ(testing::documentText(*document), "edit" + text);
            const std::string copy = folder / "copy.md";
            const auto copied = save(*document, Operation::saveTo, copy);
            ASSERT_TRUE(copied->completed);
            EXPECT_FALSE(copied->error);
            EXPECT_EQ(testing::readFile(copy), "edit" + text);
            // With Live Edits on, a save over a changed file waits for a merge, so replacing it
            // directly is tried just with them off. The authorization is needed because the disk
            // no longer matches what was read.
            if (!liveEdits) {
                document->setReplacementAuthorizationForTesting(diskState());
                const auto outcome = save(*document);
                ASSERT_TRUE(outcome->completed);
                EXPECT_FALSE(outcome->error);
                EXPECT_EQ(testing::readFile(path), "edit" + text);
            }
            EXPECT_TRUE(testing::namesStartingWith(folder.path(), ".velto-save-").empty());
            document->close();
        }
    }
}

// A file whose mode denies the user writing: marked, editable on request, and
// never replaced by Save or by Save As onto it; Save As elsewhere keeps the text.
TEST_F(SavingTest, AFileTheUserMayNotWriteIsMarkedAndNeverReplaced) {
    auto document = open(false);
    // The file's mode is left alone; the path is put on the fixture's list after opening, which
    // has to write the file first.
    readOnlyPaths.insert(path);
    QMainWindow& window = addWindow(*document);
    document->refreshWindowTitles();
    EXPECT_EQ(window.windowTitle().toStdString(), "a.md \u2014 Read Only \u2014 Edited");
    ASSERT_TRUE(document->statusMessage());
    EXPECT_TRUE(document->statusMessage()->starts_with("You don't have permission to write this file."));

    // The Edit button explains once and lets the user type.
    for (int round = 0; round < 2; ++round) {
        std::optional<bool> allowed;
        document->requestEditing(VeltoMacCanvasView::Mode::rendered, true, [&](bool answer) { allowed = answer; });
        EXPECT_EQ(allowed, true);
    }
    // Both requests were allowed, but the explanation appeared just for the first.
    ASSERT_EQ(scripted.alerts.size(), 1u);
    EXPECT_EQ(scripted.alerts[0].message, "\u201Ca.md\u201D is read-only.");

    const std::string elsewhere = folder / "elsewhere.md";
    // Save As gets no target here and so aims at the document's own path, which must be refused in
    // the same way as Save.
    for (const Operation operation : {Operation::save, Operation::saveAs}) {
        scripted.alerts.clear();
        scripted.alertAnswers = {1}; // Cancel
        EXPECT_EQ(save(*document, operation)->error, DocumentError::userCancelled());
        ASSERT_EQ(scripted.alerts.size(), 1u);
        EXPECT_EQ(scripted.alerts[0].message, "\u201Ca.md\u201D is read-only.");
        EXPECT_EQ(scripted.alerts[0].buttons, (std::vector<std::string>{"Save As\u2026", "Cancel"}));
        EXPECT_EQ(scripted.alerts[0].cancelButton, 1u);
        EXPECT_NE(scripted.alerts[0].informativeText.find("to keep your changes"), std::string::npos);
        EXPECT_EQ(testing::readFile(path), original);
    }
    // Answer 0 picks the first button, Save As…, and the scripted path answers the question where
    // to. The text then reaches the new file, yet the Save that was asked for still reports a
    // cancel, because it never wrote its own target.
    scripted.alertAnswers = {0};
    scripted.savePaths = {elsewhere};
    EXPECT_EQ(save(*document)->error, DocumentError::userCancelled());
    EXPECT_EQ(testing::readFile(path), original);
    EXPECT_EQ(testing::readFile(elsewhere), "# Plan\nmine\n");
    EXPECT_EQ(document->fileURL(), elsewhere);
    document->close();

    // Unedited, there are no changes to speak of.
    auto unedited = makeDocument();
    // The file still holds the original text and nothing is inserted, so the alert must not speak
    // of changes to keep.
    ASSERT_TRUE(unedited->read(path, "text/markdown"));
    unedited->setFileURL(path);
    scripted.alerts.clear();
    scripted.alertAnswers = {1};
    EXPECT_EQ(save(*unedited)->error, DocumentError::userCancelled());
    ASSERT_EQ(scripted.alerts.size(), 1u);
    EXPECT_EQ(scripted.alerts[0].informativeText.find("your changes"), std::string::npos);
    unedited->close();
}

// The standard check asks with the effective ids, which a save's open(2)
// uses: a process whose real id may write but whose effective id may not
// must see the file as read-only.
TEST(VeltoMacDocumentEnvironment, TheWritableCheckUsesTheEffectiveIds) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to change its effective id";
    testing::TestFolder folder;
    // Other users need search permission on the folder. Without it, the file with mode 0666 would
    // also look unwritable to the child.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    const std::string locked = folder / "locked.md";
    const std::string open = folder / "open.md";
    testing::writeFile(locked, "x", 0444);
    testing::writeFile(open, "x", 0666);
    // The umask may have removed write bits when the file was created, so the mode is set again
    // explicitly.
    ASSERT_EQ(::chmod(open.c_str(), 0666), 0);
    // The ids are changed in a child process, so the test process keeps its own for the tests that
    // follow.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, since after giving up the effective user id the process may no
        // longer change its group. The real ids stay those of root, so a check by real id, as
        // access(2) makes it, would wrongly accept the locked file. Leaving through _exit skips
        // the exit handlers and buffered output copied from the parent.
        if (::setegid(65534) != 0 || ::seteuid(65534) != 0) ::_exit(3);
        const auto isWritable = VeltoMacDocumentEnvironment::standard().isWritable;
        ::_exit((isWritable(locked) ? 1 : 0) | (isWritable(open) ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a 0444 file counted writable; 2: a 0666 file did not";
}

} // namespace
} // namespace velto
