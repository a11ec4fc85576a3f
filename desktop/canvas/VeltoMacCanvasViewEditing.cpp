#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// Interaction: commands, links and the caret's place.

bool VeltoMacCanvasView::perform(EditorCommand) { return false; }
bool VeltoMacCanvasView::perform(TableEditCommand) { return false; }
bool VeltoMacCanvasView::performOrChooseImage(EditorCommand) { return false; }
EditorCommand VeltoMacCanvasView::activeParagraphCommand() const { return EditorCommand::paragraph; }
std::optional<EditorCommand> VeltoMacCanvasView::activeListCommand() const { return std::nullopt; }
std::optional<bool> VeltoMacCanvasView::inlineState(EditorCommand) const { return std::nullopt; }
bool VeltoMacCanvasView::inlineContainment(EditorCommand) const { return false; }

} // namespace velto
