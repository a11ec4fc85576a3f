/*
 * Exercises the path from a user's command to its effect: opening and saving documents, asking
 * about unsaved changes, routing menu actions to a responder, and answering alerts by key.
 * Documents here hold one string, and the fixture's scripted interaction replaces the alerts and
 * panels, popping queued answers and recording the questions. Those callbacks run inside the call
 * that asks, so results can be checked on the next line. The tests of shortcuts, menus and real
 * alerts instead depend on Qt's active window, focus and event loop, which they set up or turn by
 * hand.
 */
#include <sys/stat.h>

#include <array>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

#include "desktop/framework/ActionDispatcher.hpp"
#include "desktop/framework/DocumentController.hpp"
#include "desktop/framework/DocumentInteraction.hpp"
#include "desktop/tests/framework/FrameworkTestSupport.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

using testing::ScriptedInteraction;
using testing::TestFolder;

// A document whose content is a string, read from and written to its file.
class TextDocument : public Document {
public:
    std::string text;
    int reads = 0;
    bool closed = false;

    std::expected<void, DocumentError> read(const std::string& path, const std::string&) override {
        ++reads;
        // A missing file shows up as the text "<missing>", which is turned into the error that
        // openDocument() hands to its callback.
        text = testing::readFile(path);
        if (text == "<missing>") return std::unexpected(DocumentError::noSuchFile());
        return {};
    }
    std::expected<void, DocumentError> write(const std::string& path, const std::string&) override {
        testing::writeFile(path, text);
        return {};
    }
    void close() override {
        closed = true;
        Document::close();
    }
};

class FrameworkTests : public ::testing::Test {
protected:
    // Widgets need a QApplication to exist first. application() makes it once and keeps it for the
    // tests that follow.
    void SetUp() override { testing::application(); }
    TestFolder folder;
    // With its queues empty, an alert is answered with 0, the first button, and a save panel
    // counts as cancelled. A test that needs another outcome must queue it before the call.
    ScriptedInteraction scripted;
};

TEST_F(FrameworkTests, OpeningTheSamePathTwiceGivesOneDocument) {
    testing::writeFile(folder / "a.md", "# A\n");
    DocumentController controller(scripted.interaction);
    controller.setDocumentFactory([] { return std::make_unique<TextDocument>(); });
    Document* first = nullptr;
    Document* second = nullptr;
    controller.openDocument(folder / "a.md", false, [&](Document* document, auto error) {
        EXPECT_FALSE(error);
        first = document;
    });
    // The path names the same a.md once tidied, but sub is not created here, so the dots have to
    // be cancelled in the path's text before documents are compared.
    controller.openDocument(folder.path() + "/./sub/../a.md", false, [&](Document* document, auto) { second = document; });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(controller.documents().size(), 1u);
    // One read for two opens: the second was answered with the document already open, without
    // loading the file again.
    EXPECT_EQ(static_cast<TextDocument*>(first)->reads, 1);
    EXPECT_EQ(first->displayName(), "a.md");

    std::optional<DocumentError> failure;
    controller.openDocument(folder / "absent.md", false, [&](Document* document, auto error) {
        EXPECT_EQ(document, nullptr);
        failure = error;
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, DocumentError::noSuchFileCode);
    EXPECT_EQ(controller.documents().size(), 1u);
}

TEST_F(FrameworkTests, UntitledDocumentsAreNamedInOrderOfCreation) {
    DocumentController controller(scripted.interaction);
    // The controller takes ownership, so each earlier document is still open when the next is
    // named. The first gets no number, which makes the second "Untitled 2", not "Untitled 1".
    EXPECT_EQ(controller.addDocument(std::make_unique<TextDocument>())->displayName(), "Untitled");
    EXPECT_EQ(controller.addDocument(std::make_unique<TextDocument>())->displayName(), "Untitled 2");
    EXPECT_EQ(controller.addDocument(std::make_unique<TextDocument>())->displayName(), "Untitled 3");
}

TEST_F(FrameworkTests, SafeWriteReplacesTheTargetOrLeavesItUntouched) {
    testing::writeFile(folder / "a.md", "old");
    TextDocument document;
    document.setInteraction(scripted.interaction);
    document.setFileURL(folder / "a.md");
    document.text = "new";
    document.updateChangeCount(Document::ChangeType::done);

    // The injected error makes the save fail, after which three things must hold: the old bytes,
    // no leftover temporary file, and the document still marked as edited.
    document.setWriteSafelyFailureForTesting(DocumentError::posix(EIO));
    std::optional<DocumentError> failure;
    document.save(folder / "a.md", "text/markdown", Document::SaveOperation::save, [&](auto error) { failure = error; });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, EIO);
    EXPECT_EQ(testing::readFile(folder / "a.md"), "old");
    EXPECT_TRUE(testing::namesStartingWith(folder.path(), ".velto-save-").empty());
    EXPECT_TRUE(document.isDocumentEdited());

    document.setWriteSafelyFailureForTesting(std::nullopt);
    failure.reset();
    document.save(folder / "a.md", "text/markdown", Document::SaveOperation::save, [&](auto error) { failure = error; });
    EXPECT_FALSE(failure);
    EXPECT_EQ(testing::readFile(folder / "a.md"), "new");
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_TRUE(testing::namesStartingWith(folder.path(), ".velto-save-").empty());
}

