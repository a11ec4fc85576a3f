#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// Local images: stand-ins with the answers of a canvas that places no image.
// Local image authoring replaces them in place.

const std::vector<std::string>& VeltoMacCanvasView::imagePasteboardTypes() {
    static const std::vector<std::string> types;
    return types;
}

std::optional<bool> VeltoMacCanvasView::pasteImage(VeltoPasteboard&) {
    ++pasteImageCallsForTesting;
    return std::nullopt;
}

bool VeltoMacCanvasView::chooseLocalImage() {
    ++chooseLocalImageCallsForTesting;
    return false;
}

} // namespace velto
