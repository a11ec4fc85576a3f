/*
 * Compares the main menu with literal tables and tries its behaviour through the action
 * dispatcher. The Menu fixture builds the menu with callbacks that count their calls, and
 * expectRows walks one menu beside a table of Rows, position by position. Tests of changing
 * content set a field of the fixture and emit aboutToShow, because the outline, the window list
 * and the availability of an item are brought up to date when their menu shows. The closing tests
 * cover the helpers that search a menu tree for an item and derive a tooltip from its shortcut.
 */
#include "app/VeltoMacMainMenu.hpp"

#include <QApplication>
#include <QMainWindow>
#include <QVariant>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/tests/AppTestSupport.hpp"
#include "desktop/shell/VeltoMenuItems.hpp"

namespace velto {
namespace {

using App = VeltoAppCommand;

using testing::application;

// One expected item: a separator when `title` is "—". `enabled` is the
// state with no window open and no application responder: only targeted
// items that have a target to reach.
struct Row {
    // An item that opens a submenu is given by its title alone, because expectRows compares
    // nothing else of it; its contents get a table of their own.
    const char* title;
    // The empty defaults for action and shortcut are expectations too: an item that has one its
    // row does not mention fails.
    const char* action = "";
    const char* shortcut = "";
    // command and data are alternatives for the item's single data value, and command is looked at
    // first. With neither set, the item must carry no data at all.
    std::optional<App> command = std::nullopt;
    const char* data = nullptr;
    bool enabled = false;
};

// expectRows recognises a separator by this exact title, so no ordinary item can be expected under
// it.
const Row separator{"—"};

// The dispatcher is declared before the menu because the menu is constructed with it, and it is
// therefore destroyed after the menu. The counters come earlier still, since the menu's callbacks
// refer to them.
struct Menu {
    QApplication& app = application();
    int newDocuments = 0;
    int settingsShown = 0;
    int feedbackShown = 0;
    int commandLineToolShown = 0;
    int updateChecks = 0;
    // Read through a callback, so a test can change it after the menu has been built; the same
    // holds for windows.
    bool commandLineToolInstalled = true;
    // Not owned: a test lists windows that live on its own stack.
    std::vector<QMainWindow*> windows;
    ActionDispatcher dispatcher;
    VeltoMacMainMenu menu{dispatcher,
                          {.showSettings = [this] { ++settingsShown; },
                           .showFeedback = [this] { ++feedbackShown; },
                           .newDocument = [this] { ++newDocuments; },
                           .showCommandLineTool = [this] { ++commandLineToolShown; },
                           .commandLineToolAvailable = [this] { return commandLineToolInstalled; },
                           .documentWindows = [this] { return windows; },
                           .checkForUpdates = [this] { ++updateChecks; }}};

    // Finds a top-level menu by its exact title. A misspelt title gives null, which expectRows
    // reports as a failure.
    QMenu* top(const char* title) const {
        for (QMenu* menu : menu.menus())
            if (menu->title() == title) return menu;
        return nullptr;
    }
};

// Searches only the menu's own items, not deeper levels, and passes over a plain item with the
// same title. The menu itself must not be null, though the result may be.
QMenu* submenu(const QMenu* menu, const char* title) {
    for (QAction* action : menu->actions())
        if (action->menu() && action->text() == title) return action->menu();
    return nullptr;
}

// Compares a menu with its table, both in order. A failed ASSERT in here leaves only this helper,
// so the calling test goes on to its next menu.
void expectRows(Menu& fixture, const QMenu* menu, const std::vector<Row>& rows) {
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    // The rows are indexed by the position of the action, so the counts must agree before the loop
    // starts.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(rows.size())) << menu->title().toStdString();
    for (qsizetype index = 0; index < actions.size(); ++index) {
        QAction& action = *actions[index];
        const Row& row = rows[static_cast<std::size_t>(index)];
        SCOPED_TRACE(menu->title().toStdString() + " / " + row.title);
        // A separator has nothing but its flag compared, since it shows no text and starts no
        // action.
        if (std::string(row.title) == "—") {
            EXPECT_TRUE(action.isSeparator());
            continue;
        }
        EXPECT_EQ(action.text().toStdString(), row.title);
        // The entry of a submenu only opens it, so action name, shortcut and data are not
        // compared.
        if (action.menu()) continue;
        EXPECT_EQ(ActionDispatcher::actionName(action), row.action);
        // Portable text does not depend on the platform or the language, so the tables can hold
        // fixed strings such as "Ctrl+Shift+S".
        EXPECT_EQ(action.shortcut().toString(QKeySequence::PortableText).toStdString(), row.shortcut);
        if (row.command) {
            EXPECT_EQ(action.data(), QVariant::fromValue(*row.command));
        } else if (row.data) {
            // The type is checked as well as the text, because toString() would also turn a number
            // into a matching string.
            EXPECT_EQ(action.data().typeId(), QMetaType::QString);
            EXPECT_EQ(action.data().toString().toStdString(), row.data);
        } else {
            EXPECT_FALSE(action.data().isValid());
        }
        // Asks the dispatcher directly instead of reading isEnabled(), so the expected state does
        // not depend on the menu having been shown.
        EXPECT_EQ(fixture.dispatcher.validate(action), row.enabled);
    }
}

// The order is part of the expectation, so a new top-level menu has to be added here at its place.
TEST(VeltoMacMainMenu, TopLevelMenusInOrder) {
    Menu fixture;
    std::vector<std::string> titles;
    for (QMenu* menu : fixture.menu.menus()) titles.push_back(menu->title().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Velto", "File", "Edit", "Paragraph", "Table", "Format", "Appearance",
                                                "View", "Window", "Help"}));
    // Qt destroys child widgets with their parent, so this also states that the root owns the
    // menus.
    for (QMenu* menu : fixture.menu.menus()) EXPECT_EQ(menu->parentWidget(), &fixture.menu.root());
}