TEST_F(FrameworkTests, SaveToWritesACopyAndKeepsTheDocumentAsItWas) {
    TextDocument document;
    document.setInteraction(scripted.interaction);
    document.setFileURL(folder / "a.md");
    document.text = "copy";
    document.updateChangeCount(Document::ChangeType::done);
    // The mode of a new file depends on the process-wide umask, so it is fixed for the save and
    // put back right after. With 022 the usual 0666 becomes 0644, which the copy must end up with
    // whatever route the save takes.
    const mode_t oldMask = ::umask(022);
    document.save(folder / "b.md", "text/markdown", Document::SaveOperation::saveTo, {});
    ::umask(oldMask);
    EXPECT_EQ(testing::readFile(folder / "b.md"), "copy");
    struct stat status{};
    ASSERT_EQ(::stat((folder / "b.md").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    // saveTo leaves the original path and the edited mark alone, because the copy says nothing
    // about whether a.md is up to date.
    EXPECT_EQ(document.fileURL(), folder / "a.md");
    EXPECT_TRUE(document.isDocumentEdited());
}

TEST_F(FrameworkTests, SaveOfAnUntitledDocumentAsksWhereAndAdoptsThePath) {
    DocumentController controller(scripted.interaction);
    auto* document = static_cast<TextDocument*>(controller.addDocument(std::make_unique<TextDocument>()));
    document->text = "hello";
    document->updateChangeCount(Document::ChangeType::done);
    scripted.savePaths.push_back(folder / "chosen.md");
    bool saved = false;
    document->runSaveFlow(Document::SaveOperation::save, [&](bool result) { saved = result; });
    EXPECT_TRUE(saved);
    EXPECT_EQ(document->fileURL(), folder / "chosen.md");
    EXPECT_EQ(document->displayName(), "chosen.md");
    EXPECT_EQ(testing::readFile(folder / "chosen.md"), "hello");

    // A failing save is presented; a cancelled panel is not.
    scripted.savePaths.push_back(folder / "missing-folder/x.md");
    // The folder does not exist, so the save fails after the panel has answered, which raises one
    // alert.
    document->runSaveFlow(Document::SaveOperation::saveAs, [&](bool result) { saved = result; });
    EXPECT_FALSE(saved);
    ASSERT_EQ(scripted.alerts.size(), 1u);
    // An empty optional is a cancelled panel, so the alert count must stay at the 1 left by the
    // failed save.
    scripted.savePaths.push_back(std::nullopt);
    document->runSaveFlow(Document::SaveOperation::saveAs, [&](bool result) { saved = result; });
    EXPECT_EQ(scripted.alerts.size(), 1u);
}

TEST_F(FrameworkTests, PanelsStartInTheDocumentsFolderElseTheLastOneUsedElseHome) {
    DocumentController controller(scripted.interaction);
    auto* document = static_cast<TextDocument*>(controller.addDocument(std::make_unique<TextDocument>()));
    document->text = "hello";
    const std::string home = QDir::homePath().toStdString();
    EXPECT_EQ(scripted.interaction->startingFolder(std::nullopt), home);
    EXPECT_EQ(scripted.interaction->startingFolder(folder / "a.md"), folder.path());

    // An untitled document proposes its name in the home folder, not the
    // folder the program was started in.
    scripted.savePaths.push_back(folder / "sub-chosen.md");
    document->runSaveFlow(Document::SaveOperation::saveAs);
    ASSERT_EQ(scripted.suggestedPaths.size(), 1u);
    // Asking for the folder of a.md above did not count as using it: home is still proposed,
    // together with the display name and the .md ending.
    EXPECT_EQ(scripted.suggestedPaths[0], home + "/Untitled.md");

    // The chosen folder is remembered for the next untitled document and for
    // an open panel with no document in front.
    EXPECT_EQ(scripted.interaction->startingFolder(std::nullopt), folder.path());
    auto* second = controller.addDocument(std::make_unique<TextDocument>());
    scripted.savePaths.push_back(std::nullopt);
    second->runSaveFlow(Document::SaveOperation::saveAs);
    // Numbering goes on although the first document has been saved under another name. The panel
    // is cancelled this time, as its folder proposal is all that matters.
    EXPECT_EQ(scripted.suggestedPaths.back(), folder / "Untitled 2.md");
    controller.openDocumentsFromPanel();
    EXPECT_EQ(scripted.openFolders, std::vector<std::string>{folder.path()});
}

TEST_F(FrameworkTests, FailedOpensAndSavesNameTheFile) {
    DocumentController controller(scripted.interaction);
    controller.setDocumentFactory([] { return std::make_unique<TextDocument>(); });
    std::optional<DocumentError> failure;
    controller.openDocument(folder / "absent.md", false, [&](Document*, auto error) { failure = error; });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->sentence, "The document \u201Cabsent.md\u201D could not be opened.");
    EXPECT_EQ(failure->recoverySuggestion, "The file doesn't exist.");

    auto* document = static_cast<TextDocument*>(controller.addDocument(std::make_unique<TextDocument>()));
    document->setFileURL(folder / "a.md");
    // The document already has a path, so the save goes ahead without a panel and the injected
    // error reaches the alert, where it is worded around the file name and not the whole path.
    document->setWriteSafelyFailureForTesting(DocumentError::noPermission());
    document->runSaveFlow(Document::SaveOperation::save);
    ASSERT_EQ(scripted.alerts.size(), 1u);
    EXPECT_EQ(scripted.alerts[0].message, "The document \u201Ca.md\u201D could not be saved.");
    EXPECT_EQ(scripted.alerts[0].informativeText,
              "You don't have permission to save the document. Save the document in a folder you can write to.");
}

TEST_F(FrameworkTests, QuitReviewAsksAboutEachEditedDocumentInOrder) {
    DocumentController controller(scripted.interaction);
    // Left unedited so that the review has something to skip. It also takes the name "Untitled",
    // which is why the first question is about "Untitled 2".
    auto* clean = static_cast<TextDocument*>(controller.addDocument(std::make_unique<TextDocument>()));
    auto* first = static_cast<TextDocument*>(controller.addDocument(std::make_unique<TextDocument>()));
    auto* second = static_cast<TextDocument*>(controller.addDocument(std::make_unique<TextDocument>()));
    first->updateChangeCount(Document::ChangeType::done);
    second->updateChangeCount(Document::ChangeType::done);

    // Cancel on the first question keeps every document.
    scripted.alertAnswers = {2};
    // Optional, so that a callback that did not run differs from one that answered false.
    std::optional<bool> proceeds;
    controller.reviewUnsavedDocuments([&](bool proceed) { proceeds = proceed; });
    EXPECT_EQ(proceeds, false);
    EXPECT_EQ(controller.documents().size(), 3u);
    ASSERT_EQ(scripted.alerts.size(), 1u);
    EXPECT_EQ(scripted.alerts[0].message, "Do you want to save the changes made to \u201CUntitled 2\u201D?");
    EXPECT_EQ(scripted.alerts[0].title, "") << "the application's own title";

    // Don't Save closes that document; a failed save of the next stops the quit.
    scripted.alertAnswers = {1, 0};
    // The answers go in order: 1 closes the first document, then 0 saves the second, which has no
    // path and so takes this one from the panel. Its folder is missing, the save fails, and the
    // review stops with two of three documents left.
    scripted.savePaths = {folder / "no-such-folder/x.md"};
    proceeds.reset();
    controller.reviewUnsavedDocuments([&](bool proceed) { proceeds = proceed; });
    EXPECT_EQ(proceeds, false);
    EXPECT_TRUE(first->closed);
    EXPECT_FALSE(second->closed);
    EXPECT_EQ(controller.documents(), (std::vector<Document*>{clean, second}));

    // Saving the last lets the quit go on; then everything closes. A review
    // for another purpose titles its alerts.
    scripted.alertAnswers = {0};
    scripted.savePaths = {folder / "second.md"};
    proceeds.reset();
    controller.reviewUnsavedDocuments([&](bool proceed) { proceeds = proceed; }, "Restart Velto");
    EXPECT_EQ(proceeds, true);
    EXPECT_EQ(scripted.alerts.back().title, "Restart Velto");
    EXPECT_EQ(testing::readFile(folder / "second.md"), "");
    controller.closeAllDocuments();
    EXPECT_TRUE(controller.documents().empty());
}

TEST_F(FrameworkTests, ClosingAnEditedDocumentsWindowAsksFirst) {
    DocumentController controller(scripted.interaction);
    auto* document = static_cast<TextDocument*>(controller.addDocument(std::make_unique<TextDocument>()));
    // The window is moved into its controller, so the pointer used from here on is fetched back
    // from the document.
    document->addWindowController(std::make_unique<WindowController>(std::make_unique<QMainWindow>()));
    QMainWindow* window = document->firstWindow();
    window->show();

    document->updateChangeCount(Document::ChangeType::done);
    struct Row {
        int answer; // Save, Don't Save, Cancel
        std::optional<std::string> savePath;
        bool closes;
    };
    // Cancel, then Save with the panel cancelled: the window stays.
    for (const Row& row : {Row{2, std::nullopt, false}, Row{0, std::nullopt, false}}) {
        // Assigning replaces whatever the earlier row left over: its Cancel answer ends the matter
        // before the queued panel answer is used.
        scripted.alertAnswers = {row.answer};
        scripted.savePaths = {row.savePath};
        window->close();
        EXPECT_FALSE(document->closed);
        EXPECT_TRUE(window->isVisible());
    }
    ASSERT_EQ(scripted.alerts.size(), 2u);
    EXPECT_EQ(scripted.alerts[0].buttons, (std::vector<std::string>{"Save", "Don't Save", "Cancel"}));
    // Save to a chosen path closes after the save.
    scripted.alertAnswers = {0};
    scripted.savePaths = {folder / "kept.md"};
    window->close();
    EXPECT_TRUE(document->closed);
    EXPECT_EQ(testing::readFile(folder / "kept.md"), "");
    EXPECT_TRUE(controller.documents().empty());
}

// A focusable widget that answers one action.
template <typename Base>
class Answering : public Base, public ActionResponder {
public:
    // A plain QWidget accepts no focus from Tab or clicks by default, so the policy is raised
    // here. The this-> is needed because Base is a template parameter and its members are not
    // found otherwise.
    explicit Answering(std::string action) : action_(std::move(action)) { this->setFocusPolicy(Qt::StrongFocus); }
    int performed = 0;
    bool valid = true;
    bool respondsToAction(std::string_view action) const override { return action == action_; }
    bool validateAction(QAction&) override { return valid; }
    void performAction(std::string_view, QAction&) override { ++performed; }

private:
    std::string action_;
};

using AnsweringEdit = Answering<QLineEdit>;
// Lets the keys it does not know pass, as the canvas does.
using AnsweringView = Answering<QWidget>;

class ApplicationResponder : public ActionResponder {
public:
    int performed = 0;
    bool respondsToAction(std::string_view action) const override { return action == "toggleZenMode:" || action == "newDocument:"; }
    void performAction(std::string_view, QAction&) override { ++performed; }
};

TEST_F(FrameworkTests, TheDispatcherPicksTheFirstAnsweringResponder) {
    auto window = std::make_unique<QMainWindow>();
    auto* content = new QWidget;
    // Despite its name this widget does not contain inner: both sit side by side in one layout,
    // which is what the toggleZenMode: row relies on.
    auto* outer = new AnsweringEdit("toggleZenMode:");
    auto* inner = new AnsweringEdit("copy:");
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(outer);
    layout->addWidget(inner);
    window->setCentralWidget(content);
    TextDocument document;
    document.setInteraction(scripted.interaction);
    document.addWindowController(std::make_unique<WindowController>(std::move(window)));
    QMainWindow* shown = document.firstWindow();
    shown->show();
    // QApplication reports a focus widget only in the active window, so activation is forced and
    // then asserted.
    QApplication::setActiveWindow(shown);
    inner->setFocus();
    ASSERT_EQ(QApplication::activeWindow(), shown);

    ApplicationResponder application;
    ActionDispatcher dispatcher;
    dispatcher.setApplicationResponder(&application);

    struct Row {
        std::string action;
        ActionResponder* expected;
    };
    const std::vector<Row> rows = {
        {"copy:", inner},                 // the focus widget
        {"saveDocument:", &document},     // the document
        {"toggleZenMode:", &application}, // a sibling of the focus widget is not in the chain
        {"unknown:", nullptr},
    };
    for (const Row& row : rows) {
        // A fresh action for each row, so that the enabled state read below comes from this
        // validation. A new QAction starts enabled, so for "unknown:" validate() has to turn it
        // off.
        QAction action;
        ActionDispatcher::setActionName(action, row.action);
        EXPECT_EQ(dispatcher.responderFor(action), row.expected) << row.action;
        EXPECT_EQ(dispatcher.validate(action), row.expected != nullptr) << row.action;
        EXPECT_EQ(action.isEnabled(), row.expected != nullptr) << row.action;
    }

    // An invalid action does not run; a target overrides the chain.
    QAction copy;
    ActionDispatcher::setActionName(copy, "copy:");
    inner->valid = false;
    // Refusal happens before the responder is called, so after both calls performed is 1, not 2.
    EXPECT_FALSE(dispatcher.perform(copy));
    inner->valid = true;
    EXPECT_TRUE(dispatcher.perform(copy));
    EXPECT_EQ(inner->performed, 1);
    QAction targeted;
    ActionDispatcher::setActionName(targeted, "toggleZenMode:");
    // The rows above give this action to the application; with the target set it goes to outer,
    // though outer is outside the focus chain, and the application's count stays 0.
    ActionDispatcher::setTarget(targeted, outer);
    dispatcher.install(targeted);
    targeted.trigger();
    EXPECT_EQ(outer->performed, 1);
    EXPECT_EQ(application.performed, 0);
}

// An Edit menu whose Copy item (Ctrl+C) goes through a dispatcher, and the
// document windows that share it.
struct SharedEditMenu {
    // Declared before the menu, and so destroyed after it and its action, both of which are
    // installed on the dispatcher. copy is initialised from edit, so that order matters too.
    ActionDispatcher dispatcher;
    QMenu edit{"Edit"};
    QAction* copy = edit.addAction("Copy");

    SharedEditMenu() {
        ActionDispatcher::setActionName(*copy, "copy:");
        copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
        dispatcher.install(*copy);
        dispatcher.installMenu(edit);
    }

    // Fills the window with a view that answers Copy, under a bar with the menu.
    AnsweringView* furnish(QMainWindow& window) {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        auto* view = new AnsweringView("copy:");
        layout->addWidget(view);
        window.setCentralWidget(content);
        // A menu bar does not take ownership of a menu added this way, so the same menu, and with
        // it one Copy action, can hang in several windows.
        window.menuBar()->addMenu(&edit);
        return view;
    }
};

// A shortcut answers as its menu item would at the moment the key is
// pressed, whatever an earlier menu showing, an earlier press or another
// window made of the shared action.
TEST_F(FrameworkTests, AShortcutIsValidatedWhenItsKeyIsPressed) {
    SharedEditMenu menu;
    struct Window {
        QMainWindow window;
        AnsweringView* view = nullptr;
    };
    std::array<Window, 2> windows;
    for (Window& each : windows) each.view = menu.furnish(each.window);
    const auto activate = [](Window& each) {
        each.window.show();
        QApplication::setActiveWindow(&each.window);
        each.view->setFocus();
        ASSERT_EQ(QApplication::activeWindow(), &each.window);
    };

    struct Row {
        std::string name;
        // Leaves the shared Copy action validated while the view could not copy.
        std::function<void(Window&)> staleAnswer;
        bool otherWindow;
    };
    // Each row ends with Copy judged while the view refuses. Qt does not fire the shortcut of a
    // disabled action, so an answer kept from that moment would swallow the key press checked
    // below.
    const std::vector<Row> rows = {
        {"the menu opened", [&](Window&) { emit menu.edit.aboutToShow(); }, false},
        {"a press when nothing could run",
         [&](Window& each) { QTest::keyClick(each.view, Qt::Key_C, Qt::ControlModifier); }, false},
        {"the menu opened in another window", [&](Window&) { emit menu.edit.aboutToShow(); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Window& first = windows[0];
        Window& pressed = row.otherWindow ? windows[1] : windows[0];
        activate(first);
        first.view->valid = false;
        row.staleAnswer(first);
        first.view->valid = true;
        // The windows are shared by the rows, so presses counted earlier are cleared. In the last
        // row the second window's view was willing throughout; what is stale is the action it
        // shares with the first.
        pressed.view->performed = 0;
        activate(pressed);
        QTest::keyClick(pressed.view, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(pressed.view->performed, 1);
    }
}

// Closing a menu with Escape gives the keyboard back to the text, so the
// keys typed next (Shift+End, then Ctrl+C) reach it and its shortcuts.
TEST_F(FrameworkTests, EscapeFromAMenuGivesTheKeyboardBackToTheText) {
    SharedEditMenu menu;
    QMainWindow window;
    AnsweringView* view = menu.furnish(window);
    window.show();
    QApplication::setActiveWindow(&window);
    view->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), view);

    // Opened from the keyboard: the bar takes the focus and opens the menu.
    window.menuBar()->setActiveAction(menu.edit.menuAction());
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    // Up to 100 turns of about 20 ms at most, so a focus that does not return fails the test after
    // roughly two seconds instead of hanging. The window's own focusWidget() is asked because it
    // is kept even while the window is not active.
    for (int turn = 0; turn < 100 && window.focusWidget() != view; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(window.focusWidget(), view);
    // The offscreen platform does not hand the activation back from a popup.
    QApplication::setActiveWindow(&window);
    // The key goes to whichever widget has the focus, not to view by name, so the count shows that
    // typing really reaches it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(view->performed, 1);
}

// Escape on an alert answers as closing it does: with its cancel button when
// it names one, else with its last button that can be chosen; an alert of one
// button closes with it too. Return takes the default button. A disabled
// button shows but cannot be chosen.
TEST_F(FrameworkTests, EscapeOnAnAlertAnswersWithItsCancelButtonAndReturnWithItsDefault) {
    QMainWindow window;
    window.show();
    // The real alerts are used here, not the scripted ones, since key handling is what is tested.
    const auto interaction = DocumentInteraction::standard();
    const struct {
        std::vector<std::string> buttons;
        std::set<std::size_t> disabled;
        std::size_t defaultButton;
        std::optional<std::size_t> cancel;
        // The index expected for the Escape key. Three buttons with no cancel button named give 2,
        // the last; where cancel is 0, Escape gives 0 although later buttons exist, disabled or
        // not.
        int escape;
    } rows[] = {
        {{"Save As…", "Cancel"}, {}, 0, std::nullopt, 1},
        {{"Keep", "Reload", "Not Now"}, {}, 0, std::nullopt, 2},
        {{"OK"}, {}, 0, std::nullopt, 0},
        {{"Keep Editing", "Reload from Disk", "Save As…", "Replace Disk Version…"}, {3}, 0, 0, 0},
        {{"Keep Editing", "Reload from Disk", "Save As…", "Replace Disk Version…"}, {}, 0, 0, 0},
        {{"Replace Disk Version", "Cancel"}, {}, 1, 1, 1},
        {{"Save", "Don't Save", "Cancel"}, {}, 0, 2, 2},
    };
    for (const auto& row : rows) {
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
            DocumentAlert alert;
            alert.window = &window;
            alert.message = "A question";
            alert.buttons = row.buttons;
            alert.disabledButtons = row.disabled;
            alert.defaultButton = row.defaultButton;
            alert.cancelButton = row.cancel;
            std::optional<int> answer;
            interaction->presentAlert(alert, [&answer](int index) { answer = index; });
            QWidget* box = nullptr;
            for (int turn = 0; turn < 100 && !box; ++turn) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                box = QApplication::activeModalWidget();
            }
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
                const auto title = std::ranges::find(row.buttons, button->text().toStdString());
                // Buttons are matched by their text, and one that is not in the row is passed
                // over. The position in the row is the index that disabled refers to, so 3 means
                // "Replace Disk Version…".
                if (title == row.buttons.end()) continue;
                const auto index = static_cast<std::size_t>(title - row.buttons.begin());
                EXPECT_EQ(button->isEnabled(), !row.disabled.contains(index)) << *title;
            }
            QTest::keyClick(box, key);
            for (int turn = 0; turn < 100 && !answer; ++turn) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            // Return is expected to give the default. For "Replace Disk Version" and "Cancel" both
            // keys give 1, as the default and the cancel button are the same.
            EXPECT_EQ(answer, key == Qt::Key_Escape ? row.escape : static_cast<int>(row.defaultButton))
                << row.buttons.front() << (key == Qt::Key_Escape ? " escape" : " return");
        }
    }
}

} // namespace
} // namespace velto
