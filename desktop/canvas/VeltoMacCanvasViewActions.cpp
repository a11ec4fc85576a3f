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

const Member* memberFor(std::string_view action) {
    const auto found = std::ranges::find(actions, action, &std::pair<std::string_view, Member>::first);
    return found == std::end(actions) ? nullptr : &found->second;
}

} // namespace

bool VeltoMacCanvasView::respondsToAction(std::string_view action) const { return memberFor(action) != nullptr; }

void VeltoMacCanvasView::performAction(std::string_view action, QAction&) {
    if (const Member* member = memberFor(action)) (this->**member)();
}

} // namespace velto