// Rows that end in true have a callback in the fixture. Others, such as About, Open and Quit, wait
// for an application or window to answer, and this test has neither.
TEST(VeltoMacMainMenu, ApplicationFileAndHelpMenus) {
    Menu fixture;
    expectRows(fixture, fixture.top("Velto"),
               {{"About Velto", "orderFrontStandardAboutPanel:"},
                separator,
                {"Settings…", "showSettings:", "Ctrl+,", App::settings, nullptr, true},
                separator,
                {"Check for Updates…", "checkForUpdates:", "", std::nullopt, nullptr, true},
                separator,
                {"Quit Velto", "terminate:", "Ctrl+Q", App::quit}});
    // New is the only enabled item here because the fixture answers it itself; saving, printing
    // and closing need a window to act on.
    expectRows(fixture, fixture.top("File"),
               {{"New", "newDocument:", "Ctrl+N", App::newDocument, nullptr, true},
                {"Open…", "openDocument:", "Ctrl+O", App::openDocument},
                separator,
                {"Save", "saveDocument:", "Ctrl+S", App::save},
                {"Save As…", "saveDocumentAs:", "Ctrl+Shift+S", App::saveAs},
                {"Reload from Disk", "revertDocumentToSaved:"},
                {"Follow Live Edits", "toggleFollowLiveEdits:"},
                separator,
                {"Export as PDF…", "exportPDF:", "Ctrl+Shift+E", App::exportPDF},
                {"Save/Publish HTML…", "exportHTML:"},
                {"Share…", "shareDocument:"},
                separator,
                {"Page Setup…", "runPageLayout:", "Ctrl+Shift+P", App::pageSetup},
                {"Print…", "printDocument:", "Ctrl+P", App::printDocument},
                separator,
                {"Close", "performClose:", "Ctrl+W", App::closeWindow}});
    // The first item is enabled because commandLineToolInstalled starts as true; the state without
    // the helper has a test of its own.
    expectRows(fixture, fixture.top("Help"),
               {{"Command-Line Tool…", "showCommandLineTool:", "", std::nullopt, nullptr, true},
                separator,
                {"Send Feedback…", "showFeedback:", "Ctrl+Alt+Shift+F", App::sendFeedback, nullptr, true}});
}

