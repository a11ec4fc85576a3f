/*
 * Drives the application delegate through launch, command-line delivery, resigning, termination
 * and menu actions, and judges it by recorded alerts, an ordered log and the document controller's
 * list. The Delegate fixture supplies the services and the alert presenter, so a test delivers
 * arguments or calls a lifecycle method and then reads what was recorded. The fixtures share the
 * one QApplication of the process, so tests that set the active window or environment variables
 * clear or restore them after use. The last test needs no fixture: it calls the desktop
 * integration repair with callbacks of its own.
 */
#include "app/VeltoMacAppDelegate.hpp"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QToolBar>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "app/VeltoAboutPanel.hpp"
#include "app/VeltoCustomerThemes.hpp"
#include "app/VeltoDesktopIntegrationRepair.hpp"
#include "app/tests/AppTestSupport.hpp"
#include "desktop/document/VeltoMacDocument.hpp"
#include "desktop/shell/VeltoMenuItems.hpp"
#include "desktop/window/VeltoMacDocumentWindow.hpp"
#include "platform/files/Folders.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

namespace Protocol = VeltoCommandLineProtocol;

// A delegate whose alerts are recorded instead of shown and whose
// neighbours write what they are asked into one log.
struct Delegate {
    // Widgets need a QApplication before they are constructed, and members are initialised in
    // declaration order, so this stays ahead of the delegate.
    QApplication& app = testing::application();
    // Both vectors come before interaction and delegate, whose callbacks append to them; members
    // are destroyed in reverse order, so the vectors outlive those callbacks.
    std::vector<std::string> alerts;
    std::vector<std::string> log;
    std::shared_ptr<DocumentInteraction> interaction = [this] {
        auto interaction = std::make_shared<DocumentInteraction>();
        // Only the message is kept, and the function passed with the alert is not called, so an
        // alert stays unanswered in these tests.
        interaction->presentAlert = [this](const DocumentAlert& alert, std::function<void(int)>) {
            alerts.push_back(alert.message);
        };
        return interaction;
    }();
    // services() runs while the fixture is still being constructed; its lambdas write only to log,
    // which is already initialised at this point.
    VeltoMacAppDelegate delegate{services(), interaction};

    // Closes the documents while the delegate and the recording members still exist, since member
    // destruction starts only after this body.
    ~Delegate() { delegate.documentController().closeAllDocuments(); }

    // Every entry except connectUpdates, which is left empty, adds one line to the log. The
    // journal entries add the document's display name, so a single comparison of the log checks
    // both the order of calls and the document each was made for.
    VeltoAppDelegateServices services() {
        const auto named = [this](VeltoMacDocument& document) { return document.displayName(); };
        return {
            .flushJournal = [this, named](VeltoMacDocument& document) { log.push_back("flush " + named(document)); },
            .requestJournalFlush = [this, named](VeltoMacDocument& document) { log.push_back("request " + named(document)); },
            .publishAppearanceSelection = [this] { log.push_back("publish"); },
            .repairDesktopIntegration = [this] { log.push_back("repair"); },
            .connectUpdates = {},
            .startUpdates = [this] { log.push_back("start updates"); },
            .updatesWillTerminate = [this] { log.push_back("updates told"); },
        };
    }

    // Paths in the controller's own order. A document without a file URL reads as "untitled", so
    // an untitled document followed by an opened file gives {"untitled", path}.
    std::vector<std::string> documentPaths() {
        std::vector<std::string> paths;
        for (Document* document : delegate.documentController().documents())
            paths.push_back(document->fileURL().value_or("untitled"));
        return paths;
    }
};

// Encodes a path with the state its sender found it in. The delegate compares that state with the
// disk on delivery, so the same path can be accepted as existing and refused as missing.
std::string request(const std::string& path, Protocol::TargetState state) {
    return *Protocol::requestURL({path, state});
}

