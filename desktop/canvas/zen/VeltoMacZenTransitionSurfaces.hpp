#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <vector>

#include "desktop/canvas/chrome/VeltoMacMaterialSurface.hpp"

namespace velto {

// A floating chrome view that a zen transition dissolves or materializes, as
// it stood when the record was made.
struct VeltoMacZenTransitionSurface {
    // Any widget that is a VeltoMacMaterialSurface: its material view, content
    // views and anchor; a plain widget is its own material view, centred.
    explicit VeltoMacZenTransitionSurface(QWidget* surface);
    // At most two content views.
    VeltoMacZenTransitionSurface(QWidget* materialView, const std::vector<QWidget*>& contentViews,
                                 VeltoMacZenCollapseAnchor collapseAnchor);

    QPointer<QWidget> surface;
    QPointer<QWidget> materialView;
    std::vector<QPointer<QWidget>> contentViews;
    VeltoMacZenCollapseAnchor collapseAnchor = VeltoMacZenCollapseAnchor::center;
    // The material view's frame in its parent's coordinates.
    QRectF restingFrame;

    // The pill the frame shrinks to: 0.72 of its height tall, 0.9 of its
    // height wide (at least as wide as tall, at most the frame's width), at
    // the frame's trailing edge or centre, vertically centred.
    static QRectF collapseRectangle(const QRectF& frame, VeltoMacZenCollapseAnchor anchor);
    QRectF collapseRectangle() const { return collapseRectangle(restingFrame, collapseAnchor); }
};

// The surfaces a zen transition animates: the format bar (primary), the
// construct control (secondary) and the token badge (edge), each when it changes.
struct VeltoMacZenTransitionSurfaces {
    std::optional<VeltoMacZenTransitionSurface> primary;
    std::optional<VeltoMacZenTransitionSurface> secondary;
    std::optional<VeltoMacZenTransitionSurface> edge;

    // Those present, in the order primary, secondary, edge.
    std::vector<VeltoMacZenTransitionSurface> all() const;
    bool isEmpty() const { return !primary && !secondary && !edge; }
};

} // namespace velto
