#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QColor>

namespace velto {

// The drawing pass.

QColor VeltoMacCanvasView::calloutTint(CalloutKind, const VeltoThemeDefinition&) { return {}; }

} // namespace velto