// Having nothing to open, an ignored URL and a file that fails to open all end with one untitled
// document; a malformed request ends with its alert and no document.
TEST(VeltoMacAppDelegate, AnUntitledDocumentOpensOnlyWhenALaunchHasNothingToOpen) {
    testing::TestFolder folder;
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::size_t documents;
        std::vector<std::string> alerts;
    } rows[] = {
        {"no arguments", {}, 1, {}},
        {"only an https URL", {"https://example.com/notes.md"}, 1, {}},
        {"a refused file", {"missing/notes.md"}, 1, {"The document \u201Cnotes.md\u201D could not be opened."}},
        {"a refused request", {"velto://command-line/open?schema=2"}, 0,
         {"Velto received a malformed command-line request"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Delegate fixture;
        // Relative arguments resolve against the new temporary folder, which has no
        // missing/notes.md, so that row fails to open and names the file in its alert.
        fixture.delegate.deliverArguments(row.arguments, folder.path());
        EXPECT_EQ(fixture.delegate.documentController().documents().size(), row.documents);
        // A wrong count ends the test here, so alerts[0] below is never read from an empty vector.
        ASSERT_EQ(fixture.alerts.size(), row.alerts.size());
        if (!row.alerts.empty()) {
            // Compares only as many characters as the row gives; text after the expected start is
            // not fixed by this test.
            EXPECT_EQ(fixture.alerts[0].substr(0, row.alerts[0].size()), row.alerts[0]);
        }
    }
}

// Requests are checked against the disk, against the documents already open and against each
// other. The steps build on one fixture: the two documents opened first are the baseline for the
// later counts.
TEST(VeltoMacAppDelegate, CommandLineRequestsOpenEachFileOnce) {
    testing::TestFolder folder;
    const std::string notes = folder / "notes.md";
    const std::string fresh = folder / "fresh.md";
    std::ofstream(notes) << "# Notes\n";
    Delegate fixture;
    const std::string existing = request(notes, Protocol::TargetState::existing);

    // Two requests for one file open one document; a missing file becomes a
    // document bound to its path, written only when saved.
    fixture.delegate.deliverArguments({existing, request(fresh, Protocol::TargetState::missing), existing}, "/");
    // Documents follow the first appearance of each path: notes, fresh, notes gives notes and then
    // fresh.
    EXPECT_EQ(fixture.documentPaths(), (std::vector<std::string>{notes, fresh}));
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_TRUE(fixture.alerts.empty());

    // An open file comes forward instead of opening again, raised with the
    // activation token its sender brought (read from the environment by
    // the Wayland plugin when the window asks to be activated).
    ::unsetenv("XDG_ACTIVATION_TOKEN");
    // The variable was unset just before, so "token-7" can only come from this call; it is unset
    // again afterwards so that the token does not reach later activations.
    fixture.delegate.deliverArguments({existing}, "/", "token-7");
    EXPECT_EQ(fixture.delegate.documentController().documents().size(), 2u);
    EXPECT_STREQ(std::getenv("XDG_ACTIVATION_TOKEN"), "token-7");
    ::unsetenv("XDG_ACTIVATION_TOKEN");

    // A file that appeared since the request refuses the whole batch.
    const std::string other = folder / "other.md";
    const std::string late = folder / "late.md";
    std::ofstream(late) << "x";
    // other.md alone would be acceptable, since it really is missing, but late.md exists by now.
    // The count below stays at 2 instead of rising to 3, so the acceptable half of the batch is
    // not opened either.
    fixture.delegate.deliverArguments(
        {request(other, Protocol::TargetState::missing), request(late, Protocol::TargetState::missing)}, "/");
    // No alert had been recorded before this delivery, so comparing the whole vector also shows
    // that the batch causes one alert, not one per request.
    EXPECT_EQ(fixture.alerts, std::vector<std::string>{"path changed while Velto was opening it: " + late});
    EXPECT_EQ(fixture.delegate.documentController().documents().size(), 2u);
}

// When a plain file argument comes along with a request, only the file opens. The request is
// dropped without an alert, and wanted.md does not even appear as an unsaved document.
TEST(VeltoMacAppDelegate, AMixedBatchOpensOnlyItsFiles) {
    testing::TestFolder folder;
    const std::string notes = folder / "notes.md";
    std::ofstream(notes) << "# Notes\n";
    Delegate fixture;
    fixture.delegate.deliverArguments(
        {request(folder / "wanted.md", Protocol::TargetState::missing), "file://" + notes}, "/");
    EXPECT_EQ(fixture.documentPaths(), std::vector<std::string>{notes});
    EXPECT_TRUE(fixture.alerts.empty());
}

TEST(VeltoMacAppDelegate, LaunchResignAndTerminateRunInTheirOrder) {
    Delegate fixture;
    // Launching by itself opens no document, not even an untitled one; the empty log after the
    // first resign below depends on that.
    fixture.delegate.applicationDidFinishLaunching();
    EXPECT_EQ(fixture.log, (std::vector<std::string>{"publish", "repair", "start updates"}));

    // Nothing open: nothing to flush.
    fixture.log.clear();
    fixture.delegate.applicationWillResignActive();
    EXPECT_TRUE(fixture.log.empty());

    // Documents of another class are skipped.
    ASSERT_TRUE(fixture.delegate.openUntitledDocument());
    // This document sits at index 1 between two VeltoMacDocuments, which is why the names are read
    // from indices 0 and 2.
    fixture.delegate.documentController().addDocument(std::make_unique<Document>());
    ASSERT_TRUE(fixture.delegate.openUntitledDocument());
    const auto documents = fixture.delegate.documentController().documents();
    const std::string first = documents[0]->displayName();
    const std::string second = documents[2]->displayName();
    // Two untitled documents need different names, or the log could not show which one was asked
    // first.
    ASSERT_NE(first, second);
    // Resigning only requests a flush for each document, whereas terminating performs it; the log
    // words "request" and "flush" keep the two apart.
    fixture.delegate.applicationWillResignActive();
    EXPECT_EQ(fixture.log, (std::vector<std::string>{"request " + first, "request " + second}));

    // Every journal is durable before the update coordinator is told, once.
    fixture.log.clear();
    fixture.delegate.applicationWillTerminate();
    // The second call must leave no trace: neither another round of flushes nor a second "updates
    // told".
    fixture.delegate.applicationWillTerminate();
    EXPECT_EQ(fixture.log, (std::vector<std::string>{"flush " + first, "flush " + second, "updates told"}));
}

// prepareCustomerThemes has to turn a false answer, an exception and any other thrown value into
// false, so that the launch steps after it run as they do with working themes.
TEST(VeltoMacAppDelegate, AFailingCustomerThemeCoordinatorDoesNotStopTheLaunch) {
    testing::TestFolder folder;
    const struct {
        const char* name;
        std::function<bool()> start;
    } rows[] = {
        {"the coordinator of this build, whose library folder is a regular file",
         [&] {
             // The row changes the environment of the whole process, so the old value is kept;
             // nullopt means the variable was unset and has to be removed again. That can happen
             // when this test runs alone, because no fixture has prepared the application yet.
             const std::optional<std::string> data = Folders::processEnvironment("XDG_DATA_HOME");
             std::filesystem::create_directories(folder.path() + "/data/Velto");
             // A regular file where a folder is needed blocks the folder under any user account,
             // which a permission change would not do for root.
             std::ofstream(folder.path() + "/data/Velto/Themes") << "not a folder";
             ::setenv("XDG_DATA_HOME", (folder.path() + "/data").c_str(), 1);
             // Held in a variable so that the environment is restored before the answer is
             // returned.
             const bool started = startCustomerThemeCoordinator();
             data ? ::setenv("XDG_DATA_HOME", data->c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
             return started;
         }},
        {"answers false", [] { return false; }},
        {"throws an exception", []() -> bool { throw std::runtime_error("no theme folder"); }},
        {"throws something else", []() -> bool { throw 7; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // An exception that escaped would end this test instead of giving false. The thrown 7 is
        // not a std::exception, so catching that type alone would not be enough.
        EXPECT_FALSE(prepareCustomerThemes(row.start));
        // What the entry does next still happens.
        Delegate fixture;
        fixture.delegate.applicationDidFinishLaunching();
        fixture.delegate.deliverArguments({}, folder.path());
        EXPECT_EQ(fixture.log, (std::vector<std::string>{"publish", "repair", "start updates"}));
        EXPECT_EQ(fixture.documentPaths(), (std::vector<std::string>{"untitled"}));
    }
    // Without a success case, a function that answered false to everything would pass the rows
    // above.
    EXPECT_TRUE(prepareCustomerThemes([] { return true; }));
}

// Checks two links between a document window and the main menu: a toolbar item whose action the
// window cannot answer, and a menu item whose check mark follows a change made in the document.
TEST(VeltoMacAppDelegate, DocumentToolbarsAndChromeChangesMeetTheMainMenu) {
    testing::TestFolder folder;
    const std::string notes = folder / "notes.md";
    std::ofstream(notes) << "# Notes\n";
    Delegate fixture;
    // Takes the place of the file dialog, so triggering Open yields notes.md without anyone
    // choosing it.
    fixture.interaction->chooseFilesToOpen = [&](const std::string&) { return std::vector<std::string>{notes}; };
    ASSERT_TRUE(fixture.delegate.openUntitledDocument());
    auto* document = dynamic_cast<VeltoMacDocument*>(fixture.delegate.documentController().documents().front());
    ASSERT_NE(document, nullptr);
    QMainWindow* window = document->firstWindow();
    ASSERT_NE(window, nullptr);
    // Nobody focuses windows on the offscreen platform, so the test names the active one before an
    // action is triggered.
    QApplication::setActiveWindow(window);

    // "Open" is the application's to answer, so only the menu's dispatcher
    // reaches it from the toolbar.
    QToolBar* toolbar = document->toolbarController().toolbar();
    ASSERT_NE(toolbar, nullptr);
    const QList<QAction*> items = toolbar->actions();
    // Matches the object name, not the text or position, so translating or reordering the toolbar
    // does not affect the search.
    const auto open = std::ranges::find(items, QStringLiteral("VeltoOpen"), &QAction::objectName);
    ASSERT_NE(open, items.end());
    (*open)->trigger();
    // The untouched untitled document stays open, and the chosen file is added after it.
    EXPECT_EQ(fixture.documentPaths(), (std::vector<std::string>{"untitled", notes}));

    // Entering zen mode checks the menu's item without the menu being shown.
    QApplication::setActiveWindow(window);
    // The first window was made active again because opening notes.md may have put another one in
    // front, and zen mode is toggled on the first document below.
    QAction* zen = menuItem("toggleZenMode:", &fixture.delegate.mainMenu().root());
    ASSERT_NE(zen, nullptr);
    ASSERT_TRUE(zen->isCheckable());
    EXPECT_FALSE(zen->isChecked());
    document->toggleZenMode();
    EXPECT_TRUE(zen->isChecked());
    EXPECT_TRUE(zen->isEnabled());
    document->toggleZenMode();
    EXPECT_FALSE(zen->isChecked());
    // Leaves no active window behind for tests that run later in the same process.
    QApplication::setActiveWindow(nullptr);
}

// A new window opens below and to the right of the one in front, never
// exactly on top of it.
TEST(VeltoMacAppDelegate, NewWindowsCascadeFromTheWindowInFront) {
    Delegate fixture;
    std::vector<QMainWindow*> windows;
    for (int opened = 0; opened < 3; ++opened) {
        ASSERT_TRUE(fixture.delegate.openUntitledDocument());
        QMainWindow* window = fixture.delegate.documentController().documents().back()->firstWindow();
        ASSERT_NE(window, nullptr);
        window->show();
        // The position of the next window is derived from the one in front, so each window is
        // shown and made active before another is opened.
        QApplication::setActiveWindow(window);
        windows.push_back(window);
    }
    // Showing may move a window by its frame's few pixels.
    const auto step = [](const QMainWindow& from, const QMainWindow& to) {
        return to.geometry().topLeft() - from.geometry().topLeft();
    };
    // Neighbours are compared, so each pair should differ by one documentCascadeOffset in both
    // directions; the third window thus lies about two offsets from the first.
    for (std::size_t index = 1; index < windows.size(); ++index) {
        const QPoint moved = step(*windows[index - 1], *windows[index]);
        EXPECT_NEAR(moved.x(), documentCascadeOffset, 4) << index;
        EXPECT_NEAR(moved.y(), documentCascadeOffset, 4) << index;
    }
    // Cascading moves a window but must not shrink or grow it.
    EXPECT_EQ(windows[2]->size(), windows[0]->size());
    QApplication::setActiveWindow(nullptr);
}

// About shows the program's name, version and what it is, in a window
// sized to that content; asking again brings the same window forward.
TEST(VeltoMacAppDelegate, AboutShowsNameVersionAndSummary) {
    Delegate fixture;
    // Set before the panel is requested, because the expected title and labels are written out
    // from these two values.
    QApplication::setApplicationName("Velto");
    QApplication::setApplicationVersion("1.2.3");
    // Carries the action name as a menu item would, while the delegate is called directly, without
    // the menu or its dispatcher.
    QAction item;
    ActionDispatcher::setActionName(item, "orderFrontStandardAboutPanel:");
    ASSERT_TRUE(fixture.delegate.respondsToAction("orderFrontStandardAboutPanel:"));
    fixture.delegate.performAction("orderFrontStandardAboutPanel:", item);
    QDialog* panel = nullptr;
    // The action returns no panel, so it is looked up by object name among the top-level widgets;
    // hidden ones do not count.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "VeltoAboutPanel" && widget->isVisible()) panel = qobject_cast<QDialog*>(widget);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), "About Velto");
    const struct {
        const char* name;
        QString text;
    } labels[] = {
        {"VeltoAboutName", "Velto"},
        {"VeltoAboutVersion", "Version 1.2.3"},
        {"VeltoAboutSummary", QString::fromUtf8(VeltoAboutPanel::summary)},
    };
    for (const auto& label : labels) {
        SCOPED_TRACE(label.name);
        auto* shown = panel->findChild<QLabel*>(label.name);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(), label.text);
        // Not clipped: the label has the room its text needs.
        EXPECT_GE(shown->width(), std::min(shown->sizeHint().width(), shown->maximumWidth()));
        // A label that wraps grows taller as it gets narrower, so its height is judged at its
        // actual width; other labels use their size hint.
        EXPECT_GE(shown->height(), shown->hasHeightForWidth() ? shown->heightForWidth(shown->width())
                                                              : shown->sizeHint().height());
    }
    // Equal sizes mean that the window neither cuts its content nor leaves slack around it; the
    // width check after it rules out a panel collapsed to a sliver.
    EXPECT_EQ(panel->size(), panel->sizeHint());
    EXPECT_GT(panel->width(), 300);
    fixture.delegate.performAction("orderFrontStandardAboutPanel:", item);
    int shown = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "VeltoAboutPanel" && widget->isVisible()) ++shown;
    EXPECT_EQ(shown, 1);
    panel->close();
}

// The repair callback runs only for the application's own identifier, and its outcome decides the
// line: false means nothing needed doing and writes nothing, true reports a repair, and an error
// reports its text or a general sentence when it has none.
TEST(DesktopIntegrationRepair, OnlyTheApplicationRepairsAndReportsOneLine) {
    using Outcome = VeltoRegistrationOutcome;
    const struct {
        const char* name;
        std::optional<std::string> identifier;
        // The rows that must not repair hold true, so a repair run by mistake would show up twice:
        // in the count and as a written line.
        Outcome outcome;
        const char* line;
    } rows[] = {
        {"another identifier", "com.tessarwick.velto.dev", true, ""},
        {"no identifier", std::nullopt, true, ""},
        {"in order", "com.tessarwick.velto", false, ""},
        {"repaired", "com.tessarwick.velto", true, "Velto repaired desktop integration.\n"},
        {"failed", "com.tessarwick.velto", std::unexpected(std::optional<std::string>("No disk.")),
         "Velto desktop integration: No disk.\n"},
        {"failed without a description", "com.tessarwick.velto", std::unexpected(std::optional<std::string>()),
         "Velto desktop integration: Velto could not register desktop integration.\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int repairs = 0;
        std::string written;
        repairDesktopIntegration(
            row.identifier, "/usr",
            [&](const std::string& prefix) {
                ++repairs;
                EXPECT_EQ(prefix, "/usr");
                return row.outcome;
            },
            [&](const std::string& line) { written += line; });
        // An empty optional compares unequal to any string, so the row without an identifier
        // expects 0 repairs.
        EXPECT_EQ(repairs, row.identifier == "com.tessarwick.velto" ? 1 : 0);
        EXPECT_EQ(written, row.line);
    }
}

} // namespace
} // namespace velto
