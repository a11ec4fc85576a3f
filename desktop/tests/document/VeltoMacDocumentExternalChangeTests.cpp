#include <QKeyEvent>
#include <QMessageBox>

#include "desktop/document/VeltoMacDocumentPreferences.hpp"
#include "desktop/tests/document/DocumentTestSupport.hpp"

namespace velto {
namespace {

using testing::DocumentTest;
using testing::documentText;

constexpr std::string_view original = "# Plan\n";
constexpr std::string_view typed = "# Plan\nmine\n";
constexpr std::string_view otherProgram = "# Written by another program\n";

// What another program does to the open file.
enum class Change { append, replace, truncate, remove };

class ExternalChangeTest : public DocumentTest {
protected:
    std::string path = folder / "a.md";
    std::string elsewhere = folder / "elsewhere.md";

    // An open, visible document; with `edits` the user typed a line.
    std::unique_ptr<VeltoMacDocument> open(bool liveEdits, bool edits) {
        VeltoMacDocumentPreferences::setFollowsLiveEditsByDefault(liveEdits, defaults);
        testing::writeFile(path, original);
        auto document = makeDocument();
        EXPECT_TRUE(document->read(path, "text/markdown"));
        document->setFileURL(path);
        addWindow(*document).show();
        if (edits) {
            EXPECT_TRUE(document->editPath()->apply(testing::insertion(7, "mine\n")));
            document->handleBytesDidChange();
        }
        return document;
    }

    void change(Change change) {
        switch (change) {
        case Change::append: {
            const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_GE(descriptor, 0);
            ASSERT_EQ(::write(descriptor, "more\n", 5), 5);
            ::close(descriptor);
            return;
        }
        case Change::replace:
            testing::writeFile(path + ".other", otherProgram);
            std::filesystem::rename(path + ".other", path);
            return;
        case Change::truncate:
            testing::rewriteInPlace(path, "");
            return;
        case Change::remove:
            std::filesystem::remove(path);
            return;
        }
    }

    std::string title(VeltoMacDocument& document) { return document.firstWindow()->windowTitle().toStdString(); }

