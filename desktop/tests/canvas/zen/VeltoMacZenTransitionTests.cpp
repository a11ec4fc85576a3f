/*
 * Runs zen mode transitions in both directions on a manual clock and checks the order of phases,
 * the single state switch, the timing and the return of surfaces to rest. A transition takes a
 * direction, a callback that supplies the surfaces, a window and a callback that switches the
 * state; the tests then step frames through the driver until the phase is idle. The chrome height
 * lost on entering is kept in the transition object and sizes the cover on leaving, so a test of
 * that link has to use one object for both directions.
 */
#include "desktop/canvas/zen/VeltoMacZenTransition.hpp"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <utility>
#include <vector>

#include "desktop/canvas/chrome/VeltoMacFormatBar.hpp"
#include "desktop/canvas/zen/VeltoMacZenChromeCover.hpp"
#include "desktop/canvas/zen/VeltoMacZenInteractionShield.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "desktop/tests/canvas/zen/ZenTestSupport.hpp"

namespace velto {
namespace {

using Direction = VeltoMacZenTransition::Direction;
using Phase = VeltoMacZenTransition::Phase;

// Member order matters: the driver refers to the scheduler and the bar is created as a child of
// the central widget, so the scheduler and the window must be declared before them. The window's
// widget tree owns the bar, hence the raw pointer.
class ZenTransitionTest : public testing::CanvasTest {
protected:
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    testing::ManualAnimationDriver driver{*scheduler};
    VeltoMacZenTransitionAccessibility accessibility;
    testing::ZenWindow zen;
    VeltoMacFormatBar* bar = new VeltoMacFormatBar(QRectF(100, 10, 300, 40), zen.central);
    int stateCalls = 0;

    void SetUp() override {
        bar->show();
        zen.layOut();
    }

    // The callback reads the fixture's field at the moment it is called, so a test can change the
    // accessibility settings up to the call of perform.
    std::unique_ptr<VeltoMacZenTransition> makeTransition(double scale = 1) {
        return std::make_unique<VeltoMacZenTransition>([this] { return accessibility; }, scale);
    }
    std::function<VeltoMacZenTransitionSurfaces()> barSurfaces() {
        return [this] {
            VeltoMacZenTransitionSurfaces surfaces;
            surfaces.primary.emplace(bar);
            return surfaces;
        };
    }
    // Counts its calls and shows the toolbar only outside zen mode.
    std::function<void()> toolbarState(Direction direction, int* calls = nullptr) {
        return [this, direction, calls] {
            // Runs that overlap need counters of their own, or their switches would add up in
            // stateCalls and could not be told apart.
            ++(calls ? *calls : stateCalls);
            zen.toolbar->setVisible(direction == Direction::leaving);
        };
    }
    // A null window stands for the fixture's own here, so a run without a window has to call
    // perform on the transition directly.
    void perform(VeltoMacZenTransition& transition, Direction direction, QWidget* window = nullptr,
                 int* calls = nullptr) {
        transition.perform(direction, barSurfaces(), window ? window : &zen.window, toolbarState(direction, calls));
    }
    // Gives up after 30 seconds of manual time and answers false, so a stuck transition fails the
    // caller's assertion instead of hanging.
    bool idle(const VeltoMacZenTransition& transition) {
        return driver.runUntil([&] { return transition.phase() == Phase::idle; });
    }
    std::size_t shieldCount() const { return zen.window.findChildren<VeltoMacZenInteractionShield*>().size(); }

