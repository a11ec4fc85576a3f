/*
 * Runs a zen change as a chain of timed animation groups, where the completion of one step starts
 * the next. Entering fades contents out, shrinks the surfaces, applies the new state and then
 * shrinks the cover; leaving grows the cover, applies the state, grows the surfaces and then fades
 * their contents in. perform() and cancelAndSettle() raise a generation number that later
 * callbacks compare with their own, so a superseded run stops there. hold() saves what it changes
 * on a surface, and restActive() puts it back.
 */
#include "desktop/canvas/zen/VeltoMacZenTransition.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMainWindow>
#include <QParallelAnimationGroup>
#include <QPauseAnimation>

#include "desktop/appearance/SystemAppearance.hpp"
#include "desktop/canvas/zen/VeltoMacZenAccessible.hpp"
#include "desktop/canvas/zen/VeltoMacZenAnimationStep.hpp"
#include "desktop/canvas/zen/VeltoMacZenChromeCover.hpp"
#include "desktop/canvas/zen/VeltoMacZenInteractionShield.hpp"

namespace velto {

namespace {

// A window that has been destroyed counts as 0, so callbacks may measure it without a check.
double chromeHeight(const QPointer<QMainWindow>& window) {
    return window ? VeltoMacZenChromeCover::topChromeHeight(*window) : 0;
}

// Pending layout requests first: a toolbar that lost its items asks for
// its new height through one.
void layOutNow(QMainWindow& window) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (window.layout()) window.layout()->activate();
}

// Takes off opacity effects and leaves other kinds of graphics effect in place; Qt deletes the
// effect taken off.
void removeOpacity(QWidget* view) {
    if (view && qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect())) view->setGraphicsEffect(nullptr);
}

} // namespace

VeltoMacZenTransitionAccessibility VeltoMacZenTransitionAccessibility::current() {
    const SystemAppearance& appearance = SystemAppearance::shared();
    return {appearance.reducedMotion(), appearance.increasedContrast()};
}

double VeltoMacZenTransitionDebug::durationScale(const std::map<std::string, std::string>& environment) {
    const auto found = environment.find(std::string(slowMotionEnvironment));
    return found != environment.end() && found->second == "1" ? 5.0 : 1.0;
}

VeltoMacZenTransition::VeltoMacZenTransition(AccessibilityReader accessibility, double durationScale)
    : accessibility_(std::move(accessibility)), durationScale_(durationScale == 5.0 ? 5.0 : 1.0),
      groups_(std::make_unique<QObject>()) {}

VeltoMacZenTransition::~VeltoMacZenTransition() {
    // Released without settling: the groups go with their owner, never finishing.
    for (QObject* group : groups_->children()) QObject::disconnect(group, nullptr, nullptr, nullptr);
}

double VeltoMacZenTransition::defaultDurationScale() {
    std::map<std::string, std::string> environment;
    const std::string name(VeltoMacZenTransitionDebug::slowMotionEnvironment);
    if (const char* value = std::getenv(name.c_str())) environment.emplace(name, value);
    return VeltoMacZenTransitionDebug::durationScale(environment);
}

void VeltoMacZenTransition::perform(Direction direction,
                                    const std::function<VeltoMacZenTransitionSurfaces()>& surfaces,
                                    QWidget* windowChrome, const std::function<void()>& applyState) {
    lastRun_ = Run{direction, windowChrome, {}};
    // Raised before settling, so that anything left of an earlier run finds its number stale.
    const uint64_t generation = ++generation_;
    settle();
    const VeltoMacZenTransitionAccessibility accessibility =
        accessibility_ ? accessibility_() : VeltoMacZenTransitionAccessibility{};
    const QPointer<QMainWindow> window(qobject_cast<QMainWindow*>(windowChrome));
    const auto state = [applyState] {
        if (applyState) applyState();
    };

    if (!animationsEnabled_ || accessibility.reducesMotion || accessibility.reducesTransparency) {
        // The immediate run asks for no surfaces but still measures how far the row shrank, since
        // a later animated leave grows its cover by that amount.
        const double before = chromeHeight(window);
        state();
        if (direction == Direction::entering && window) {
            layOutNow(*window);
            chromeHeightDelta_ = std::max(before - chromeHeight(window), 0.0);
        }
        return;
    }

    if (direction == Direction::entering) {
        const VeltoMacZenTransitionSurfaces set = ask(surfaces);
        if (set.isEmpty() && !window) return state();
        hold(set.all());
        // Made while the toolbar still has its old height. make() may return null, which the later
        // steps check for.
        if (window) chromeCover_ = VeltoMacZenChromeCover::make(window, false);
        return enter(generation, window, state);
    }

    // Made before the state closure, the strip has the row's height in zen mode and grows from it
    // by the delta stored on entering.
    if (window) chromeCover_ = VeltoMacZenChromeCover::make(window, true);
    if (chromeCover_) {
        phase_ = Phase::materializing;
        runStep(
            growSeconds, [this](VeltoMacZenAnimationStep& step) { chromeCover_->expand(chromeHeightDelta_, step); },
            [this, generation, surfaces, state] {
                // The toolbar returns under the opaque cover. The closure may itself start or
                // cancel a run, so the generation is compared again before going on.
                state();
                if (generation == generation_) materialize(ask(surfaces));
            });
        return;
    }
    state();
    if (generation == generation_) materialize(ask(surfaces));
}