// No item in this menu or its submenus has a callback in the fixture, so with no window open all
// of them are expected to be disabled.
TEST(VeltoMacMainMenu, EditMenuAndItsSubmenus) {
    Menu fixture;
    const QMenu* edit = fixture.top("Edit");
    // Find, Spelling and Grammar, and Substitutions appear as bare titles at their places; the
    // three tables below cover their contents.
    expectRows(fixture, edit,
               {{"Undo", "undo:", "Ctrl+Z", App::undo},
                {"Redo", "redo:", "Ctrl+Shift+Z", App::redo},
                separator,
                {"Cut", "cut:", "Ctrl+X", App::cut},
                {"Copy", "copy:", "Ctrl+C", App::copy},
                {"Paste", "paste:", "Ctrl+V", App::paste},
                {"Copy Source", "copySource:", "Ctrl+Shift+C", App::copySource},
                separator,
                {"Paste as Plain Text", "pasteAsPlainText:", "Ctrl+Shift+V", App::pasteAsPlainText},
                {"Paste as Literal Markdown Source", "pasteAsMarkdownSource:"},
                separator,
                {"Copy as Markdown", "copyAsMarkdown:"},
                {"Copy as Plain Text", "copyAsPlainText:"},
                {"Copy as Rich Text", "copyAsRichText:"},
                {"Copy as HTML Source", "copyAsHTMLSource:"},
                separator,
                {"Select All", "selectAll:", "Ctrl+A", App::selectAll},
                separator,
                {"Find"},
                {"Look Up", "lookUpSelection:"},
                separator,
                {"Spelling and Grammar"},
                {"Substitutions"}});
    // The ellipsis matters to the match: "Find" names the submenu and "Find…" the item inside it.
    expectRows(fixture, submenu(edit, "Find"),
               {{"Find…", "showFindBar:", "Ctrl+F", App::find},
                {"Find Next", "findNext:", "Ctrl+G", App::findNext},
                {"Find Previous", "findPrevious:", "Ctrl+Shift+G", App::findPrevious},
                {"Find All", "findAll:", "Ctrl+Alt+G", App::findAll},
                {"Find and Replace…", "showReplaceBar:", "Ctrl+Alt+F", App::findAndReplace}});
    // The two toggles at the end have neither a command nor a shortcut, so their rows also check
    // that they carry no data.
    expectRows(fixture, submenu(edit, "Spelling and Grammar"),
               {{"Show Spelling and Grammar", "showSpellingAndGrammar:", "Ctrl+Shift+;", App::showSpellingAndGrammar},
                {"Check Visible Prose Now", "checkSpellingAndGrammar:", "Ctrl+;", App::checkVisibleProse},
                separator,
                {"Check Spelling While Typing", "toggleContinuousSpellChecking:"},
                {"Check Grammar With Spelling", "toggleGrammarChecking:"}});
    expectRows(fixture, submenu(edit, "Substitutions"),
               {{"Show Substitutions", "showSubstitutions:"},
                separator,
                {"Correct Spelling Automatically", "toggleAutomaticSpellingCorrection:"},
                {"Smart Quotes", "toggleAutomaticQuoteSubstitution:"},
                {"Smart Dashes", "toggleAutomaticDashSubstitution:"},
                {"Text Replacement", "toggleAutomaticTextReplacement:"}});
}

