/*
 * These tests open documents under good and bad conditions and check what the user sees and what
 * stays on disk. Crashes are imitated by flushing a document's journal and then destroying the
 * document without close(), after which a second document, or the offer for missing files, finds
 * what was left. Background work and delayed steps run only when a test asks for them, so the
 * state before and after each can be checked. Answers to alerts and save panels are scripted in
 * advance and must be set before the step that shows them.
 */
#include <sys/stat.h>

#include "desktop/document/VeltoMacDocumentPreferences.hpp"
#include "desktop/document/VeltoRecoveredTextOffer.hpp"
#include "desktop/tests/document/DocumentTestSupport.hpp"

namespace velto {
namespace {

using testing::DocumentTest;
using Status = VeltoMacDocument::UTF8AdmissionStatus;

// 16 * 1024 * 1024 bytes. A file of exactly this size is checked whole while it is read; one byte
// more makes the rest of the check a background job.
constexpr int64_t sixteenMiB = 16'777'216;

TEST_F(DocumentTest, LargeFilesAreCheckedInTheirPrefixThenInTheBackground) {
    struct Row {
        std::string name;
        int64_t size;
        // The offset of the bad byte, counted from 0, so the last byte of a 16,777,216-byte file
        // is 16,777,215. With none, the file is valid UTF-8.
        std::optional<int64_t> fault;
        std::optional<std::string> openError; // none: opens
        Status openStatus;
        Status finalStatus;
    };
    // The rows pin both sides of the size limit and of the prefix. In a large file, a fault at
    // byte 131,071 is caught while opening, whereas one at byte 10,000,000 lies past the prefix
    // and is found only after the document is open.
    const std::vector<Row> rows = {
        {"whole check at exactly 16 MiB", sixteenMiB, sixteenMiB - 1,
         "This file is not valid UTF-8 at byte 16777215. Velto did not open it for editing.", {}, {}},
        {"one byte more is pending", sixteenMiB + 1, sixteenMiB, std::nullopt, Status::pending(),
         Status::invalid(sixteenMiB)},
        {"a late fault is found after opening", sixteenMiB + 1, 10'000'000, std::nullopt, Status::pending(),
         Status::invalid(10'000'000)},
        {"a fault in the prefix refuses a large file", sixteenMiB + 1, 131'071,
         "This file is not valid UTF-8 at byte 131071. Velto did not open it for editing.", {}, {}},
        {"a valid large file becomes valid", sixteenMiB + 1, std::nullopt, std::nullopt, Status::pending(),
         Status::valid()},
    };
    for (const Row& row : rows) {
        const std::string path = folder / "large.md";
        testing::writeSparse(path, row.size, row.fault);
        auto document = makeDocument();
        document->setFileURL(path);
        QMainWindow& window = addWindow(*document);
        const auto opened = document->read(path, "text/markdown");
        // A refused file must leave no edit path behind, so there is no status or background
        // result to look at, and the row ends here.
        if (row.openError) {
            ASSERT_FALSE(opened) << row.name;
            EXPECT_EQ(opened.error().sentence, *row.openError) << row.name;
            EXPECT_EQ(document->editPath(), nullptr) << row.name;
            continue;
        }
        ASSERT_TRUE(opened) << row.name;
        EXPECT_EQ(document->utf8AdmissionStatus(), row.openStatus) << row.name;
        // The title is checked before validation starts, so even the rows with a late fault still
        // say that the check is going on.
        document->refreshWindowTitles();
        EXPECT_EQ(window.windowTitle().toStdString(), "large.md \u2014 Checking UTF-8 \u2014 Read Only") << row.name;
        // Reading leaves the status pending; the result arrives only once this has been called and
        // the background work has run.
        document->startUTF8Validation();
        runBackground();
        EXPECT_EQ(document->utf8AdmissionStatus(), row.finalStatus) << row.name;
        // A late fault must show up in three places: the title, the status message and an alert.
        // The title and the status message name the byte.
        if (row.finalStatus.kind == Status::Kind::invalid) {
            EXPECT_EQ(window.windowTitle().toStdString(), "large.md \u2014 Invalid UTF-8 at Byte " +
                                                               std::to_string(row.finalStatus.offset) +
                                                               " \u2014 Read Only");
            EXPECT_TRUE(document->statusMessage()->starts_with("Invalid UTF-8 at byte " +
                                                                std::to_string(row.finalStatus.offset) + "."));
            ASSERT_FALSE(scripted.alerts.empty());
            EXPECT_EQ(scripted.alerts.back().message, "This file is not valid UTF-8.");
        }
        document->close();
    }
}

TEST_F(DocumentTest, ClosingDuringTheBackgroundCheckDropsItsResult) {
    const std::string path = folder / "large.md";
    testing::writeSparse(path, sixteenMiB + 1, 10'000'000);
    auto document = makeDocument();
    ASSERT_TRUE(document->read(path, "text/markdown"));
    document->startUTF8Validation();
    // Closing falls between starting the check and running it. The file has a fault at byte
    // 10,000,000, so a result that was still delivered would turn the status from pending to
    // invalid.
    document->close();
    runBackground();
    EXPECT_EQ(document->utf8AdmissionStatus(), Status::pending());
}

TEST_F(DocumentTest, ACrashJournalIsReplayedAndANormalCloseRemovesIt) {
    const std::string path = folder / "a.md";
    testing::writeFile(path, "# Notes\n");
    {
        auto crashed = makeDocument();
        ASSERT_TRUE(crashed->read(path, "text/markdown"));
        ASSERT_NE(crashed->editRecovery(), nullptr);
        // The original text is 8 bytes, so this appends at its end, and the 4 typed bytes make the
        // 12 expected after the replay.
        ASSERT_TRUE(crashed->editPath()->apply(testing::insertion(8, "kept")));
        ASSERT_TRUE(crashed->flushEditRecovery());
        // Released without closing, as a crash leaves it.
    }
    // The crash leaves both the journal of edits and a copy of the text they were made against.
    ASSERT_EQ(journalFiles().size(), 1u);
    ASSERT_EQ(baseCopies().size(), 1u);

    auto document = makeDocument();
    document->setFileURL(path);
    QMainWindow& window = addWindow(*document);
    ASSERT_TRUE(document->read(path, "text/markdown"));
    EXPECT_TRUE(document->recoveredUnsavedEdits());
    EXPECT_EQ(document->recoveryOutcome().replayedTransactions, 1);
    EXPECT_EQ(document->editPath()->source()->byteCount(), 12u);
    document->updateChangeCount(Document::ChangeType::done); // the window setup's step for recovered edits
    document->refreshWindowTitles();
    EXPECT_EQ(window.windowTitle().toStdString(), "a.md \u2014 Recovered \u2014 Edited");
    // Replaying changes only the buffer; the file keeps its old text until the user saves.
    EXPECT_EQ(testing::readFile(path), "# Notes\n");

    document->close();
    EXPECT_TRUE(journalFiles().empty());
    EXPECT_TRUE(baseCopies().empty());
}

// Typed, crashed, and the file changed on disk before the next launch: the
// journal no longer fits the file, but the typed text is offered to be kept.
TEST_F(DocumentTest, EditsForAVersionChangedSinceTheCrashAreOfferedToBeKept) {
    const std::string path = folder / "a.md";
    const std::string recovered = folder / "a (Recovered).md";
    // The two rows cover a file that still begins with the old text and one that kept none of it,
    // each with a different setting for following live edits.
    const struct {
        const char* name;
        bool liveEdits;
        std::string changed;
    } rows[] = {
        {"appended, following", true, "# Notes\nmore\n"},
        {"truncated, not following", false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears what the previous row left, so that the saved file and the count of one alert
        // below belong to this row.
        std::filesystem::remove(recovered);
        scripted.alerts.clear();
        VeltoMacDocumentPreferences::setFollowsLiveEditsByDefault(row.liveEdits, defaults);
        testing::writeFile(path, "# Notes\n");
        {
            auto crashed = makeDocument();
            ASSERT_TRUE(crashed->read(path, "text/markdown"));
            ASSERT_TRUE(crashed->editPath()->apply(testing::insertion(8, "typed\n")));
            ASSERT_TRUE(crashed->flushEditRecovery());
        }
        // The file changes while no document is open, so the mismatch with the journal is first
        // met when the file is read again.
        testing::rewriteInPlace(path, row.changed);

        auto document = makeDocument();
        document->setFileURL(path);
        QMainWindow& window = addWindow(*document);
        window.show();
        ASSERT_TRUE(document->read(path, "text/markdown"));
        document->refreshWindowTitles();
        EXPECT_EQ(window.windowTitle().toStdString(), "a.md \u2014 Recovery Conflict");
        // The buffer shows the file as it is now. The typed text is held apart and is not merged
        // into it.
        EXPECT_EQ(testing::documentText(*document), row.changed);
        ASSERT_EQ(document->recoveredOlderTexts().size(), 1u);
        // The older text is the earlier version with the typed line added. In the truncated row
        // the file is empty, so "# Notes" cannot have come from it.
        EXPECT_EQ(document->recoveredOlderTexts()[0].text, "# Notes\ntyped\n");

        // The offer appears only when the scheduler runs, so the save path is set first. The title
        // checked above still shows the conflict for the same reason.
        scripted.savePaths = {recovered};
        scheduler->runDue();
        ASSERT_EQ(scripted.alerts.size(), 1u);
        EXPECT_EQ(scripted.alerts[0].message, "Velto preserved unsaved edits for an older version of this file.");
        EXPECT_EQ(scripted.suggestedPaths.back(), recovered);
        EXPECT_EQ(testing::readFile(recovered), "# Notes\ntyped\n");
        EXPECT_EQ(testing::readFile(path), row.changed);
        // Once the text is saved elsewhere the conflict is settled. The document itself has no
        // edits, so the title is the bare file name.
        EXPECT_EQ(window.windowTitle().toStdString(), "a.md");
        document->close();
        EXPECT_TRUE(journalFiles().empty());
        EXPECT_TRUE(baseCopies().empty());
    }
}

// Typed, crashed, and the file removed before the next launch: there is no
// file to open, but the typed text is still offered to be kept, from a file
// that held text or an empty one; Not Now keeps it for another time.
TEST_F(DocumentTest, EditsForAFileRemovedSinceTheCrashAreOfferedToBeKept) {
    const std::string path = folder / "del.md";
    const std::string recovered = folder / "del (Recovered).md";
    // The empty base matters because the journal then belongs to a file with no bytes, and the
    // recovered text consists of the typing alone.
    for (const std::string_view base : {std::string_view("# Notes\n"), std::string_view()}) {
        SCOPED_TRACE(base);
        std::filesystem::remove(recovered);
        scripted.alerts.clear();
        testing::writeFile(path, base);
        {
            auto crashed = makeDocument();
            ASSERT_TRUE(crashed->read(path, "text/markdown"));
            ASSERT_TRUE(crashed->editPath()->apply(testing::insertion(base.size(), "typed\n")));
            ASSERT_TRUE(crashed->flushEditRecovery());
        }
        const std::string typed = std::string(base) + "typed\n";
        // The journal already exists here, so an empty result shows that the offer depends on the
        // file being gone, not just on a journal being found.
        EXPECT_TRUE(VeltoRecoveredTextOffer::ofMissingFile(path, environment().recovery).empty())
            << "the file is there";
        std::filesystem::remove(path);

        // Button 1 is Not Now and button 0 saves. Not Now comes first because it must leave the
        // journal in place for the second pass to find; saving first would remove it.
        for (const int answer : {1, 0}) {
            // The extra "/./" spells the path differently from the one the journal was made under,
            // so the lookup must not depend on the exact string.
            auto texts = VeltoRecoveredTextOffer::ofMissingFile(folder.path() + "/./del.md", environment().recovery);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].text, typed);
            scripted.alertAnswers = {answer};
            scripted.savePaths = {recovered};
            std::optional<DocumentError> failure;
            VeltoRecoveredTextOffer::offerForMissingFile(scripted.interaction, nullptr, path, std::move(texts),
                                                         [&failure](const DocumentError& error) { failure = error; });
            EXPECT_EQ(failure, std::nullopt);
            ASSERT_FALSE(scripted.alerts.empty());
            EXPECT_EQ(scripted.alerts.back().message,
                      "Velto preserved unsaved edits for \u201Cdel.md\u201D, which is no longer on disk.");
            EXPECT_EQ(scripted.alerts.back().buttons,
                      (std::vector<std::string>{"Save Recovered Text As\u2026", "Not Now"}));
            EXPECT_EQ(scripted.alerts.back().cancelButton, 1u);
            // The journal is gone only after answer 0. After Not Now it must still be there,
            // although a save path had been scripted then too.
            EXPECT_EQ(journalFiles().empty(), answer == 0);
        }
        EXPECT_EQ(scripted.suggestedPaths.back(), recovered);
        EXPECT_EQ(testing::readFile(recovered), typed);
        EXPECT_TRUE(baseCopies().empty());
        // With the text saved and the journal removed, the same question must not come up again at
        // the next launch.
        EXPECT_TRUE(VeltoRecoveredTextOffer::ofMissingFile(path, environment().recovery).empty());
    }
}

TEST_F(DocumentTest, AJournalThatCannotBeCreatedTurnsRecoveryOff) {
    testing::writeFile(folder / "not-a-folder", "x");
    // The recovery root is an ordinary file, so no folder or journal can be created beneath it.
    recoveryRoot = folder / "not-a-folder";
    const std::string path = folder / "a.md";
    testing::writeFile(path, "text\n");
    auto document = makeDocument();
    document->setFileURL(path);
    QMainWindow& window = addWindow(*document);
    ASSERT_TRUE(document->read(path, "text/markdown"));
    // Failing to create a journal does not stop the document from opening; it goes on without
    // recovery and keeps the reason as a message.
    EXPECT_EQ(document->editRecovery(), nullptr);
    ASSERT_TRUE(document->recoveryFailure());
    EXPECT_TRUE(document->recoveryFailure()->starts_with("Crash recovery is unavailable: "));
    ASSERT_TRUE(document->editPath()->apply(testing::insertion(0, "a")));
    // The title is read with no call to refresh it, so the edit itself must bring it up to date.
    EXPECT_EQ(window.windowTitle().toStdString(), "a.md \u2014 Edited \u2014 Recovery Off");
    EXPECT_FALSE(document->flushEditRecovery());
}

TEST_F(DocumentTest, UntitledAndPromisedDocumentsHaveABackingFileAndNoJournal) {
    auto untitled = makeDocument();
    ASSERT_TRUE(untitled->attachUntitled());
    EXPECT_EQ(untitled->statusMessage(), "Save this untitled document to enable crash recovery.");
    ASSERT_TRUE(untitled->untitledBackingPath());
    // The path is copied before close(), because the last check on this document needs it to show
    // that closing deleted the backing file.
    const std::string backing = *untitled->untitledBackingPath();
    EXPECT_TRUE(std::filesystem::path(backing).filename().string().starts_with("velto-untitled"));
    ASSERT_TRUE(untitled->editPath()->apply(testing::insertion(0, "draft")));
    EXPECT_TRUE(untitled->isDocumentEdited());
    EXPECT_TRUE(journalFiles().empty());
    untitled->close();
    EXPECT_FALSE(std::filesystem::exists(backing));

    // A promised path that exists is refused before a backing file is made.
    testing::writeFile(folder / "taken.md", "");
    // The temporary folder may hold backing files of other documents, so the names are compared
    // before and after instead of expecting none.
    const auto before = testing::namesStartingWith(Folders::temporary(), "velto-untitled");
    auto promised = makeDocument();
    // This test never creates "sub", so the system could not resolve this path as written. The
    // ".." has to be folded away first, and the message names the shortened path.
    const auto refused = promised->attachPromisedFile(folder.path() + "/sub/../taken.md");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().sentence, "Velto did not save because a file now exists at " + folder / "taken.md" + ".");
    EXPECT_EQ(testing::namesStartingWith(Folders::temporary(), "velto-untitled"), before);
    EXPECT_FALSE(promised->untitledBackingPath());
}

