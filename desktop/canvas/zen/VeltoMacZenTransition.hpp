#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QLayout>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include "desktop/canvas/zen/VeltoMacZenTransitionSurfaces.hpp"

class QMainWindow;
class QObject;
class QParallelAnimationGroup;

namespace velto {

class VeltoMacZenAnimationStep;
class VeltoMacZenChromeCover;

// The accessibility settings a transition honours: either makes every run
// immediate.
struct VeltoMacZenTransitionAccessibility {
    bool reducesMotion = false;
    bool reducesTransparency = false;

    // The desktop's reduced-motion setting and its increased contrast, which
    // also reduces transparency, read now.
    static VeltoMacZenTransitionAccessibility current();
    friend bool operator==(const VeltoMacZenTransitionAccessibility&,
                           const VeltoMacZenTransitionAccessibility&) = default;
};

namespace VeltoMacZenTransitionDebug {
inline constexpr std::string_view slowMotionEnvironment = "VELTO_DEBUG_ZEN_TRANSITION_5X";
// 5.0 when the environment holds the slow-motion variable with exactly "1", else 1.0.
double durationScale(const std::map<std::string, std::string>& environment);
} // namespace VeltoMacZenTransitionDebug

// Animates entering and leaving zen mode: the floating chrome dissolves into
// small pills or grows out of them, and a cover hides the toolbar's row while
// the toolbar goes or comes back. The state closure is called once per run,
// when the old chrome is out of sight and the new one not yet shown, unless
// a newer run or a cancel supersedes the run first. Main thread only.
class VeltoMacZenTransition {
public:
    enum class Direction : uint8_t { entering, leaving };
    enum class Phase : uint8_t { idle, controlsDissolving, materialDissolving, materializing };
    using AccessibilityReader = std::function<VeltoMacZenTransitionAccessibility()>;

    // What the last `perform` was given, for tests.
    struct Run {
        Direction direction = Direction::entering;
        QPointer<QWidget> windowChrome;
        VeltoMacZenTransitionSurfaces surfaces;
    };

    // The accessibility is read at the start of every run. The stored scale
    // is 5 when exactly 5 is given and 1 otherwise.
    explicit VeltoMacZenTransition(AccessibilityReader accessibility = &VeltoMacZenTransitionAccessibility::current,
                                   double durationScale = defaultDurationScale());
    ~VeltoMacZenTransition();
    VeltoMacZenTransition(const VeltoMacZenTransition&) = delete;
    VeltoMacZenTransition& operator=(const VeltoMacZenTransition&) = delete;

    // The scale of the process environment.
    static double defaultDurationScale();

    // `windowChrome` is the main window whose toolbar changes, or none. The
    // surfaces are asked once: at the start when entering, after the state
    // closure when leaving.
    void perform(Direction direction, const std::function<VeltoMacZenTransitionSurfaces()>& surfaces,
                 QWidget* windowChrome, const std::function<void()>& applyState);
    // Ends a running transition at once, every view at rest, without calling
    // its state closure.
    void cancelAndSettle();

    Phase phase() const { return phase_; }
    bool animationsEnabled() const { return animationsEnabled_; }
    void setAnimationsEnabled(bool enabled) { animationsEnabled_ = enabled; }
    double durationScale() const { return durationScale_; }
    // How much the toolbar's row shrank when zen mode was last entered with a window.
    double chromeHeightDelta() const { return chromeHeightDelta_; }
    const VeltoMacZenChromeCover* chromeCover() const { return chromeCover_.get(); }
    const std::optional<Run>& lastRunForTesting() const { return lastRun_; }

    // The step lengths in seconds before scaling.
    static constexpr double contentFadeSeconds = 0.07;
    static constexpr double collapseSeconds = 0.15;
    static constexpr double growSeconds = 0.14;

private:
    struct Held {
        VeltoMacZenTransitionSurface surface;
        QSize minimumSize;
        std::optional<QLayout::SizeConstraint> constraint;
    };

    AccessibilityReader accessibility_;
    double durationScale_;
    bool animationsEnabled_ = true;
    Phase phase_ = Phase::idle;
    uint64_t generation_ = 0;
    std::vector<Held> active_;
    std::vector<QPointer<QWidget>> shields_;
    std::unique_ptr<VeltoMacZenChromeCover> chromeCover_;
    double chromeHeightDelta_ = 0;
    // Owns the animation groups, so none outlives the transition.
    std::unique_ptr<QObject> groups_;
    QPointer<QParallelAnimationGroup> group_;
    std::optional<Run> lastRun_;

    void runStep(double seconds, const std::function<void(VeltoMacZenAnimationStep&)>& changes,
                 std::function<void()> completion);
    void retireGroup();
    // The content views fade in while the cover fades out, or the other way.
    void crossFade(VeltoMacZenAnimationStep& step, bool contentShows);
    void settle();
    void hold(const std::vector<VeltoMacZenTransitionSurface>& surfaces);
    void restActive();
    void removeShields();
    void removeCover();
    void enter(uint64_t generation, const QPointer<QMainWindow>& window, const std::function<void()>& applyState);
    void switchEntering(uint64_t generation, const QPointer<QMainWindow>& window,
                        const std::function<void()>& applyState);
    void materialize(const VeltoMacZenTransitionSurfaces& surfaces);
    VeltoMacZenTransitionSurfaces ask(const std::function<VeltoMacZenTransitionSurfaces()>& surfaces);
};

} // namespace velto