    // Back where it rested, drawn without effects, its constraints and
    // accessibility restored.
    void expectAtRest(const QRect& frame, QSize minimum, QLayout::SizeConstraint constraint) {
        EXPECT_EQ(bar->geometry(), frame);
        EXPECT_EQ(bar->graphicsEffect(), nullptr);
        EXPECT_EQ(bar->stackView()->graphicsEffect(), nullptr);
        EXPECT_EQ(bar->minimumSize(), minimum);
        if (bar->layout()) {
            EXPECT_EQ(bar->layout()->sizeConstraint(), constraint);
        }
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(bar)->state().invisible);
        EXPECT_EQ(shieldCount(), 0u);
    }
};

TEST_F(ZenTransitionTest, ReducedMotionOrTransparencySwitchesAtOnceAndStillMeasuresTheDelta) {
    const struct {
        const char* name;
        VeltoMacZenTransitionAccessibility accessibility;
        bool animationsEnabled;
    } cases[] = {
        {"reduce motion", {true, false}, true},
        {"reduce transparency", {false, true}, true},
        {"animations off", {false, false}, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // The switch of the previous case hid the toolbar; it has to be back and laid out before
        // the row is measured again.
        zen.toolbar->show();
        zen.layOut();
        const int row = zen.rowHeight();
        ASSERT_GT(row, 1);
        accessibility = entry.accessibility;
        auto transition = makeTransition();
        transition->setAnimationsEnabled(entry.animationsEnabled);
        stateCalls = 0;
        perform(*transition, Direction::entering);
        EXPECT_EQ(stateCalls, 1);
        EXPECT_EQ(transition->phase(), Phase::idle);
        EXPECT_EQ(transition->chromeCover(), nullptr);
        EXPECT_EQ(shieldCount(), 0u);
        // A hidden row still measures 1, so a row of 30 gives a delta of 30 - 1 = 29.
        EXPECT_DOUBLE_EQ(transition->chromeHeightDelta(), row - 1);
    }
}

TEST_F(ZenTransitionTest, EnteringWithNeitherSurfacesNorWindowIsSynchronous) {
    auto transition = makeTransition();
    transition->perform(Direction::entering, [] { return VeltoMacZenTransitionSurfaces{}; }, nullptr,
                        [this] { ++stateCalls; });
    EXPECT_EQ(stateCalls, 1);
    EXPECT_EQ(transition->phase(), Phase::idle);
}

TEST_F(ZenTransitionTest, PhasesRunInOrderWithTheSwitchBetweenThem) {
    auto transition = makeTransition();
    // Samples the phase and the call count before the first frame and then between frames, keeping
    // a pair only when it differs from the last one. runUntil asks once more after its loop ends,
    // and the same comparison keeps that from adding a duplicate.
    const auto record = [&](Direction direction) {
        std::vector<std::pair<Phase, int>> seen;
        stateCalls = 0;
        perform(*transition, direction);
        seen.emplace_back(transition->phase(), stateCalls);
        driver.runUntil([&] {
            const std::pair<Phase, int> now{transition->phase(), stateCalls};
            if (seen.back() != now) seen.push_back(now);
            return now.first == Phase::idle;
        });
        return seen;
    };
    // The second and third pairs differ only in the count: the switch comes while the material is
    // already dissolving, not as that phase begins, so the toolbar stays up while the controls
    // fade.
    EXPECT_EQ(record(Direction::entering),
              (std::vector<std::pair<Phase, int>>{{Phase::controlsDissolving, 0},
                                                  {Phase::materialDissolving, 0},
                                                  {Phase::materialDissolving, 1},
                                                  {Phase::idle, 1}}));
    EXPECT_TRUE(zen.toolbar->isHidden());
    EXPECT_GT(transition->chromeHeightDelta(), 0);
    EXPECT_EQ(record(Direction::leaving),
              (std::vector<std::pair<Phase, int>>{{Phase::materializing, 0}, {Phase::materializing, 1}, {Phase::idle, 1}}));
    EXPECT_FALSE(zen.toolbar->isHidden());
    EXPECT_EQ(transition->chromeCover(), nullptr);
}

TEST_F(ZenTransitionTest, EnteringLastsItsStepsTimesTheScale) {
    const struct {
        double scale;
        double seconds;
    } cases[] = {{5.0, 1.8}, {1.0, 0.36}, {4.9, 0.36}};
    // A scale of 5 gives 5 * 0.36 = 1.8 seconds. 4.9 is not taken as a slower speed but falls back
    // to 1, hence 0.36 again.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.scale);
        zen.toolbar->show();
        zen.layOut();
        auto transition = makeTransition(entry.scale);
        const double start = scheduler->now();
        perform(*transition, Direction::entering);
        ASSERT_TRUE(idle(*transition));
        // The phase is only sampled between frames of 10 ms, so the tolerance leaves room for five
        // of them.
        EXPECT_NEAR(scheduler->now() - start, entry.seconds, 0.05);
    }
}

TEST(VeltoMacZenTransitionDebugTest, OnlyExactlyOneSlowsTheTransitionDown) {
    const std::string name(VeltoMacZenTransitionDebug::slowMotionEnvironment);
    // The literal pins the variable's name, so changing the constant alone fails here.
    EXPECT_EQ(name, "VELTO_DEBUG_ZEN_TRANSITION_5X");
    const struct {
        std::map<std::string, std::string> environment;
        double scale;
    } cases[] = {{{{name, "1"}}, 5.0}, {{{name, "true"}}, 1.0}, {{{name, "5"}}, 1.0}, {{}, 1.0}};
    for (const auto& entry : cases) EXPECT_EQ(VeltoMacZenTransitionDebug::durationScale(entry.environment), entry.scale);
    EXPECT_EQ(VeltoMacZenTransition({}, 5.0).durationScale(), 5.0);
    EXPECT_EQ(VeltoMacZenTransition({}, 4.9).durationScale(), 1.0);
}

TEST(VeltoMacZenTransitionSurfaceTest, CollapseRectanglesShrinkToAPillAtTheAnchor) {
    using Anchor = VeltoMacZenCollapseAnchor;
    // The height is 40 * 0.72 = 28.8 and the width 1.25 times that, 36. Centered on both axes, x
    // is 100 + (300 - 36) / 2 = 232 and y is 10 + (40 - 28.8) / 2 = 15.6.
    const QRectF bar = VeltoMacZenTransitionSurface::collapseRectangle(QRectF(100, 10, 300, 40), Anchor::center);
    EXPECT_NEAR(bar.x(), 232, 1e-9);
    EXPECT_NEAR(bar.y(), 15.6, 1e-9);
    EXPECT_NEAR(bar.width(), 36, 1e-9);
    EXPECT_NEAR(bar.height(), 28.8, 1e-9);
    // The same proportions give 23 * 0.72 = 16.56 by 20.7. Only the horizontal placement differs:
    // x is 564 - 20.7 = 543.3, while y stays centered at 600 + (23 - 16.56) / 2 = 603.22.
    const QRectF badge = VeltoMacZenTransitionSurface::collapseRectangle(QRectF(500, 600, 64, 23), Anchor::trailing);
    EXPECT_NEAR(badge.x(), 543.3, 1e-9);
    EXPECT_NEAR(badge.y(), 603.22, 1e-9);
    EXPECT_NEAR(badge.width(), 20.7, 1e-9);
    EXPECT_NEAR(badge.height(), 16.56, 1e-9);
    EXPECT_EQ(badge.right(), 564) << "flush with the trailing edge";
}

TEST_F(ZenTransitionTest, ASecondToggleSettlesTheFirstWhoseSwitchNeverComes) {
    auto transition = makeTransition();
    const QRect resting = bar->geometry();
    int firstCalls = 0;
    int secondCalls = 0;
    perform(*transition, Direction::entering, nullptr, &firstCalls);
    // Stops inside the first phase, when the fade has put an effect on the controls but the switch
    // has not come; without that state the checks after the second toggle would prove nothing.
    driver.run(0.05);
    ASSERT_EQ(transition->phase(), Phase::controlsDissolving);
    ASSERT_NE(bar->stackView()->graphicsEffect(), nullptr);
    perform(*transition, Direction::leaving, nullptr, &secondCalls);
    EXPECT_EQ(bar->stackView()->graphicsEffect(), nullptr) << "the first run's surfaces are at rest";
    EXPECT_EQ(zen.window.findChildren<VeltoMacZenChromeCoverView*>().size(), 1u) << "only the new run's cover";
    ASSERT_TRUE(idle(*transition));
    // The extra second gives a leftover callback of the first run time to fire, so a count of 0
    // means it was dropped and not merely late.
    driver.run(1);
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondCalls, 1);
    EXPECT_EQ(bar->geometry(), resting);
    EXPECT_TRUE(zen.window.findChildren<VeltoMacZenChromeCoverView*>().empty());
}