// Almost every item here shares its action name with its neighbours and is told apart by a string
// in its data, so that string matters as much as the title.
TEST(VeltoMacMainMenu, ParagraphTableAndFormatMenus) {
    Menu fixture;
    // In the rows that use this name, {} leaves the command empty, which sends expectRows on to
    // compare the data string.
    constexpr const char* perform = "performEditorCommand:";
    expectRows(fixture, fixture.top("Paragraph"),
               {{"Heading 1", perform, "Ctrl+1", {}, "heading1"},
                {"Heading 2", perform, "Ctrl+2", {}, "heading2"},
                {"Heading 3", perform, "Ctrl+3", {}, "heading3"},
                {"Heading 4", perform, "Ctrl+4", {}, "heading4"},
                {"Heading 5", perform, "Ctrl+5", {}, "heading5"},
                {"Heading 6", perform, "Ctrl+6", {}, "heading6"},
                separator,
                {"Paragraph", perform, "", {}, "paragraph"},
                separator,
                {"Increase Heading Level", perform, "Ctrl+Alt+=", {}, "increaseHeadingLevel"},
                {"Decrease Heading Level", perform, "Ctrl+Alt+-", {}, "decreaseHeadingLevel"},
                separator,
                {"Table", perform, "", {}, "table"},
                {"Math Block", perform, "Ctrl+Alt+B", {}, "mathBlock"},
                {"Code Fence", perform, "", {}, "codeFence"},
                {"Callout", perform, "", {}, "callout"},
                separator,
                {"Quote", perform, "Ctrl+Alt+Q", {}, "quote"},
                separator,
                {"Ordered List", perform, "Ctrl+Alt+O", {}, "orderedList"},
                {"Unordered List", perform, "Ctrl+Alt+U", {}, "unorderedList"},
                {"Task List", perform, "Ctrl+Alt+X", {}, "taskList"},
                {"Toggle Task Status", perform, "", {}, "toggleTaskStatus"},
                {"Indent List", perform, "Ctrl+]", {}, "indentList"},
                {"Outdent List", perform, "Ctrl+[", {}, "outdentList"},
                separator,
                {"Insert Paragraph Before", perform, "", {}, "insertParagraphBefore"},
                {"Insert Paragraph After", perform, "", {}, "insertParagraphAfter"},
                separator,
                {"Link Reference", perform, "", {}, "linkReference"},
                separator,
                {"Horizontal Line", perform, "", {}, "horizontalRule"}});
    // These items use a second action name with data strings of their own, and none of them has a
    // shortcut.
    constexpr const char* table = "performTableCommand:";
    expectRows(fixture, fixture.top("Table"),
               {{"Add Row Above", table, "", {}, "addRowAbove"},
                {"Add Row Below", table, "", {}, "addRowBelow"},
                {"Delete Row", table, "", {}, "deleteRow"},
                {"Move Row Up", table, "", {}, "moveRowUp"},
                {"Move Row Down", table, "", {}, "moveRowDown"},
                separator,
                {"Add Column Before", table, "", {}, "addColumnBefore"},
                {"Add Column After", table, "", {}, "addColumnAfter"},
                {"Delete Column", table, "", {}, "deleteColumn"},
                {"Move Column Left", table, "", {}, "moveColumnLeft"},
                {"Move Column Right", table, "", {}, "moveColumnRight"},
                separator,
                {"Align Left", table, "", {}, "alignLeft"},
                {"Align Center", table, "", {}, "alignCenter"},
                {"Align Right", table, "", {}, "alignRight"},
                separator,
                {"Copy Table as Tabular Text", table, "", {}, "copyTabular"},
                {"Paste Tabular Text", table, "", {}, "pasteTabular"}});
    // Title and data can differ: "Precise" carries "inlineCode" and "Strike" carries
    // "strikethrough". The last two rows leave the pattern, with an action each; "Edit" carries no
    // data and "Source Code Mode" carries an application command.
    expectRows(fixture, fixture.top("Format"),
               {{"Strong", perform, "Ctrl+B", {}, "strong"},
                {"Emphasis", perform, "Ctrl+I", {}, "emphasis"},
                {"Precise", perform, "Ctrl+`", {}, "inlineCode"},
                {"Strike", perform, "Ctrl+Shift+`", {}, "strikethrough"},
                {"Inline Math", perform, "", {}, "inlineMath"},
                separator,
                {"Hyperlink", perform, "Ctrl+K", {}, "hyperlink"},
                {"Image", perform, "", {}, "image"},
                separator,
                {"Clear Format", perform, "Ctrl+\\", {}, "clearFormat"},
                separator,
                {"Edit", "toggleEditing:"},
                {"Source Code Mode", "toggleSourceCodeMode:", "Ctrl+/", App::sourceCodeMode}});
}

TEST(VeltoMacMainMenu, AppearanceViewAndWindowMenus) {
    Menu fixture;
    // A theme item carries the theme's identifier, which can differ from its title, for instance
    // by lacking the space. The string is compared exactly.
    expectRows(fixture, fixture.top("Appearance"),
               {{"VeltoDark", "selectTheme:", "", {}, "VeltoDark"},
                {"VeltoLight", "selectTheme:", "", {}, "VeltoLight"},
                {"GitHub Light", "selectTheme:", "", {}, "GitHubLight"},
                {"GitHub Dark", "selectTheme:", "", {}, "GitHubDark"},
                {"Tessarwick", "selectTheme:", "", {}, "Tessarwick"},
                separator,
                {"Follow System Appearance", "toggleFollowSystemAppearance:"},
                separator,
                {"Zoom In", "zoomIn:", "Ctrl+=", App::zoomIn},
                {"Zoom Out", "zoomOut:", "Ctrl+-", App::zoomOut},
                {"Actual Size", "actualSize:", "Ctrl+0", App::actualSize}});
    const QMenu* view = fixture.top("View");
    expectRows(fixture, view,
               {{"Zen Mode", "toggleZenMode:", "Ctrl+Alt+Z", App::zenMode},
                separator,
                {"Load Remote Images", "loadRemoteImages:"},
                separator,
                {"Outline"},
                separator,
                {"Show Toolbar", "toggleToolbarShown:", "Ctrl+Alt+T", App::showToolbar},
                {"Enter Full Screen", "toggleFullScreen:", "F11", App::enterFullScreen}});
    ASSERT_NE(submenu(view, "Outline"), nullptr);
    // The submenu exists from the start but stays empty here, because nothing has announced that
    // it is about to show.
    EXPECT_TRUE(submenu(view, "Outline")->actions().isEmpty());
    // Lists only the four fixed items. The open windows are appended when the menu shows, which
    // does not happen in this test.
    expectRows(fixture, fixture.top("Window"),
               {{"Minimize", "performMiniaturize:", "Ctrl+M", App::minimize},
                {"Zoom", "performZoom:"},
                separator,
                {"Bring All to Front", "arrangeInFront:"}});
}