void VeltoMacZenTransition::cancelAndSettle() {
    ++generation_;
    settle();
}

VeltoMacZenTransitionSurfaces
VeltoMacZenTransition::ask(const std::function<VeltoMacZenTransitionSurfaces()>& surfaces) {
    VeltoMacZenTransitionSurfaces set = surfaces ? surfaces() : VeltoMacZenTransitionSurfaces{};
    // Recorded when asked, so the run's surfaces stay empty when the run is immediate.
    if (lastRun_) lastRun_->surfaces = set;
    return set;
}

// At scale 1 the contents fade out and the cover fades in for 70 ms, the surfaces shrink to pills
// for 150 ms, and after the switch the cover collapses for 140 ms. With no surfaces held, the
// middle step is left out.
void VeltoMacZenTransition::enter(uint64_t generation, const QPointer<QMainWindow>& window,
                                  const std::function<void()>& applyState) {
    phase_ = Phase::controlsDissolving;
    runStep(
        contentFadeSeconds,
        [this](VeltoMacZenAnimationStep& step) { crossFade(step, false); },
        [this, generation, window, applyState] {
            if (active_.empty()) return switchEntering(generation, window, applyState);
            phase_ = Phase::materialDissolving;
            runStep(
                collapseSeconds,
                [this](VeltoMacZenAnimationStep& step) {
                    for (const Held& held : active_) {
                        step.animate(held.surface.materialView, "geometry",
                                     held.surface.collapseRectangle().toRect());
                        step.fade(held.surface.materialView, 0);
                    }
                },
                [this, generation, window, applyState] { switchEntering(generation, window, applyState); });
        });
}

void VeltoMacZenTransition::switchEntering(uint64_t generation, const QPointer<QMainWindow>& window,
                                           const std::function<void()>& applyState) {
    removeShields();
    const double before = chromeHeight(window);
    applyState();
    // The closure may have started a newer run, which has already settled this one; going on would
    // disturb the views it holds.
    if (generation != generation_) return;
    // Resting has to wait for the closure: earlier, the dissolved views would reappear at full
    // size and opacity before the state had changed.
    restActive();
    if (!window) {
        removeCover();
        phase_ = Phase::idle;
        return;
    }
    // The row's new height can be read once the layout has run. A fall from 40 to 10 stores a
    // delta of 30; a row that grew stores 0.
    layOutNow(*window);
    const double after = chromeHeight(window);
    chromeHeightDelta_ = std::max(before - after, 0.0);
    if (!chromeCover_) {
        phase_ = Phase::idle;
        return;
    }
    phase_ = Phase::materialDissolving;
    runStep(
        growSeconds, [this, after](VeltoMacZenAnimationStep& step) { chromeCover_->collapse(after, step); },
        [this] {
            removeCover();
            phase_ = Phase::idle;
        });
}

void VeltoMacZenTransition::materialize(const VeltoMacZenTransitionSurfaces& surfaces) {
    // Without surfaces to grow, a cover that is still up just needs fading out.
    if (surfaces.isEmpty()) {
        if (!chromeCover_) {
            phase_ = Phase::idle;
            return;
        }
        runStep(
            contentFadeSeconds, [this](VeltoMacZenAnimationStep& step) { chromeCover_->fadeOut(step); },
            [this] {
                removeCover();
                phase_ = Phase::idle;
            });
        return;
    }
    hold(surfaces.all());
    // The animations are given no start values and begin from the current ones, so the views must
    // be collapsed and transparent before the step starts.
    for (const Held& held : active_) {
        if (!held.surface.materialView) continue;
        held.surface.materialView->setGeometry(held.surface.collapseRectangle().toRect());
        VeltoMacZenAnimationStep::opacityEffect(held.surface.materialView)->setOpacity(0);
        for (const QPointer<QWidget>& content : held.surface.contentViews)
            if (content) VeltoMacZenAnimationStep::opacityEffect(content)->setOpacity(0);
    }
    phase_ = Phase::materializing;
    runStep(
        growSeconds,
        [this](VeltoMacZenAnimationStep& step) {
            for (const Held& held : active_) {
                step.animate(held.surface.materialView, "geometry", held.surface.restingFrame.toRect());
                step.fade(held.surface.materialView, 1);
            }
        },
        [this] {
            // The cover stays opaque while the surfaces grow and goes as their contents appear.
            // settle() then removes effects and shields; the frames are already at rest, so
            // nothing jumps.
            runStep(
                contentFadeSeconds,
                [this](VeltoMacZenAnimationStep& step) { crossFade(step, true); },
                [this] { settle(); });
        });
}

