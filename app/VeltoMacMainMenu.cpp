/*
 * Builds the application's menu tree once, under a root menu that is not itself installed, and
 * hands the same top-level menus to each menu bar. The constructor runs the build methods in
 * display order, then makes one walk over the finished tree to register its menus and items with
 * the dispatcher. Most items carry just an action name; a few are bound to fixed target objects
 * held as members. The window list is the one part rebuilt later: its menu refreshes it before
 * showing and registers the fresh entries itself.
 */
#include "app/VeltoMacMainMenu.hpp"

#include <QApplication>
#include <QVariant>

#include "desktop/canvas/chrome/VeltoMacOutlineMenu.hpp"
#include "desktop/shell/VeltoMenuItems.hpp"
#include "editor/commands/features/TableEditCommand.hpp"
#include "editor/theme/VeltoThemeName.hpp"

namespace velto {
namespace {

using App = VeltoAppCommand;

// The length is passed explicitly because a string_view need not end in a null byte.
QString qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Titles go through UTF-8 decoding because several of them contain a real ellipsis character.
// Leaving out the command passes nullopt, so the item is then known by its action name alone.
QAction& item(QMenu& menu, const char* title, std::string_view action, std::optional<App> command = std::nullopt) {
    return addCommandItem(menu, QString::fromUtf8(title), action, command);
}

// Every menu, then its items, depth first; separators and submenu entries skipped.
void forEachItem(QMenu& menu, const std::function<void(QMenu&)>& eachMenu,
                 const std::function<void(QAction&)>& eachItem) {
    // Only eachMenu may be empty; eachItem is called unchecked. The menu passed in is visited too,
    // so a walk from the root reports the root first.
    if (eachMenu) eachMenu(menu);
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        if (action->menu()) {
            // The entry that opens a submenu never reaches eachItem, but the submenu itself
            // reaches eachMenu at the start of the nested call.
            forEachItem(*action->menu(), eachMenu, eachItem);
        } else {
            eachItem(*action);
        }
    }
}

} // namespace

// The target objects copy their functions from targets_, not from the parameter, which has been
// moved from by then. This relies on targets_ being declared before them in the class, since
// members are initialized in declaration order. The command-line tool target also takes an
// availability check, so it can be disabled while its function is set.
VeltoMacMainMenu::VeltoMacMainMenu(ActionDispatcher& dispatcher, Targets targets)
    : dispatcher_(dispatcher), targets_(std::move(targets)), root_(std::make_unique<QMenu>()),
      settingsTarget_("showSettings:", targets_.showSettings),
      feedbackTarget_("showFeedback:", targets_.showFeedback),
      newDocumentTarget_("newDocument:", targets_.newDocument),
      updatesTarget_("checkForUpdates:", targets_.checkForUpdates),
      commandLineToolTarget_("showCommandLineTool:", targets_.showCommandLineTool,
                           targets_.commandLineToolAvailable) {
    // Each call appends to root_, so the order here is the order in the menu bar.
    buildApplicationMenu();
    buildFileMenu();
    buildEditMenu();
    addEditorCommandMenu(*root_, "Paragraph", EditorCommandDescriptor::Section::paragraph);
    buildTableMenu();
    buildFormatMenu();
    buildAppearanceMenu();
    buildViewMenu();
    buildWindowMenu();
    buildHelpMenu();
    // Must come after the last build call: the walk registers what is in the tree at that moment,
    // and later additions have to be installed one by one, as refreshWindowList does.
    installDispatch(*root_);
}

VeltoMacMainMenu::~VeltoMacMainMenu() = default;

void VeltoMacMainMenu::installIn(QMenuBar& bar) const {
    // QMenuBar::addMenu takes no ownership, so the menus stay children of root_ and can sit in
    // several bars at once.
    for (QMenu* menu : menus()) bar.addMenu(menu);
}

std::vector<QMenu*> VeltoMacMainMenu::menus() const {
    std::vector<QMenu*> menus;
    for (QAction* action : root_->actions())
        if (action->menu()) menus.push_back(action->menu());
    return menus;
}

QString VeltoMacMainMenu::shortcutTooltip(const QString& title, EditorCommand command) const {
    // The qualifier selects the free function; inside the class the plain name would find this
    // method instead. The root is passed along so the lookup covers the whole tree.
    return velto::shortcutTooltip(title, command, root_.get());
}

void VeltoMacMainMenu::buildApplicationMenu() {
    QMenu& menu = *root_->addMenu("Velto");
    item(menu, "About Velto", "orderFrontStandardAboutPanel:");
    menu.addSeparator();
    // The item is given the address of a member. That address stays valid because the class holds
    // QObject members and so can be neither copied nor moved.
    ActionDispatcher::setTarget(item(menu, "Settings…", "showSettings:", App::settings), &settingsTarget_);
    menu.addSeparator();
    ActionDispatcher::setTarget(item(menu, "Check for Updates…", "checkForUpdates:"), &updatesTarget_);
    menu.addSeparator();
    item(menu, "Quit Velto", "terminate:", App::quit);
}

