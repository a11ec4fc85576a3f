/*
 * Holds the canvas's find state: showing the bar sets a flag, and hiding it also drops the
 * matches.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// Find and replace.

void VeltoMacCanvasView::rerunFindAfterChange() {}
void VeltoMacCanvasView::applyFindBarAppearance() {}
void VeltoMacCanvasView::showFindBar() { findState_.isShowing = true; }
void VeltoMacCanvasView::hideFindBar() {
    findState_.isShowing = false;
    findState_.matches.clear();
}

} // namespace velto
