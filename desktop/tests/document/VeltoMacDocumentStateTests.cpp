/*
 * Checks what a document tells the user about its state: the status text, the window title, the
 * edited mark and the answer to a request to edit. Most states are set directly through test
 * access on a fresh document, which is then asked to refresh its titles, so no real conflict,
 * watch failure or damaged journal has to be produced. Several states are often set together to
 * show which one wins. The remaining tests go through edits, undo, promised files and stored
 * preferences to reach the same marks.
 */
#include "desktop/document/VeltoMacDocumentPreferences.hpp"
#include "desktop/tests/document/DocumentTestSupport.hpp"

namespace velto {
namespace {

using testing::DocumentTest;

// A made-up identity with no file behind it. The expected texts call it too, so the reason they
// quote comes from the same values as the one shown.
VeltoExternalDiskState changedFile() {
    VeltoRecoveryBaseIdentity identity;
    identity.inode = 7;
    identity.byteCount = 12;
    return VeltoExternalDiskState::file(identity);
}

// One row: how to bring a fresh document into a state, and what it shows.
struct StateRow {
    std::string name;
    std::function<void(VeltoMacDocumentTestAccess&, VeltoMacDocument&)> arrange;
    // Empty means that the document has no status message at all, which is not the same as an
    // empty text.
    std::optional<std::string> status;
    std::string title;
};

// A row that sets more than one state expects the text of the strongest. The second sets invalid
// UTF-8, a conflict and an external change, and nothing but the invalid byte may appear in status
// and title.
TEST_F(DocumentTest, StatusTextAndTitleFollowOnePriority) {
    const std::string conflictedPrefix = "Velto merged the rest of the disk update and kept your text in ";
    const std::vector<StateRow> rows = {
        {"nothing", [](auto&, auto&) {}, std::nullopt, "a.md"},
        {"invalid beats pending and everything after",
         [](auto& access, auto&) {
             access.utf8() = VeltoMacDocument::UTF8AdmissionStatus::invalid(42);
             access.conflicts().resize(1);
             access.externalConflict() = changedFile();
         },
         "Invalid UTF-8 at byte 42. This window is read-only and Velto will not save a replacement-character view "
         "over the original bytes.",
         "a.md \u2014 Invalid UTF-8 at Byte 42 \u2014 Read Only"},
        {"pending",
         [](auto& access, auto&) {
             access.utf8() = VeltoMacDocument::UTF8AdmissionStatus::pending();
             access.conflicts().resize(2);
         },
         "Velto is validating UTF-8 away from the main thread. Reading is available now; editing unlocks only after "
         "validation succeeds.",
         "a.md \u2014 Checking UTF-8 \u2014 Read Only"},
        {"one conflict beats an external change, edited with the count clear",
         [](auto& access, auto&) {
             // The change count is not touched here, yet the title ends in Edited: open conflicts
             // alone bring that mark.
             access.conflicts().resize(1);
             access.externalConflict() = changedFile();
         },
         conflictedPrefix + "1 local conflict. Resolve each marker before saving.",
         "a.md \u2014 1 Conflict \u2014 Edited"},
        {"two conflicts", [](auto& access, auto&) { access.conflicts().resize(2); },
         conflictedPrefix + "2 local conflicts. Resolve each marker before saving.",
         "a.md \u2014 2 Conflicts \u2014 Edited"},
        {"pause message", [](auto& access, auto&) { access.pauseMessage() = "Live Edits paused"; }, "Live Edits paused",
         "a.md"},
        {"pause message with the sheet suppressed",
         [](auto& access, auto&) {
             access.pauseMessage() = "Live Edits paused";
             // Suppressing the sheet lengthens the message with what became of both versions,
             // while the title stays bare.
             access.sheetSuppressed() = true;
         },
         "Live Edits paused. Velto kept both the in-memory and disk versions; Save remains guarded.", "a.md"},
        {"external change, clean", [](auto& access, auto&) { access.externalConflict() = changedFile(); },
         "This file changed on disk (" + changedFile().changeReason() +
             "). Velto kept the in-memory version and will not overwrite the disk version until you choose how to "
             "resolve it.",
         "a.md \u2014 External Change"},
        {"external change, edited",
         [](auto& access, auto& document) {
             access.externalConflict() = changedFile();
             document.updateChangeCount(Document::ChangeType::done);
         },
         "This file changed on disk (" + changedFile().changeReason() +
             "). Velto kept the in-memory version and will not overwrite the disk version until you choose how to "
             "resolve it.",
         "a.md \u2014 External Change \u2014 Edited"},
        {"monitoring failure beats recovery failure",
         [](auto& access, auto&) {
             access.monitoringFailure() = "No watch";
             access.recoveryFailure() = "No journal";
         },
         "No watch", "a.md \u2014 File Watch Off"},
        {"recovered and edited",
         [](auto& access, auto& document) {
             // The same recovery failure gives a different title here than in the next row: the
             // recovered mark takes the place of Recovery Off, although the status text is the
             // same.
             access.recovered() = true;
             access.recoveryFailure() = "No journal";
             document.updateChangeCount(Document::ChangeType::done);
         },
         "No journal", "a.md \u2014 Recovered \u2014 Edited"},
        {"edited with recovery off",
         [](auto& access, auto& document) {
             // Recovery Off follows Edited in the title, whereas the other marks in this table
             // come before it.
             access.recoveryFailure() = "No journal";
             document.updateChangeCount(Document::ChangeType::done);
         },
         "No journal", "a.md \u2014 Edited \u2014 Recovery Off"},
        {"edited", [](auto&, auto& document) { document.updateChangeCount(Document::ChangeType::done); },
         std::nullopt, "a.md \u2014 Edited"},
        {"recovery warning beats a conflicting journal",
         [](auto& access, auto&) {
             access.outcome().warning = "Tail discarded";
             access.outcome().conflictingJournalCount = 1;
         },
         "Tail discarded", "a.md \u2014 Recovery Warning"},
        {"conflicting journal",
         [](auto& access, auto&) { access.outcome().conflictingJournalCount = 2; },
         "Velto preserved unsaved edits for an older version of this file and did not apply them.",
         "a.md \u2014 Recovery Conflict"},
    };
    for (const StateRow& row : rows) {
        auto document = makeDocument();
        document->setFileURL(folder / "a.md");
        QMainWindow& window = addWindow(*document);
        VeltoMacDocumentTestAccess access(*document);
        row.arrange(access, *document);
        // The rows write the fields directly, which by itself need not update a window, so the
        // titles are refreshed before they are compared.
        document->refreshWindowTitles();
        EXPECT_EQ(document->statusMessage(), row.status) << row.name;
        EXPECT_EQ(window.windowTitle().toStdString(), row.title) << row.name;
    }
}

TEST_F(DocumentTest, FrontMatterTitleComesBeforeTheFileName) {
    auto document = makeDocument();
    document->setFileURL(folder / "a.md");
    QMainWindow& window = addWindow(*document);
    // The title changes at once, without the explicit refresh that follows the change count below.
    document->setFrontMatterTitle("Plan");
    EXPECT_EQ(window.windowTitle().toStdString(), "Plan \u2014 a.md");
    document->updateChangeCount(Document::ChangeType::done);
    document->refreshWindowTitles();
    EXPECT_EQ(window.windowTitle().toStdString(), "Plan \u2014 a.md \u2014 Edited");
}

TEST_F(DocumentTest, UndoingEveryEditMakesTheDocumentCleanAgain) {
    testing::writeFile(folder / "a.md", "# Notes\n");
    auto document = makeDocument();
    ASSERT_TRUE(document->loadContents(folder / "a.md", true, true));
    document->setFileURL(folder / "a.md");
    QMainWindow& window = addWindow(*document);
    // Set by hand to show that undoing everything also clears the recovered mark.
    VeltoMacDocumentTestAccess(*document).recovered() = true;

    // The text has eight bytes, so "a" is appended at 8 and "b" right after it at 9.
    ASSERT_TRUE(document->editPath()->apply(testing::insertion(8, "a")));
    ASSERT_TRUE(document->editPath()->apply(testing::insertion(9, "b")));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(window.windowTitle().toStdString(), "a.md \u2014 Recovered \u2014 Edited");
    // Stops when undo reports that nothing was undone, and also when it returns no value, so a
    // failing undo cannot loop forever.
    while (document->editPath()->undo().value_or(false)) {
    }
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(document->recoveredUnsavedEdits());
    EXPECT_EQ(window.windowTitle().toStdString(), "a.md");
    // Every change of the bytes recounts, which builds the token popup.
    EXPECT_NE(document->toolbarController().tokenButton()->menu(), nullptr);
}

TEST_F(DocumentTest, APromisedDocumentStaysEditedAtItsEmptyStart) {
    auto document = makeDocument();
    ASSERT_TRUE(document->attachPromisedFile(folder / "new.md"));
    EXPECT_TRUE(document->isDocumentEdited());
    // A document without edits would normally count as clean after this. A promised file has not
    // been written yet, so it must stay edited even while empty, or there would seem to be nothing
    // to save.
    document->handleBytesDidChange();
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->promisedFileURL(), folder / "new.md");
    EXPECT_EQ(document->editPath()->source()->byteCount(), 0u);
    document->close();
}

TEST_F(DocumentTest, FollowingLiveEditsReadsTrueUnlessABooleanSaysOtherwise) {
    using namespace VeltoMacDocumentPreferences;
    EXPECT_TRUE(followsLiveEditsByDefault(defaults));
    // A string and, below, the integer 0 are not booleans, so neither turns following off, however
    // much they look like a no.
    defaults.set(followsLiveEditsByDefaultKey, PropertyList(std::string("NO")));
    EXPECT_TRUE(followsLiveEditsByDefault(defaults));
    defaults.set(followsLiveEditsByDefaultKey, PropertyList(int64_t{0}));
    EXPECT_TRUE(followsLiveEditsByDefault(defaults));
    setFollowsLiveEditsByDefault(false, defaults);
    EXPECT_FALSE(followsLiveEditsByDefault(defaults));
    // A new document takes over the stored default when it is made.
    EXPECT_FALSE(makeDocument()->liveEditsRequested());
}

// The answer comes back through the callback, and a refusal is also explained in one alert. Valid
// text is allowed without any alert.
TEST_F(DocumentTest, EditingIsRefusedAndExplainedUntilTheTextIsValid) {
    auto document = makeDocument();
    addWindow(*document);
    VeltoMacDocumentTestAccess access(*document);
    struct Row {
        VeltoMacDocument::UTF8AdmissionStatus status;
        bool answer;
        std::string message;
    };
    const std::vector<Row> rows = {
        {VeltoMacDocument::UTF8AdmissionStatus::valid(), true, ""},
        {VeltoMacDocument::UTF8AdmissionStatus::pending(), false, "Checking text encoding"},
        {VeltoMacDocument::UTF8AdmissionStatus::invalid(9), false, "This file is not valid UTF-8."},
    };
    for (const Row& row : rows) {
        access.utf8() = row.status;
        scripted.alerts.clear();
        std::optional<bool> answer;
        document->requestEditing(VeltoMacCanvasView::Mode::rendered, true, [&](bool allowed) { answer = allowed; });
        EXPECT_EQ(answer, row.answer);
        ASSERT_EQ(scripted.alerts.size(), row.message.empty() ? 0u : 1u);
        if (!row.message.empty()) {
            EXPECT_EQ(scripted.alerts[0].message, row.message);
        }
        scripted.alerts.clear();
        // Asking with false shows no alert in any of the three states, even where the call before
        // had one to show.
        document->requestEditing(false, [&](bool allowed) { answer = allowed; });
        EXPECT_TRUE(scripted.alerts.empty());
    }
}

} // namespace
} // namespace velto