TEST_F(DocumentTest, AFailedReloadLeavesTheEditedDocumentAsItWas) {
    const std::string path = folder / "a.md";
    testing::writeFile(path, "first\n");
    auto document = makeDocument();
    document->setFileURL(path);
    QMainWindow& window = addWindow(*document);
    ASSERT_TRUE(document->read(path, "text/markdown"));
    // "first" and its newline are 6 bytes, so the buffer holds 7 from here on. Each failed load
    // below must leave that count unchanged.
    ASSERT_TRUE(document->editPath()->apply(testing::insertion(0, "x")));
    // Edit path and recovery are kept here for comparison, so a reload that replaced them with
    // equal new ones would still fail the test.
    const auto editPath = document->editPath();
    const auto recovery = document->editRecovery();
    const auto state = document->savedExternalDiskState();
    const std::string title = window.windowTitle().toStdString();

    struct Row {
        std::string name;
        std::function<void()> arrange;
    };
    // The rows run in order on the same document and path, so each starts from what the one before
    // left: bad bytes, then a FIFO in their place, then nothing at all.
    const std::vector<Row> rows = {
        {"invalid UTF-8", [&] { testing::writeFile(path, "bad \xC3\x28\n"); }},
        {"a FIFO", [&] {
             std::filesystem::remove(path);
             // Opening a FIFO for reading normally waits for a writer, and none ever comes here,
             // so the load has to refuse it instead of blocking.
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         }},
        {"missing", [&] { std::filesystem::remove(path); }},
    };
    for (const Row& row : rows) {
        row.arrange();
        EXPECT_FALSE(document->loadContents(path, true, false)) << row.name;
        EXPECT_EQ(document->editPath(), editPath) << row.name;
        EXPECT_EQ(document->editRecovery(), recovery) << row.name;
        EXPECT_EQ(document->savedExternalDiskState(), state) << row.name;
        EXPECT_EQ(document->editPath()->source()->byteCount(), 7u) << row.name;
        EXPECT_EQ(window.windowTitle().toStdString(), title) << row.name;
        EXPECT_TRUE(document->isDocumentEdited()) << row.name;
    }
    // The journal still records edits.
    ASSERT_TRUE(document->editPath()->apply(testing::insertion(0, "y")));
    // The file is still missing at this point, so the flush shows that the journal outlived all
    // three failed loads and does not need the file to be there.
    EXPECT_TRUE(document->flushEditRecovery());
    document->close();
}

} // namespace
} // namespace velto
