/*
 * Supplies the page margins from the current theme and passes appearance settings on to the
 * appearance object and the text measurer. Changes to the document's address also parse and lay
 * out the band again.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <cmath>

namespace velto {

double VeltoMacCanvasView::topMargin() const { return appearance_.themeSnapshot().definition.rhythm.pageTopMargin; }

double VeltoMacCanvasView::columnLeadingInset() const {
    const double side = appearance_.themeSnapshot().definition.rhythm.pageSideMargin;
    // Centres the column but keeps at least the side margin: a width of 1000 with a 700 column
    // gives 150. Until a column width is set, the margin alone applies.
    if (columnWidth_ > 0) return std::max(side, std::round((width() - columnWidth_) / 2));
    return side;
}

void VeltoMacCanvasView::setRemoteImageAuthorization(VeltoRemoteImageAuthorization authorization) {
    appearance_.remoteImageAuthorization = authorization;
    measurer().setRemoteImageAuthorization(authorization);
}

// The measurer must know the new address before the band is laid out again; the anchor keeps the
// reader's place.
void VeltoMacCanvasView::setDocumentURL(std::optional<std::string> url) {
    appearance_.documentURL = url;
    measurer().setDocumentURL(std::move(url));
    reparseBand(std::nullopt, visibleTopAnchor());
}

void VeltoMacCanvasView::setOnThemeChange(std::function<void(const VeltoThemeDefinition&)> callback) {
    appearance_.onThemeChange = std::move(callback);
}

void VeltoMacCanvasView::applyAppearancePreferences() { appearance_.applyAppearancePreferences(); }

void VeltoMacCanvasView::applyPreview(const VeltoThemeSnapshot& theme, double bodyPointSize,
                                      uint64_t inspectedPrefixBytes, double zoom) {
    appearance_.applyPreview(theme, bodyPointSize, inspectedPrefixBytes, zoom);
}

void VeltoMacCanvasView::applyPreview(VeltoThemeName theme, double bodyPointSize, uint64_t inspectedPrefixBytes,
                                      double zoom) {
    appearance_.applyPreview(theme, bodyPointSize, inspectedPrefixBytes, zoom);
}

} // namespace velto
