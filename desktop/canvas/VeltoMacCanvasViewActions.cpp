#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace velto {

// The canvas's entries in the responder chain: each action name calls the
// member of the same name; the sender is not looked at.

namespace {

using Member = void (VeltoMacCanvasView::*)();

constexpr std::array<std::pair<std::string_view, Member>, 11> actions{{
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
}};

const Member* memberFor(std::string_view action) {
    const auto found = std::ranges::find(actions, action, &std::pair<std::string_view, Member>::first);
    return found == actions.end() ? nullptr : &found->second;
}

} // namespace

bool VeltoMacCanvasView::respondsToAction(std::string_view action) const { return memberFor(action) != nullptr; }

void VeltoMacCanvasView::performAction(std::string_view action, QAction&) {
    if (const Member* member = memberFor(action)) (this->**member)();
}

} // namespace velto