void VeltoMacMainMenu::buildFileMenu() {
    QMenu& menu = *root_->addMenu("File");
    ActionDispatcher::setTarget(item(menu, "New", "newDocument:", App::newDocument), &newDocumentTarget_);
    item(menu, "Open…", "openDocument:", App::openDocument);
    menu.addSeparator();
    item(menu, "Save", "saveDocument:", App::save);
    item(menu, "Save As…", "saveDocumentAs:", App::saveAs);
    item(menu, "Reload from Disk", "revertDocumentToSaved:");
    item(menu, "Follow Live Edits", "toggleFollowLiveEdits:").setCheckable(true);
    menu.addSeparator();
    item(menu, "Export as PDF…", "exportPDF:", App::exportPDF);
    item(menu, "Save/Publish HTML…", "exportHTML:");
    item(menu, "Share…", "shareDocument:");
    menu.addSeparator();
    item(menu, "Page Setup…", "runPageLayout:", App::pageSetup);
    item(menu, "Print…", "printDocument:", App::printDocument);
    menu.addSeparator();
    item(menu, "Close", "performClose:", App::closeWindow);
}

void VeltoMacMainMenu::buildEditMenu() {
    QMenu& menu = *root_->addMenu("Edit");
    item(menu, "Undo", "undo:", App::undo);
    item(menu, "Redo", "redo:", App::redo);
    menu.addSeparator();
    item(menu, "Cut", "cut:", App::cut);
    item(menu, "Copy", "copy:", App::copy);
    item(menu, "Paste", "paste:", App::paste);
    item(menu, "Copy Source", "copySource:", App::copySource);
    menu.addSeparator();
    item(menu, "Paste as Plain Text", "pasteAsPlainText:", App::pasteAsPlainText);
    item(menu, "Paste as Literal Markdown Source", "pasteAsMarkdownSource:");
    menu.addSeparator();
    item(menu, "Copy as Markdown", "copyAsMarkdown:");
    item(menu, "Copy as Plain Text", "copyAsPlainText:");
    item(menu, "Copy as Rich Text", "copyAsRichText:");
    item(menu, "Copy as HTML Source", "copyAsHTMLSource:");
    menu.addSeparator();
    item(menu, "Select All", "selectAll:", App::selectAll);
    menu.addSeparator();

    QMenu& find = *menu.addMenu("Find");
    item(find, "Find…", "showFindBar:", App::find);
    item(find, "Find Next", "findNext:", App::findNext);
    item(find, "Find Previous", "findPrevious:", App::findPrevious);
    item(find, "Find All", "findAll:", App::findAll);
    item(find, "Find and Replace…", "showReplaceBar:", App::findAndReplace);
    // Added to Edit itself, so it appears directly below the Find submenu rather than inside it.
    item(menu, "Look Up", "lookUpSelection:");
    menu.addSeparator();

    QMenu& spelling = *menu.addMenu("Spelling and Grammar");
    item(spelling, "Show Spelling and Grammar", "showSpellingAndGrammar:", App::showSpellingAndGrammar);
    item(spelling, "Check Visible Prose Now", "checkSpellingAndGrammar:", App::checkVisibleProse);
    spelling.addSeparator();
    item(spelling, "Check Spelling While Typing", "toggleContinuousSpellChecking:");
    item(spelling, "Check Grammar With Spelling", "toggleGrammarChecking:");

    QMenu& substitutions = *menu.addMenu("Substitutions");
    item(substitutions, "Show Substitutions", "showSubstitutions:");
    substitutions.addSeparator();
    item(substitutions, "Correct Spelling Automatically", "toggleAutomaticSpellingCorrection:");
    item(substitutions, "Smart Quotes", "toggleAutomaticQuoteSubstitution:");
    item(substitutions, "Smart Dashes", "toggleAutomaticDashSubstitution:");
    item(substitutions, "Text Replacement", "toggleAutomaticTextReplacement:");
}

void VeltoMacMainMenu::buildTableMenu() {
    QMenu& menu = *root_->addMenu("Table");
    for (std::size_t index = 0; index < allTableEditCommands.size(); ++index) {
        const TableEditCommand command = allTableEditCommands[index];
        // The table items share one action name; the raw value stored as data is what tells a
        // receiver which command was chosen.
        addCommandItem(menu, qstring(title(command)), "performTableCommand:").setData(qstring(rawValue(command)));
        // A separator goes only between neighbours of different groups. With groups 1, 1, 2 the
        // single separator follows the second item. The bounds test comes first, so the last item
        // neither reads past the end nor leaves a trailing separator. Commands of one group must
        // be adjacent in the list, or the group would be split.
        if (index + 1 < allTableEditCommands.size() && group(allTableEditCommands[index + 1]) != group(command))
            menu.addSeparator();
    }
}

void VeltoMacMainMenu::buildFormatMenu() {
    // The helper returns the menu it has just added to the root, so the fixed items below extend
    // the same Format menu.
    QMenu& menu = addEditorCommandMenu(*root_, "Format", EditorCommandDescriptor::Section::format);
    menu.addSeparator();
    item(menu, "Edit", "toggleEditing:");
    item(menu, "Source Code Mode", "toggleSourceCodeMode:", App::sourceCodeMode);
}

