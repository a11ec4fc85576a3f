#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// Edit refresh and live-edit adoption.

void VeltoMacCanvasView::refreshAfterEdit() {}

void VeltoMacCanvasView::selectionDidChange() {}

void VeltoMacCanvasView::adoptLiveEditPath(std::shared_ptr<EditorEditPath>, std::optional<ByteRange>,
                                           const EditorLiveIntegrationPlan*, uint64_t,
                                           std::optional<std::vector<ByteRange>>) {}

} // namespace velto