void VeltoMacZenTransition::crossFade(VeltoMacZenAnimationStep& step, bool contentShows) {
    for (const Held& held : active_)
        for (const QPointer<QWidget>& content : held.surface.contentViews) step.fade(content, contentShows ? 1 : 0);
    if (!chromeCover_) return;
    if (contentShows)
        chromeCover_->fadeOut(step);
    else
        chromeCover_->fadeIn(step);
}

// Retires the previous group, lets the caller fill a new one and starts it. changes runs before
// this returns, completion when the group ends by itself.
void VeltoMacZenTransition::runStep(double seconds, const std::function<void(VeltoMacZenAnimationStep&)>& changes,
                                    std::function<void()> completion) {
    retireGroup();
    // For example, 0.14 s at scale 5 gives 700 ms.
    const int milliseconds = static_cast<int>(std::lround(seconds * durationScale_ * 1000));
    auto* group = new QParallelAnimationGroup(groups_.get());
    group_ = group;
    // The step lasts its whole length even when little moves.
    group->addAnimation(new QPauseAnimation(milliseconds));
    VeltoMacZenAnimationStep step(group, milliseconds);
    changes(step);
    const uint64_t generation = generation_;
    QObject::connect(group, &QAbstractAnimation::finished, group, [this, generation, completion = std::move(completion)] {
        if (generation == generation_) completion();
    });
    group->start();
}

void VeltoMacZenTransition::retireGroup() {
    if (!group_) return;
    QParallelAnimationGroup* group = group_;
    group_ = nullptr;
    // Cut before stopping, so that stop() cannot run the completion.
    QObject::disconnect(group, &QAbstractAnimation::finished, nullptr, nullptr);
    group->stop();
    // Deferred, because a completion that starts the next step gets here from inside this group's
    // own finished signal.
    group->deleteLater();
}

// Retiring comes first, or a running animation could move a view after it was put back.
void VeltoMacZenTransition::settle() {
    retireGroup();
    restActive();
    removeShields();
    removeCover();
    phase_ = Phase::idle;
}

void VeltoMacZenTransition::hold(const std::vector<VeltoMacZenTransitionSurface>& surfaces) {
    for (const VeltoMacZenTransitionSurface& surface : surfaces) {
        QWidget* material = surface.materialView;
        if (!material) continue;
        // Saved before the changes below: the layout's constraint or the minimum size could keep
        // the view from shrinking to its pill.
        Held held{surface, material->minimumSize(), std::nullopt};
        if (QLayout* layout = material->layout()) {
            held.constraint = layout->sizeConstraint();
            layout->setSizeConstraint(QLayout::SetNoConstraint);
        }
        material->setMinimumSize(0, 0);
        if (material->parentWidget()) {
            // The shield stops the mouse but not the keyboard, so focus inside the surface is
            // dropped as well.
            QWidget* focus = QApplication::focusWidget();
            if (focus && (focus == material || material->isAncestorOf(focus))) focus->clearFocus();
            shields_.emplace_back(new VeltoMacZenInteractionShield(material));
        }
        active_.push_back(std::move(held));
    }
    for (const Held& held : active_) VeltoMacZenAccessible::setHidden(held.surface.materialView, true);
}

void VeltoMacZenTransition::restActive() {
    for (const Held& held : active_) {
        QWidget* material = held.surface.materialView;
        if (!material) continue;
        removeOpacity(material);
        for (const QPointer<QWidget>& content : held.surface.contentViews) removeOpacity(content);
        if (QLayout* layout = material->layout(); layout && held.constraint) layout->setSizeConstraint(*held.constraint);
        material->setMinimumSize(held.minimumSize);
        // Geometry comes last, as restoring a larger minimum size can itself resize the view.
        material->setGeometry(held.surface.restingFrame.toRect());
        VeltoMacZenAccessible::setHidden(material, false);
    }
    active_.clear();
}

void VeltoMacZenTransition::removeShields() {
    // A shield is its material view's child and may be gone with it; deleting null does nothing.
    for (const QPointer<QWidget>& shield : shields_) delete shield.data();
    shields_.clear();
}

void VeltoMacZenTransition::removeCover() {
    if (chromeCover_) chromeCover_->remove();
    chromeCover_.reset();
}

} // namespace velto
