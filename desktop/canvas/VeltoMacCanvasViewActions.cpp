/*
 * Turns action names into work on the canvas through three constexpr tables: plain members,
 * members that take the triggering QAction, and free functions that change the stored appearance.
 * Text checking toggles form a fourth source, which VeltoMacTextCheckingPreferences looks up by
 * name. respondsToAction and performAction consult the same four sources, so one new row makes an
 * action both answered and runnable. Names are compared whole, trailing colon included.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace velto {

// The canvas's entries in the responder chain: each action name calls the
// member of the same name; the sender is not looked at.

namespace {

using Member = void (VeltoMacCanvasView::*)();

// One row per action; other concerns add theirs here.
constexpr std::pair<std::string_view, Member> actions[] = {
    {"undo:", &VeltoMacCanvasView::undo},
    {"redo:", &VeltoMacCanvasView::redo},
    {"toggleEditing:", &VeltoMacCanvasView::toggleEditing},
    {"toggleSourceCodeMode:", &VeltoMacCanvasView::toggleSourceCodeMode},
    {"toggleBold:", &VeltoMacCanvasView::toggleBold},
    {"toggleItalic:", &VeltoMacCanvasView::toggleItalic},
    {"toggleStrikethrough:", &VeltoMacCanvasView::toggleStrikethrough},
    {"toggleInlineCode:", &VeltoMacCanvasView::toggleInlineCode},
    {"toggleBlockQuote:", &VeltoMacCanvasView::toggleBlockQuote},
    {"toggleBulletList:", &VeltoMacCanvasView::toggleBulletList},
    {"toggleTaskItem:", &VeltoMacCanvasView::toggleTaskItem},
    {"selectAll:", &VeltoMacCanvasView::selectAll},
};

using SenderMember = void (VeltoMacCanvasView::*)(QObject*);

// Actions that read their sender (the triggered QAction).
constexpr std::pair<std::string_view, SenderMember> senderActions[] = {
    {"performEditorCommand:", &VeltoMacCanvasView::performEditorCommand},
    {"performTableCommand:", &VeltoMacCanvasView::performTableCommand},
    {"deleteCurrentBlock:", &VeltoMacCanvasView::deleteCurrentBlock},
    {"copy:", &VeltoMacCanvasView::copy},
    {"cut:", &VeltoMacCanvasView::cut},
    {"paste:", &VeltoMacCanvasView::paste},
    {"pasteAsPlainText:", &VeltoMacCanvasView::pasteAsPlainText},
    {"pasteAsMarkdownSource:", &VeltoMacCanvasView::pasteAsMarkdownSource},
    {"copyAsMarkdown:", &VeltoMacCanvasView::copyAsMarkdown},
    {"copyAsPlainText:", &VeltoMacCanvasView::copyAsPlainText},
    {"copyAsRichText:", &VeltoMacCanvasView::copyAsRichText},
    {"copyAsHTMLSource:", &VeltoMacCanvasView::copyAsHTMLSource},
    {"copySource:", &VeltoMacCanvasView::copySource},
    {"showFindBar:", &VeltoMacCanvasView::showFindBar},
    {"showReplaceBar:", &VeltoMacCanvasView::showReplaceBar},
    {"hideFindBar:", &VeltoMacCanvasView::hideFindBar},
    {"findNext:", &VeltoMacCanvasView::findNext},
    {"findPrevious:", &VeltoMacCanvasView::findPrevious},
    {"findAll:", &VeltoMacCanvasView::findAll},
    {"replaceCurrentFindMatch:", &VeltoMacCanvasView::replaceCurrentFindMatch},
    {"replaceAllFindMatches:", &VeltoMacCanvasView::replaceAllFindMatches},
    {"cancelFind:", &VeltoMacCanvasView::cancelFind},
    {"jumpToOutlineEntry:", &VeltoMacCanvasView::jumpToOutlineEntry},
    {"openContextLink:", &VeltoMacCanvasView::openContextLink},
    {"copyContextLinkAddress:", &VeltoMacCanvasView::copyContextLinkAddress},
    {"checkSpellingAndGrammar:", &VeltoMacCanvasView::checkSpellingAndGrammar},
    {"lookUpSelection:", &VeltoMacCanvasView::lookUpSelection},
    {"showSpellingAndGrammar:", &VeltoMacCanvasView::showSpellingAndGrammar},
    {"showSubstitutions:", &VeltoMacCanvasView::showSubstitutions},
    {"changeSpelling:", &VeltoMacCanvasView::changeSpelling},
    {"ignoreSpelling:", &VeltoMacCanvasView::ignoreSpelling},
};

using AppearanceAction = void (*)(QObject* sender, UserDefaults& defaults, NotificationCenter& center);

// The Appearance menu's actions: each writes the canvas's store and posts
// "VeltoAppearanceChanged" on its centre, which every canvas follows.
constexpr std::pair<std::string_view, AppearanceAction> appearanceActions[] = {
    {"selectTheme:", [](QObject* sender, UserDefaults& defaults, NotificationCenter& center) {
         // This row hands its sender on; the other four leave it unnamed because they need just
         // the store and the centre. The lambdas capture nothing, which lets them convert to the
         // plain function pointer the table holds.
         VeltoMacCanvasAppearance::selectTheme(sender, defaults, center);
     }},
    {"toggleFollowSystemAppearance:", [](QObject*, UserDefaults& defaults, NotificationCenter& center) {
         VeltoMacCanvasAppearance::toggleFollowSystemAppearance(defaults, center);
     }},
    {"zoomIn:", [](QObject*, UserDefaults& defaults, NotificationCenter& center) {
         VeltoMacCanvasAppearance::zoomIn(defaults, center);
     }},
    {"zoomOut:", [](QObject*, UserDefaults& defaults, NotificationCenter& center) {
         VeltoMacCanvasAppearance::zoomOut(defaults, center);
     }},
    {"actualSize:", [](QObject*, UserDefaults& defaults, NotificationCenter& center) {
         VeltoMacCanvasAppearance::actualSize(defaults, center);
     }},
};

// Returns a pointer into the table, which has static storage, so the result stays valid after the
// call. Null means that no row has this name.
const AppearanceAction* appearanceActionFor(std::string_view action) {
    const auto found =
        std::ranges::find(appearanceActions, action, &std::pair<std::string_view, AppearanceAction>::first);
    return found == std::end(appearanceActions) ? nullptr : &found->second;
}

// The result points to a member pointer, so null can mean "no such row" and the caller
// dereferences twice before calling. Were a name listed twice, the first row would win.
const Member* memberFor(std::string_view action) {
    const auto found = std::ranges::find(actions, action, &std::pair<std::string_view, Member>::first);
    return found == std::end(actions) ? nullptr : &found->second;
}

// Same search as memberFor, kept apart because these members have another signature and cannot
// share its table.
const SenderMember* senderMemberFor(std::string_view action) {
    const auto found = std::ranges::find(senderActions, action, &std::pair<std::string_view, SenderMember>::first);
    return found == std::end(senderActions) ? nullptr : &found->second;
}

} // namespace

// Answers from the name alone and does not look at the canvas's state: "undo:" gives true whether
// or not there is something to undo. Keep these four lookups in step with performAction, or an
// action would be offered that does nothing.
bool VeltoMacCanvasView::respondsToAction(std::string_view action) const {
    return memberFor(action) != nullptr || senderMemberFor(action) != nullptr || appearanceActionFor(action) != nullptr ||
           VeltoMacTextCheckingPreferences::toggledBy(action).has_value();
}

// Runs whatever the four lookups find, and an unknown name falls through without effect. The tests
// are not chained with else, so a name must stay in one source: a row for it in a second table
// would run both actions on one trigger.
void VeltoMacCanvasView::performAction(std::string_view action, QAction& item) {
    // The inner star follows the table pointer and the outer ->* calls the member on this canvas.
    if (const Member* member = memberFor(action)) (this->**member)();
    if (const SenderMember* member = senderMemberFor(action)) (this->**member)(&item);
    // The store and the centre come from this canvas's environment and are dereferenced here, so
    // both have to be set before an appearance action arrives.
    if (const AppearanceAction* perform = appearanceActionFor(action))
        (*perform)(&item, *environment_.defaults, *environment_.center);
    // toggledBy gives the choice that belongs to the name, or nothing for names that are not text
    // checking toggles.
    if (const auto choice = VeltoMacTextCheckingPreferences::toggledBy(action)) toggleTextCheckingChoice(*choice);
}

} // namespace velto