    std::vector<std::string> alertMessages() const {
        std::vector<std::string> messages;
        for (const DocumentAlert& alert : scripted.alerts) messages.push_back(alert.message);
        return messages;
    }
};

// Without Live Edits a change is recorded and the alert offers its four ways
// out; whichever the user picks, the typed line stays in the window or on disk.
TEST_F(ExternalChangeTest, WithoutLiveEditsEveryChoiceOfTheAlertKeepsTheTypedTextReachable) {
    const std::string keep = "Keep Editing", reload = "Reload from Disk", saveAs = "Save As\u2026",
                      replace = "Replace Disk Version\u2026";
    const struct {
        const char* name;
        Change change;
        std::vector<int> answers;
        std::vector<std::string> buttons;
        std::string text;     // in the window afterwards
        std::string disk;     // at the path afterwards
        std::string saved;    // at the Save As target afterwards
        std::string title;
    } rows[] = {
        {"appended, keep editing", Change::append, {0}, {keep, reload, saveAs, replace}, std::string(typed),
         "# Plan\nmore\n", "<missing>", "a.md \u2014 External Change \u2014 Edited"},
        {"truncated, save as", Change::truncate, {2}, {keep, reload, saveAs, replace}, std::string(typed), "",
         std::string(typed), "a.md \u2014 External Change \u2014 Edited"},
        {"truncated, replace", Change::truncate, {3, 0}, {keep, reload, saveAs, replace}, std::string(typed),
         std::string(typed), "<missing>", "a.md"},
        {"replaced, reload", Change::replace, {1}, {keep, reload, saveAs, replace}, std::string(otherProgram),
         std::string(otherProgram), "<missing>", "a.md"},
        {"deleted, replace recreates the file", Change::remove, {3, 0}, {keep, reload, saveAs, replace},
         std::string(typed), std::string(typed), "<missing>", "a.md"},
        {"deleted, reload fails and keeps the text", Change::remove, {1}, {keep, reload, saveAs, replace},
         std::string(typed), "<missing>", "<missing>", "a.md \u2014 External Change \u2014 Edited"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(elsewhere);
        scripted.alerts.clear();
        auto document = open(false, true);
        change(row.change);
        scripted.alertAnswers.assign(row.answers.begin(), row.answers.end());
        scripted.savePaths = {elsewhere};
        document->inspectExternalFileChangeNow(true);
        ASSERT_FALSE(scripted.alerts.empty());
        EXPECT_EQ(scripted.alerts[0].message, "This file changed on disk.");
        EXPECT_EQ(scripted.alerts[0].buttons, row.buttons);
        EXPECT_EQ(documentText(*document), row.text);
        EXPECT_EQ(testing::readFile(path), row.disk);
        EXPECT_EQ(testing::readFile(elsewhere), row.saved);
        if (row.change == Change::remove && row.answers == std::vector<int>{1}) {
            ASSERT_EQ(scripted.alerts.size(), 2u);
            EXPECT_EQ(scripted.alerts[1].icon, QMessageBox::Critical);
        }
        if (row.answers.front() != 2) {
            EXPECT_EQ(title(*document), row.title);
        }
        scripted.savePaths.clear();
        document->close();
        runBackground(); // a saved row's old journal is retired
    }
}

// On the real alerts, Escape and closing the alert answer with the choice
// that changes nothing on disk, and Return never takes one that overwrites
// or discards text: the other program's line stays on disk, the typed one in
// the window, whether the alert came by itself or through Save.
TEST_F(ExternalChangeTest, EscapeClosingAndReturnOnTheAlertsChangeNothingOnDisk) {
    const auto press = [](QMessageBox& box, Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&box, &event);
    };
    const auto modalBox = [] {
        QMessageBox* box = nullptr;
        for (int turn = 0; turn < 100 && !box; ++turn) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        }
        return box;
    };
    const auto answerAll = [&](const std::function<void(QMessageBox&)>& answer) {
        std::vector<std::string> seen;
        for (QMessageBox* box = modalBox(); box && seen.size() < 4; box = modalBox()) {
            seen.push_back(box->text().toStdString());
            answer(*box);
            for (int turn = 0; turn < 20 && QApplication::activeModalWidget() == box; ++turn) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
        }
        return seen;
    };
    const struct {
        const char* name;
        bool throughSave;
        std::function<void(QMessageBox&)> answer;
    } rows[] = {
        {"escape", false, [&press](QMessageBox& box) { press(box, Qt::Key_Escape); }},
        {"closed", false, [](QMessageBox& box) { box.close(); }},
        {"escape after save", true, [&press](QMessageBox& box) { press(box, Qt::Key_Escape); }},
        {"closed after save", true, [](QMessageBox& box) { box.close(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto document = open(false, true);
        document->setInteraction(DocumentInteraction::standard());
        change(Change::append);
        if (row.throughSave) {
            document->recordExternalChange(VeltoExternalDiskState::inspect(path), false);
            document->runSaveFlow(Document::SaveOperation::save);
        } else {
            document->inspectExternalFileChangeNow(true);
        }
        EXPECT_EQ(answerAll(row.answer), std::vector<std::string>{"This file changed on disk."});
        EXPECT_EQ(testing::readFile(path), "# Plan\nmore\n");
        EXPECT_EQ(documentText(*document), typed);
        EXPECT_TRUE(document->hasExternalFileConflict());
        document->close();
    }

    // Return on the confirmation and on Reload from Disk's question cancels.
    auto document = open(false, true);
    document->setInteraction(DocumentInteraction::standard());
    change(Change::append);
    document->handleExternalChangeAlertResponse(ExternalChangeChoice::replace);
    EXPECT_EQ(answerAll([&press](QMessageBox& box) { press(box, Qt::Key_Return); }),
              std::vector<std::string>{"Replace the newer disk version?"});
    EXPECT_EQ(testing::readFile(path), "# Plan\nmore\n");
    document->revertDocumentToSaved();
    EXPECT_EQ(answerAll([&press](QMessageBox& box) { press(box, Qt::Key_Return); }),
              std::vector<std::string>{"Discard your changes to \u201Ca.md\u201D and reload it from disk?"});
    EXPECT_EQ(documentText(*document), typed);
    document->close();
}

// Following paused only because the file vanished: once Replace writes it
// again, or Reload reads the file another program put back, it resumes.
TEST_F(ExternalChangeTest, FollowingResumesOnceTheVanishedFileIsBack) {
    for (const std::string_view choice : {ExternalChangeChoice::replace, ExternalChangeChoice::reload}) {
        SCOPED_TRACE(choice);
        auto document = open(true, true);
        ASSERT_TRUE(document->followsLiveEdits());
        change(Change::remove);
        document->inspectExternalFileChangeNow(true);
        ASSERT_FALSE(document->followsLiveEdits());
        ASSERT_TRUE(document->hasExternalFileConflict());
        if (choice == ExternalChangeChoice::reload) testing::writeFile(path, otherProgram);
        scripted.alertAnswers = {0};
        document->handleExternalChangeAlertResponse(choice);
        EXPECT_EQ(testing::readFile(path), choice == ExternalChangeChoice::replace ? typed : otherProgram);
        EXPECT_FALSE(document->hasExternalFileConflict());
        EXPECT_TRUE(document->followsLiveEdits());
        EXPECT_TRUE(document->liveEditsRequested());
        document->close();
    }
}

TEST_F(ExternalChangeTest, ASaveOverAnUnseenDiskVersionOffersTheChoicesAgainAndWritesNothing) {
    auto document = open(false, true);
    change(Change::replace);
    EXPECT_TRUE(document->inspectExternalFileChangeNow(true));
    ASSERT_EQ(scripted.alerts.size(), 1u); // "Keep Editing"
    // A second change after the alert was answered shows no second alert ...
    change(Change::append);
    document->inspectExternalFileChangeNow(true);
    EXPECT_EQ(scripted.alerts.size(), 1u);
    // ... but a save does, and leaves the other program's version.
    std::optional<DocumentError> error;
    document->save(path, "text/markdown", Document::SaveOperation::save,
                   [&](std::optional<DocumentError> failure) { error = failure; });
    EXPECT_EQ(error, DocumentError::userCancelled());
    ASSERT_EQ(scripted.alerts.size(), 2u);
    EXPECT_EQ(scripted.alerts[1].message, "This file changed on disk.");
    EXPECT_EQ(testing::readFile(path), std::string(otherProgram) + "more\n");
    document->close();
}

// Following Live Edits, another program's change is merged without a word:
// the typed line stays, beside the other program's text where they do not
// meet and as a conflict (holding the disk's bytes) where they do.
TEST_F(ExternalChangeTest, WithLiveEditsAChangeIsMergedAndTheTypedLineStays) {
    const struct {
        Change change;
        bool edits;
        std::string text;
        std::string conflictDisk; // empty: no conflict
        std::string title;
    } rows[] = {
        {Change::append, false, "# Plan\nmore\n", "", "a.md"},
        {Change::replace, false, std::string(otherProgram), "", "a.md"},
        {Change::truncate, false, "", "", "a.md"},
        {Change::append, true, std::string(typed), "more\n", "a.md \u2014 1 Conflict \u2014 Edited"},
        {Change::replace, true, std::string(otherProgram) + "mine\n", "", "a.md \u2014 Edited"},
        {Change::truncate, true, "mine\n", "", "a.md \u2014 Edited"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text + (row.edits ? " (edited)" : ""));
        scripted.alerts.clear();
        auto document = open(true, row.edits);
        change(row.change);
        const std::string disk = testing::readFile(path);
        document->inspectExternalFileChangeNow(true);
        scheduler->advance(1.0); // past the quiet period after typing
        runBackground();
        EXPECT_EQ(documentText(*document), row.text);
        EXPECT_TRUE(document->followsLiveEdits());
        EXPECT_FALSE(document->hasExternalFileConflict());
        EXPECT_EQ(document->isDocumentEdited(), row.edits);
        EXPECT_EQ(title(*document), row.title);
        EXPECT_TRUE(scripted.alerts.empty());
        EXPECT_EQ(document->savedExternalDiskState(), VeltoExternalDiskState::inspect(path));
        if (row.conflictDisk.empty()) {
            EXPECT_TRUE(document->liveEditConflicts().empty());
        } else {
            ASSERT_EQ(document->liveEditConflicts().size(), 1u);
            const EditorLiveConflict& conflict = document->liveEditConflicts()[0];
            EXPECT_EQ(std::string(conflict.mine.begin(), conflict.mine.end()), "mine\n");
            EXPECT_EQ(std::string(conflict.disk.begin(), conflict.disk.end()), row.conflictDisk);
        }
        EXPECT_EQ(testing::readFile(path), disk);
        document->close();
    }
}

// A save that finds the change before the monitor does waits for the merge
// and then writes the merged text.
TEST_F(ExternalChangeTest, WithLiveEditsASaveThatMeetsAChangeWritesTheMergedText) {
    for (const bool edits : {false, true}) {
        SCOPED_TRACE(edits);
        scripted.alerts.clear();
        auto document = open(true, edits);
        VeltoMacDocumentTestAccess(*document).lastLocalEditUptime() = -1e9;
        change(Change::replace);
        std::optional<std::optional<DocumentError>> outcome;
        document->save(path, "text/markdown", Document::SaveOperation::save,
                       [&](std::optional<DocumentError> error) { outcome = error; });
        EXPECT_FALSE(outcome);
        EXPECT_TRUE(document->pendingLiveSave());
        runBackground();
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(*outcome);
        EXPECT_FALSE(document->pendingLiveSave());
        const std::string merged = std::string(otherProgram) + (edits ? "mine\n" : "");
        EXPECT_EQ(documentText(*document), merged);
        EXPECT_EQ(testing::readFile(path), merged);
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_TRUE(scripted.alerts.empty());
        document->close();
    }
}

TEST_F(ExternalChangeTest, ReloadFromDiskIsOfferedForFilesAndAsksBeforeDroppingEdits) {
    auto untitled = makeDocument();
    ASSERT_TRUE(untitled->attachUntitled());
    EXPECT_FALSE(untitled->canRevertDocumentToSaved());
    untitled->close();

    auto document = open(false, true);
    EXPECT_TRUE(document->canRevertDocumentToSaved());
    scripted.alertAnswers = {1}; // Cancel
    document->revertDocumentToSaved();
    ASSERT_EQ(scripted.alerts.size(), 1u);
    EXPECT_EQ(scripted.alerts[0].message, "Discard your changes to \u201Ca.md\u201D and reload it from disk?");
    EXPECT_EQ(documentText(*document), typed);

    change(Change::append);
    scripted.alertAnswers = {0};
    document->revertDocumentToSaved();
    EXPECT_EQ(documentText(*document), "# Plan\nmore\n");
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(title(*document), "a.md");

    change(Change::remove);
    EXPECT_FALSE(document->canRevertDocumentToSaved());
    document->close();
}

// Follow Live Edits switched off reports a change instead of taking it in;
// switched on again, an unedited window follows the disk once more, and one
// typed into while the tracker has no base is told why it cannot follow.
TEST_F(ExternalChangeTest, FollowLiveEditsSwitchesBetweenFollowingAndReporting) {
    auto document = open(true, false);
    ASSERT_TRUE(document->followsLiveEdits());
    document->toggleFollowLiveEdits();
    EXPECT_FALSE(document->followsLiveEdits());
    EXPECT_FALSE(document->liveEditsRequested());
    change(Change::append);
    document->inspectExternalFileChangeNow(true);
    EXPECT_TRUE(document->hasExternalFileConflict());
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"This file changed on disk."});
    EXPECT_EQ(documentText(*document), original);

    // On again: the change on disk is followed, and the window takes it.
    scripted.alerts.clear();
    document->toggleFollowLiveEdits();
    EXPECT_TRUE(document->followsLiveEdits());
    EXPECT_EQ(document->liveEditPauseMessage(), std::nullopt);
    scheduler->advance(1.0);
    runBackground();
    EXPECT_EQ(documentText(*document), "# Plan\nmore\n");
    EXPECT_FALSE(document->hasExternalFileConflict());
    EXPECT_TRUE(scripted.alerts.empty());

    // Switched off while a change waits on disk: it is reported at once.
    document->toggleFollowLiveEdits();
    change(Change::replace);
    document->toggleFollowLiveEdits();
    document->toggleFollowLiveEdits();
    EXPECT_FALSE(document->followsLiveEdits());
    EXPECT_TRUE(document->hasExternalFileConflict());
    document->close();
}

} // namespace
} // namespace velto