TEST_F(ZenTransitionTest, ClicksOnAShieldedSurfaceLandNowhereWhileOthersWork) {
    auto* material = new QWidget(zen.central);
    material->setGeometry(20, 100, 200, 40);
    auto* inside = new QPushButton(QStringLiteral("Bold"), material);
    inside->setGeometry(5, 5, 80, 30);
    auto* outside = new QPushButton(QStringLiteral("Other"), zen.central);
    outside->setGeometry(20, 300, 80, 30);
    material->show();
    outside->show();
    int insideClicks = 0;
    int outsideClicks = 0;
    QObject::connect(inside, &QPushButton::clicked, [&] { ++insideClicks; });
    QObject::connect(outside, &QPushButton::clicked, [&] { ++outsideClicks; });
    const auto click = [this](QWidget* button) {
        // Sent to the window and not to the button, so Qt's own hit test decides which widget gets
        // the click and a shield on top can catch it.
        QTest::mouseClick(zen.window.windowHandle(), Qt::LeftButton, {}, button->mapTo(&zen.window, button->rect().center()));
    };

    auto transition = makeTransition();
    transition->perform(Direction::entering,
                        [&] {
                            VeltoMacZenTransitionSurfaces surfaces;
                            surfaces.primary.emplace(material, std::vector<QWidget*>{inside},
                                                     VeltoMacZenCollapseAnchor::center);
                            return surfaces;
                        },
                        nullptr, [] {});
    // No frame has run yet: the shield is up by the time perform returns, even though no window
    // was passed.
    ASSERT_EQ(shieldCount(), 1u);
    click(inside);
    click(outside);
    EXPECT_EQ(insideClicks, 0);
    EXPECT_EQ(outsideClicks, 1);
    ASSERT_TRUE(idle(*transition));
    click(inside);
    EXPECT_EQ(insideClicks, 1);
}