void VeltoMacMainMenu::buildAppearanceMenu() {
    QMenu& menu = *root_->addMenu("Appearance");
    // As in the Table menu, one action serves all the themes: the display name is shown, while the
    // raw value travels as data.
    for (VeltoThemeName theme : allVeltoThemeNames)
        addCommandItem(menu, qstring(displayName(theme)), "selectTheme:").setData(qstring(rawValue(theme)));
    menu.addSeparator();
    item(menu, "Follow System Appearance", "toggleFollowSystemAppearance:");
    menu.addSeparator();
    item(menu, "Zoom In", "zoomIn:", App::zoomIn);
    item(menu, "Zoom Out", "zoomOut:", App::zoomOut);
    item(menu, "Actual Size", "actualSize:", App::actualSize);
}

void VeltoMacMainMenu::buildViewMenu() {
    QMenu& menu = *root_->addMenu("View");
    // The document checks its items only when they are checkable (toolbar items are not).
    item(menu, "Zen Mode", "toggleZenMode:", App::zenMode).setCheckable(true);
    menu.addSeparator();
    item(menu, "Load Remote Images", "loadRemoteImages:").setCheckable(true);
    menu.addSeparator();
    // Only an empty submenu is made here; the shared outline object is given it to manage.
    // Attaching during the build puts the submenu in the tree before installDispatch walks it.
    VeltoMacOutlineMenu::shared().attach(*menu.addMenu("Outline"));
    menu.addSeparator();
    item(menu, "Show Toolbar", "toggleToolbarShown:", App::showToolbar);
    item(menu, "Enter Full Screen", "toggleFullScreen:", App::enterFullScreen);
}

void VeltoMacMainMenu::buildWindowMenu() {
    // The reference is to a menu owned by root_, not to a local object, so the lambda below may
    // keep it after this method returns. Passing the menu as context ties the connection to its
    // lifetime.
    QMenu& menu = *root_->addMenu("Window");
    item(menu, "Minimize", "performMiniaturize:", App::minimize);
    item(menu, "Zoom", "performZoom:");
    menu.addSeparator();
    item(menu, "Bring All to Front", "arrangeInFront:");
    // Connected before the dispatcher's validation, so the fresh list is validated too.
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [this, &menu] { refreshWindowList(menu); });
}

void VeltoMacMainMenu::refreshWindowList(QMenu& menu) {
    // removeAction takes an entry out of the menu but does not delete it. deleteLater waits for
    // the event loop, so an entry with a call still on the stack is not freed under it.
    for (QAction* old : windowItems_) {
        menu.removeAction(old);
        old->deleteLater();
    }
    windowItems_.clear();
    // A missing documentWindows function counts as having no windows.
    const std::vector<QMainWindow*> windows = targets_.documentWindows ? targets_.documentWindows()
                                                                       : std::vector<QMainWindow*>{};
    if (windows.empty()) return;
    // The separator is recorded with the entries so the next refresh removes it as well: two
    // windows leave three recorded items. Returning early above avoids a separator with nothing
    // beneath it.
    windowItems_.push_back(menu.addSeparator());
    for (QMainWindow* window : windows) {
        QString title = window->windowTitle();
        // Qt uses this placeholder for the modified mark in window titles, and windowTitle returns
        // it unexpanded.
        title.remove(QStringLiteral("[*]"));
        QAction* entry = menu.addAction(title);
        ActionDispatcher::setActionName(*entry, showWindowAction);
        // Stored as a plain QObject pointer, so whoever reads the data should ask for that type.
        entry->setData(QVariant::fromValue<QObject*>(window));
        entry->setCheckable(true);
        // With no active window the comparison fails for each entry and none is checked.
        entry->setChecked(window == QApplication::activeWindow());
        // The constructor's walk ran before this entry existed, so it has to be installed here.
        dispatcher_.install(*entry);
        windowItems_.push_back(entry);
    }
}

void VeltoMacMainMenu::buildHelpMenu() {
    QMenu& menu = *root_->addMenu("Help");
    ActionDispatcher::setTarget(item(menu, "Command-Line Tool…", "showCommandLineTool:"), &commandLineToolTarget_);
    menu.addSeparator();
    ActionDispatcher::setTarget(item(menu, "Send Feedback…", "showFeedback:", App::sendFeedback), &feedbackTarget_);
}

void VeltoMacMainMenu::update() {
    // The empty first callback means only items are visited. No menu is shown, so aboutToShow does
    // not fire and the window list is validated as it stands, not rebuilt.
    forEachItem(*root_, nullptr, [this](QAction& action) { dispatcher_.validate(action); });
}

void VeltoMacMainMenu::installDispatch(QMenu& menu) {
    forEachItem(menu, [this](QMenu& each) { dispatcher_.installMenu(each); },
                [this](QAction& action) { dispatcher_.install(action); });
}

} // namespace velto
