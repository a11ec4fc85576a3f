#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QColor>

namespace velto {

// The drawing pass.

QColor VeltoMacCanvasView::calloutTint(CalloutKind, const VeltoThemeDefinition&) { return {}; }

std::vector<ByteRange> VeltoMacCanvasView::concealedRanges() const { return {}; }

double VeltoMacCanvasView::renderedWidth(ByteRange, EditorTextStyle, EditorInlineRunStyle) { return 0; }

} // namespace velto