TEST_F(ZenTransitionTest, FocusInsideAShieldedSurfaceIsCleared) {
    auto* material = new QWidget(zen.central);
    material->setGeometry(20, 100, 200, 40);
    auto* field = new QLineEdit(material);
    material->show();
    // The application's focus widget belongs to the active window, so the window is made active
    // before the field asks for focus.
    QApplication::setActiveWindow(&zen.window);
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    auto transition = makeTransition();
    transition->perform(Direction::entering,
                        [&] {
                            VeltoMacZenTransitionSurfaces surfaces;
                            surfaces.primary.emplace(material);
                            return surfaces;
                        },
                        nullptr, [] {});
    // Again no frame has run, so the focus went away within perform. Catching clicks alone would
    // not stop keys from reaching a field that already had the focus.
    EXPECT_NE(QApplication::focusWidget(), field);
    // The active window is state of the whole application, so it is reset for the tests that
    // follow.
    QApplication::setActiveWindow(nullptr);
}

TEST_F(ZenTransitionTest, LeavingExpandsTheCoverByTheDeltaMeasuredWhenEntering) {
    const int row = zen.rowHeight();
    // The cover's height when the state switches, right after it grew.
    const auto coverHeightWhenGrown = [&](VeltoMacZenTransition& transition) {
        zen.toolbar->hide();
        zen.layOut();
        // Stays -1 unless exactly one cover exists at the switch, so a missing or doubled cover
        // cannot pass for a height.
        int height = -1;
        transition.perform(Direction::leaving, [] { return VeltoMacZenTransitionSurfaces{}; }, &zen.window, [&] {
            const auto covers = zen.window.findChildren<VeltoMacZenChromeCoverView*>();
            if (covers.size() == 1) height = covers.front()->height();
        });
        EXPECT_TRUE(idle(transition));
        return height;
    };
    auto fresh = makeTransition();
    // The hidden row measures 1 and the delta is 0, so the view would be 1 + 0 - 1 = 0 high and is
    // raised to the least height of 1.
    EXPECT_EQ(coverHeightWhenGrown(*fresh), 1) << "no delta measured: only the current height";

    zen.toolbar->show();
    zen.layOut();
    auto entered = makeTransition();
    perform(*entered, Direction::entering);
    ASSERT_TRUE(idle(*entered));
    // The current height of 1 grows by the stored delta of row - 1, less the one pixel left free
    // at the top: for a row of 30, 1 + 29 - 1 = 29.
    EXPECT_EQ(coverHeightWhenGrown(*entered), row - 1);
}

TEST_F(ZenTransitionTest, EverySurfaceIsAtRestAfterARunAndAfterASettle) {
    const QRect resting = bar->geometry();
    const QSize minimum = bar->minimumSize();
    const QLayout::SizeConstraint constraint = bar->layout() ? bar->layout()->sizeConstraint() : QLayout::SetDefaultConstraint;
    auto transition = makeTransition();

    perform(*transition, Direction::entering);
    driver.run(VeltoMacZenTransition::contentFadeSeconds + 0.05);
    ASSERT_EQ(transition->phase(), Phase::materialDissolving);
    EXPECT_NE(bar->geometry(), resting) << "collapsing";
    // Qt does not let a widget's geometry go below its minimum size, so the minimum has to be
    // dropped for the collapse and put back afterwards.
    EXPECT_EQ(bar->minimumSize(), QSize(0, 0));
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(bar);
    EXPECT_TRUE(access->state().invisible);
    EXPECT_EQ(access->childCount(), 0);
    ASSERT_TRUE(idle(*transition));
    expectAtRest(resting, minimum, constraint);
    // Shows that the bar has accessible children at rest, so the 0 seen during the run came from
    // hiding them.
    EXPECT_GT(QAccessible::queryAccessibleInterface(bar)->childCount(), 0);

    perform(*transition, Direction::leaving);
    // Lands after the cover has grown but before the run ends, so that settling has a
    // half-finished run to undo.
    driver.run(VeltoMacZenTransition::growSeconds + 0.03);
    ASSERT_EQ(transition->phase(), Phase::materializing);
    // Settling is complete when the call returns; no frame is run before the checks below.
    transition->cancelAndSettle();
    EXPECT_EQ(transition->phase(), Phase::idle);
    EXPECT_EQ(transition->chromeCover(), nullptr);
    expectAtRest(resting, minimum, constraint);
}

} // namespace
} // namespace velto