TEST(VeltoMacMainMenu, TheOutlineSubmenuIsFilledEachTimeItShows) {
    Menu fixture;
    // "No Document" is expected because no window is active; one left active by an earlier test
    // would change the result, so the test stops here in that case.
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    QMenu* outline = submenu(fixture.top("View"), "Outline");
    ASSERT_NE(outline, nullptr);
    // Showing it twice tells replacing from appending: if the old entries stayed, the second round
    // would find 2 items instead of 1.
    for (int opening = 0; opening < 2; ++opening) {
        emit outline->aboutToShow();
        ASSERT_EQ(outline->actions().size(), 1);
        EXPECT_EQ(outline->actions().front()->text(), "No Document");
    }
}

// Goes through trigger(), the path a click takes, so it covers the connection from the item to the
// dispatcher as well as the callback behind it.
TEST(VeltoMacMainMenu, TargetedItemsReachTheirTargetsWithNoWindowOpen) {
    Menu fixture;
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    const struct {
        const char* action;
        // A pointer to a data member lets each row name the counter it should raise;
        // fixture.*c.count reads it from the fixture.
        int Menu::*count;
    } cases[] = {
        {"newDocument:", &Menu::newDocuments},
        {"showSettings:", &Menu::settingsShown},
        {"showFeedback:", &Menu::feedbackShown},
        {"showCommandLineTool:", &Menu::commandLineToolShown},
        {"checkForUpdates:", &Menu::updateChecks},
    };
    for (const auto& c : cases) {
        QAction* item = menuItem(std::string_view(c.action), &fixture.menu.root());
        ASSERT_NE(item, nullptr) << c.action;
        item->trigger();
        // Each counter starts at 0 and belongs to one row, so 1 means that the action arrived once
        // and was not delivered twice.
        EXPECT_EQ(fixture.*c.count, 1) << c.action;
    }
}

// Without the command-line helper installed the Help item cannot work: it
// is disabled, and its shortcut-less action does not run.
TEST(VeltoMacMainMenu, TheCommandLineToolItemIsOfferedOnlyWithItsHelper) {
    Menu fixture;
    QMenu* help = fixture.top("Help");
    ASSERT_NE(help, nullptr);
    QAction* item = menuItem(std::string_view("showCommandLineTool:"), &fixture.menu.root());
    ASSERT_NE(item, nullptr);
    // The missing helper comes first, so the second round also shows that a disabled item becomes
    // usable again.
    for (const bool installed : {false, true}) {
        fixture.commandLineToolInstalled = installed;
        // The item's own enabled flag is brought up to date when its menu shows, so the signal
        // follows each change of the field.
        emit help->aboutToShow();
        EXPECT_EQ(item->isEnabled(), installed);
        // The answer of perform tells whether the action ran, so a call that bypasses the menu is
        // refused as well.
        EXPECT_EQ(fixture.dispatcher.perform(*item), installed);
    }
    // perform was called twice and refused once; a count of 1 shows that the refused call did not
    // reach the callback.
    EXPECT_EQ(fixture.commandLineToolShown, 1);
}

