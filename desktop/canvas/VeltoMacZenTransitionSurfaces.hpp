#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

namespace velto {

// A floating chrome view that a zen transition dissolves or materializes.
struct VeltoMacZenTransitionSurface {
    explicit VeltoMacZenTransitionSurface(QWidget* surface) : surface(surface) {}
    QPointer<QWidget> surface;
};

// The surfaces a zen transition animates: the format bar (primary), the
// construct control (secondary) and the token badge (edge), each when it changes.
struct VeltoMacZenTransitionSurfaces {
    std::optional<VeltoMacZenTransitionSurface> primary;
    std::optional<VeltoMacZenTransitionSurface> secondary;
    std::optional<VeltoMacZenTransitionSurface> edge;
};

} // namespace velto
