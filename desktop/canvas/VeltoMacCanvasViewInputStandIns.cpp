#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include "editor/editing/EditorTypingCommands.hpp"

namespace velto {

// Least forms of neighbouring concerns that input calls.

void VeltoMacCanvasView::announceRefusal(const std::string& sentence) {
    beepIfVisible();
    if (environment_.hooks.announce) environment_.hooks.announce(sentence, AnnouncementPriority::high);
}

void VeltoMacCanvasView::insertLiteralText(std::string_view text, UndoCoalescingClass coalescing) {
    if (!editPath_) return;
    applyEditPlan(EditorTypingCommands::literalInsertion({text.begin(), text.end()}, editPath_->selection(), coalescing,
                                                         EditorEditPresentationIntent::none));
}

bool VeltoMacCanvasView::toggleTaskBox(ByteRange, bool) { return false; }
bool VeltoMacCanvasView::activateFootnote(uint64_t) { return false; }
void VeltoMacCanvasView::copy(QObject*) {}
void VeltoMacCanvasView::hideFindBar(QObject*) {}

} // namespace velto
