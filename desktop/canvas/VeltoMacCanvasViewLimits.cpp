#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// The limit-notice banner.

void VeltoMacCanvasView::presentLimitNotices(std::vector<VeltoLimitNotice>) {}
void VeltoMacCanvasView::showLimitNotice(const VeltoLimitNotice&) {}
std::vector<VeltoLimitNotice> VeltoMacCanvasView::limitNoticesForTesting() const { return {}; }
void VeltoMacCanvasView::drawLimitNotices(QPainter&, const QRectF&) {}
bool VeltoMacCanvasView::limitFeedbackVisibleForTesting() const { return false; }

} // namespace velto
