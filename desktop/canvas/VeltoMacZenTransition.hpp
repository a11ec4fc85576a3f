#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "desktop/canvas/VeltoMacZenTransitionSurfaces.hpp"

namespace velto {

// The accessibility settings a transition honours.
struct VeltoMacZenTransitionAccessibility {
    bool reducesMotion = false;

    static VeltoMacZenTransitionAccessibility current() { return {}; }
    friend bool operator==(const VeltoMacZenTransitionAccessibility&,
                           const VeltoMacZenTransitionAccessibility&) = default;
};

// Animates entering and leaving zen mode. Until the animation is built it
// switches at once: `perform` calls `applyState` before it returns.
class VeltoMacZenTransition {
public:
    enum class Direction : uint8_t { entering, leaving };

    // What the last `perform` was given, for tests.
    struct Run {
        Direction direction = Direction::entering;
        QPointer<QWidget> windowChrome;
        VeltoMacZenTransitionSurfaces surfaces;
    };

    explicit VeltoMacZenTransition(VeltoMacZenTransitionAccessibility accessibility =
                                       VeltoMacZenTransitionAccessibility::current(),
                                   double durationScale = defaultDurationScale());
    // 5.0 when "VELTO_DEBUG_ZEN_TRANSITION_5X" is "1", else 1.0.
    static double defaultDurationScale();

    void perform(Direction direction, const std::function<VeltoMacZenTransitionSurfaces()>& surfaces,
                 QWidget* windowChrome, const std::function<void()>& applyState);
    // Stops a running transition at once.
    void cancelAndSettle() {}

    double durationScale() const { return durationScale_; }
    const std::optional<Run>& lastRunForTesting() const { return lastRun_; }

private:
    VeltoMacZenTransitionAccessibility accessibility_;
    double durationScale_;
    std::optional<Run> lastRun_;
};

} // namespace velto