TEST(VeltoMacMainMenu, WindowListFollowsTheDocumentWindows) {
    Menu fixture;
    // In a window title, [*] is Qt's place for the mark of unsaved changes. The list must show the
    // title without it: "notes.md[*]" becomes "notes.md".
    QMainWindow first, second;
    first.setWindowTitle("notes.md[*]");
    second.setWindowTitle("plan.md[*]");
    QMenu* window = fixture.top("Window");
    const auto listed = [&] {
        std::vector<std::string> titles;
        const QList<QAction*> actions = window->actions();
        // The four fixed items take indices 0 to 3 and the separator before the list takes 4, so
        // the windows start at 5. Adding a fixed item means changing this number and the indices
        // below.
        for (qsizetype index = 5; index < actions.size(); ++index)
            titles.push_back(actions[index]->text().toStdString() + (actions[index]->isChecked() ? " ✓" : ""));
        return titles;
    };

    emit window->aboutToShow();
    // The separator belongs to the list, so without windows it must be absent too, leaving the
    // four fixed items.
    EXPECT_EQ(window->actions().size(), 4) << "no list without windows";

    fixture.windows = {&first, &second};
    first.show();
    QApplication::setActiveWindow(&second);
    second.show();
    // Showing a window may change which one is active, so the choice is made again after the last
    // show; the tick in the list depends on it.
    QApplication::setActiveWindow(&second);
    emit window->aboutToShow();
    EXPECT_TRUE(window->actions()[4]->isSeparator());
    EXPECT_EQ(listed(), (std::vector<std::string>{"notes.md", "plan.md ✓"}));
    // The entry carries the window itself, not its title, so two windows with equal titles can
    // still be told apart.
    EXPECT_EQ(window->actions()[5]->data().value<QObject*>(), &first);

    // second is still open and active but no longer reported. The list is built anew, so its entry
    // disappears and no other entry takes over the tick.
    fixture.windows = {&first};
    emit window->aboutToShow();
    EXPECT_EQ(listed(), (std::vector<std::string>{"notes.md"}));
}

// The tree is root → Outer → Inner, with two more items directly under root after Outer, so that
// depth-first and level-by-level searches give different answers.
TEST(VeltoMenuItems, LookupsWalkDepthFirst) {
    // A QMenu is a widget and needs the application, which no fixture has requested in this test.
    application();
    QMenu root;
    QMenu* outer = root.addMenu("Outer");
    QMenu* inner = outer->addMenu("Inner");
    // Not a string: ignored.
    QAction& number = addCommandItem(*inner, "Number", performEditorCommandAction);
    number.setData(7);
    QAction& nested = addCommandItem(*inner, "Deep", performEditorCommandAction);
    nested.setData(QString("strong"));
    // Carries the same command as nested, but higher up in the tree and later in the walk.
    QAction& later = addCommandItem(root, "Later", performEditorCommandAction);
    later.setData(QString("strong"));
    QAction& other = addCommandItem(root, "Other", "toggleEditing:");
    other.setData(QString("emphasis"));

    // Outer is searched to its end before the next item of root, so nested is found although later
    // lies nearer to the root.
    EXPECT_EQ(menuItem(EditorCommand::strong, &root), &nested);
    // The data alone is not enough: the only item holding "emphasis" belongs to another action and
    // is not taken for an editor command.
    EXPECT_EQ(menuItem(EditorCommand::emphasis, &root), nullptr);
    EXPECT_EQ(menuItem(EditorCommand::strong, nullptr), nullptr);
    EXPECT_EQ(menuItem(std::string_view("toggleEditing:"), &root), &other);
    // A search by action name does not look at the data, so the item holding 7, passed over above,
    // is the first match here.
    EXPECT_EQ(menuItem(std::string_view(performEditorCommandAction), &root), &number);
    EXPECT_EQ(menuItem(std::string_view("toggleEditing:"), nullptr), nullptr);
}

// The tooltip is the title, two spaces and the shortcut. Without a shortcut the title stands
// alone, with no trailing spaces.
TEST(VeltoMenuItems, ShortcutTooltips) {
    Menu fixture;
    QMenu empty;
    const struct {
        EditorCommand command;
        const QMenu* menu;
        // The last three rows reach the bare title in different ways: the item has no shortcut,
        // the menu has no such item, and there is no menu.
        const char* tooltip;
    } cases[] = {
        {EditorCommand::strong, &fixture.menu.root(), "Title  Ctrl+B"},
        {EditorCommand::strikethrough, &fixture.menu.root(), "Title  Ctrl+Shift+`"},
        {EditorCommand::table, &fixture.menu.root(), "Title"},
        {EditorCommand::strong, &empty, "Title"},
        {EditorCommand::strong, nullptr, "Title"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortcutTooltip("Title", c.command, c.menu).toStdString(), c.tooltip) << rawValue(c.command);
    // The menu's own method takes no tree and searches its own items, so it must agree with the
    // free function given the root.
    EXPECT_EQ(fixture.menu.shortcutTooltip("Strong", EditorCommand::strong).toStdString(), "Strong  Ctrl+B");
}

} // namespace
} // namespace velto
