/*
 * Turns a chrome widget into a record of its parts and resting place, and works out the small
 * rectangle it collapses to. The one-widget constructor unpacks a material surface, or treats a
 * plain widget as its own material, and assigns itself from the other constructor. That one fixes
 * the resting frame at construction, so later moves of the widget don't alter the record.
 */
#include "desktop/canvas/zen/VeltoMacZenTransitionSurfaces.hpp"

#include <algorithm>

namespace velto {

VeltoMacZenTransitionSurface::VeltoMacZenTransitionSurface(QWidget* surface) {
    const auto* material = dynamic_cast<const VeltoMacMaterialSurface*>(surface);
    if (material)
        *this = VeltoMacZenTransitionSurface(material->materialView(), material->contentViews(),
                                             material->collapseAnchor());
    else
        *this = VeltoMacZenTransitionSurface(surface, {}, VeltoMacZenCollapseAnchor::center);
    // The assignment above set this to the material view, so the widget passed in is put back.
    this->surface = surface;
}

VeltoMacZenTransitionSurface::VeltoMacZenTransitionSurface(QWidget* materialView,
                                                           const std::vector<QWidget*>& contentViews,
                                                           VeltoMacZenCollapseAnchor collapseAnchor)
    : surface(materialView), materialView(materialView), collapseAnchor(collapseAnchor),
      restingFrame(materialView ? QRectF(materialView->geometry()) : QRectF()) {
    // Null entries are skipped before the size check and don't use up one of the two places.
    for (QWidget* view : contentViews)
        if (view && this->contentViews.size() < 2) this->contentViews.emplace_back(view);
}

QRectF VeltoMacZenTransitionSurface::collapseRectangle(const QRectF& frame, VeltoMacZenCollapseAnchor anchor) {
    // A 200 by 40 frame at the origin gives height 28.8 and width 36; x is 164 for trailing and 82
    // for center.
    const double height = std::max(0.72 * frame.height(), 1.0);
    const double width = std::min(std::max(0.9 * frame.height(), height), frame.width());
    const double x = anchor == VeltoMacZenCollapseAnchor::trailing ? frame.right() - width
                                                                   : frame.center().x() - width / 2;
    return {x, frame.center().y() - height / 2, width, height};
}

std::vector<VeltoMacZenTransitionSurface> VeltoMacZenTransitionSurfaces::all() const {
    std::vector<VeltoMacZenTransitionSurface> result;
    for (const auto* surface : {&primary, &secondary, &edge})
        if (*surface) result.push_back(**surface);
    return result;
}

} // namespace velto
