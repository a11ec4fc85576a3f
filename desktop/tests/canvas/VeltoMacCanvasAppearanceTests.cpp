/*
 * Tests how stored appearance preferences reach a canvas, and how menu-style actions change them.
 * The static actions write to a defaults store and post a change notification; a canvas reads the
 * store only when it applies or configures itself, then calls back to its host for layout, redraw
 * or find bar work. The tests count those posts and callbacks to catch missing or repeated work.
 * Notifications for a configured canvas wait on a manual scheduler, so a test must run it before
 * looking at the result.
 */
#include "desktop/canvas/VeltoMacCanvasAppearance.hpp"

#include <QAction>
#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include "desktop/appearance/VeltoMacAppearancePreferences.hpp"
#include "desktop/canvas/VeltoMacCanvasPreference.hpp"
#include "desktop/tests/appearance/AppearanceTestSupport.hpp"
#include "platform/notifications/NotificationCenter.hpp"

namespace velto {
namespace {

using Preference = VeltoMacCanvasPreference;

// A store, a centre on the same manual main queue, and a count of posts.
struct Fixture {
    // Declared first because the centre is built from this store's scheduler and must not outlive
    // it.
    testing::TestDefaults store;
    NotificationCenter center{MainQueue(store.scheduler)};
    int posts = 0;
    // Delivery on the posting thread counts a post at once, without running the scheduler. The
    // lambda captures this, so a fixture must stay where it was built; being declared last, the
    // token is destroyed before the centre.
    NotificationToken counter = center.addObserver(VeltoMacCanvasAppearance::appearanceChanged(), nullptr,
                                                   NotificationCenter::Delivery::postingThread,
                                                   [this](const Notification&) { ++posts; });
    UserDefaults& defaults() { return store.defaults; }
};

// A canvas host that records what it was asked to do.
struct Host {
    VeltoAppearance appearance = VeltoAppearance::light;
    int findBar = 0;
    int layouts = 0;
    int redraws = 0;

    // The callbacks capture this, so the host must outlive any canvas built from them. The
    // appearance is read at each call, so a test can change the field and have the canvas see the
    // new value.
    VeltoMacCanvasAppearance::Host callbacks() {
        return {[this] { ++findBar; }, [this] { ++layouts; }, [this] { ++redraws; }, [this] { return appearance; }};
    }
};

// The canvas is given pointers to the fixture's store and centre, so declare the fixture and host
// before it.
VeltoMacCanvasAppearance canvasOn(Fixture& fixture, Host& host) {
    return VeltoMacCanvasAppearance(host.callbacks(), {&fixture.defaults(), &fixture.center, std::nullopt, false});
}

class VeltoMacCanvasAppearanceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QApplication keeps references to argc and argv, so they are static and last as long as
        // the process.
        static int argc = 1;
        static char name[] = "tests";
        static char* argv[] = {name, nullptr};
        // A process may hold only one application object, so one made by another suite is reused.
        // It is never deleted here.
        if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
    }
};

TEST_F(VeltoMacCanvasAppearanceTest, ZoomIsReadClampedWithItsIntegerReading) {
    struct Case {
        const char* label;
        std::optional<PropertyList> stored;
        int64_t expected;
    };
    // Limits are 50 and 300, and 110 applies only when nothing is stored. Text that is no number
    // still counts as stored, so it reads as the minimum 50 rather than as the default.
    const Case cases[] = {
        {"nothing stored", std::nullopt, 110}, {"below the minimum", PropertyList(int64_t{20}), 50},
        {"above the maximum", PropertyList(int64_t{1000}), 300}, {"non-numeric text", PropertyList("abc"), 50},
        {"numeric text", PropertyList("150"), 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture fixture;
        if (c.stored) fixture.defaults().set(Preference::zoomKey, *c.stored);
        EXPECT_EQ(Preference::zoomPercent(fixture.defaults()), c.expected);
    }
    Fixture fixture;
    // The setter clamps too: 7 is stored as 50, which the raw integer read below shows without the
    // clamping getter.
    Preference::setZoomPercent(7, fixture.defaults());
    EXPECT_EQ(fixture.defaults().integer(Preference::zoomKey), 50);
}

TEST_F(VeltoMacCanvasAppearanceTest, ZoomActionsStepClampStoreAndPost) {
    using Action = void (*)(UserDefaults&, NotificationCenter&);
    struct Case {
        const char* label;
        std::optional<int64_t> stored;
        Action action;
        int64_t expected;
    };
    // A step is ten points, clamped afterwards: 295 + 10 = 305 becomes 300, and 55 - 10 = 45
    // becomes 50. With nothing stored the step starts from the default 110, giving 120 or 100.
    const Case cases[] = {
        {"in from 295", 295, &VeltoMacCanvasAppearance::zoomIn, 300},
        {"in from 300", 300, &VeltoMacCanvasAppearance::zoomIn, 300},
        {"in from nothing", std::nullopt, &VeltoMacCanvasAppearance::zoomIn, 120},
        {"out from 55", 55, &VeltoMacCanvasAppearance::zoomOut, 50},
        {"out from nothing", std::nullopt, &VeltoMacCanvasAppearance::zoomOut, 100},
        {"actual size", 250, &VeltoMacCanvasAppearance::actualSize, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture fixture;
        if (c.stored) fixture.defaults().set(Preference::zoomKey, *c.stored);
        c.action(fixture.defaults(), fixture.center);
        EXPECT_EQ(fixture.defaults().integer(Preference::zoomKey), c.expected);
        // One post per action, even when the value does not change, as when zooming in from 300.
        EXPECT_EQ(fixture.posts, 1);
    }
}

TEST_F(VeltoMacCanvasAppearanceTest, SelectThemeActsOnlyForAnActionNamingATheme) {
    QPushButton button;
    QAction number;
    number.setData(42);
    QAction unknown;
    unknown.setData(QString("Solarized"));
    QAction caseDiffers;
    caseDiffers.setData(QString("githublight"));
    // Senders that must be ignored: none, an object that is no action, an action holding a number,
    // an unknown name, and a known name in the wrong case. Each must leave the theme and
    // follow-system keys unset, not merely unchanged in effect.
    for (QObject* sender : std::initializer_list<QObject*>{nullptr, &button, &number, &unknown, &caseDiffers}) {
        Fixture fixture;
        VeltoMacCanvasAppearance::selectTheme(sender, fixture.defaults(), fixture.center);
        EXPECT_EQ(fixture.posts, 0);
        EXPECT_FALSE(fixture.defaults().object(Preference::themeKey).has_value());
        EXPECT_FALSE(fixture.defaults().object(Preference::followsSystemKey).has_value());
    }

    Fixture fixture;
    // A customer theme is active beforehand so that the test can see the selection remove it.
    ASSERT_TRUE(Preference::setActiveCustomTheme(testing::customerTheme(), fixture.defaults()).has_value());
    QAction valid;
    valid.setData(QString::fromUtf8(rawValue(VeltoThemeName::githubLight).data()));
    VeltoMacCanvasAppearance::selectTheme(&valid, fixture.defaults(), fixture.center);
    EXPECT_EQ(fixture.posts, 1);
    EXPECT_EQ(Preference::themeName(fixture.defaults()), VeltoThemeName::githubLight);
    EXPECT_FALSE(Preference::activeCustomTheme(fixture.defaults()).has_value());
    // Choosing a theme also stores an explicit false, since an unset key reads as following the
    // system.
    EXPECT_EQ(fixture.defaults().object(Preference::followsSystemKey), PropertyList(false));
}

TEST_F(VeltoMacCanvasAppearanceTest, ToggleFollowSystemDropsTheCustomerThemeOnlyWhenTurningOn) {
    Fixture fixture;
    ASSERT_TRUE(Preference::setActiveCustomTheme(testing::customerTheme(), fixture.defaults()).has_value());
    // Removed after the theme is set, so the first toggle starts from an unset key. Unset reads as
    // true, so that toggle stores false and the next one true.
    fixture.defaults().remove(Preference::followsSystemKey);
    VeltoMacCanvasAppearance::toggleFollowSystemAppearance(fixture.defaults(), fixture.center);
    EXPECT_EQ(fixture.defaults().object(Preference::followsSystemKey), PropertyList(false));
    EXPECT_TRUE(Preference::activeCustomTheme(fixture.defaults()).has_value());
    VeltoMacCanvasAppearance::toggleFollowSystemAppearance(fixture.defaults(), fixture.center);
    EXPECT_EQ(fixture.defaults().object(Preference::followsSystemKey), PropertyList(true));
    EXPECT_FALSE(Preference::activeCustomTheme(fixture.defaults()).has_value());
    EXPECT_EQ(fixture.posts, 2);
}

TEST_F(VeltoMacCanvasAppearanceTest, BooleanPreferencesFallBackForOtherStoredTypes) {
    Fixture fixture;
    auto& defaults = fixture.defaults();
    EXPECT_TRUE(Preference::showsSelectionToolbar(defaults));
    EXPECT_FALSE(Preference::usesCoreTextFontSmoothing(defaults));
    EXPECT_TRUE(Preference::followsSystemAppearance(defaults));
    // An integer 0 is not taken as false, nor the text "yes" as true. Each getter returns its own
    // default: true for the toolbar and for following the system, false for smoothing.
    defaults.set(Preference::selectionToolbarKey, int64_t{0});
    defaults.set(Preference::coreTextFontSmoothingKey, "yes");
    defaults.set(Preference::followsSystemKey, int64_t{0});
    EXPECT_TRUE(Preference::showsSelectionToolbar(defaults));
    EXPECT_FALSE(Preference::usesCoreTextFontSmoothing(defaults));
    EXPECT_TRUE(Preference::followsSystemAppearance(defaults));
    Preference::setShowsSelectionToolbar(false, defaults);
    Preference::setUsesCoreTextFontSmoothing(true, defaults);
    EXPECT_FALSE(Preference::showsSelectionToolbar(defaults));
    EXPECT_TRUE(Preference::usesCoreTextFontSmoothing(defaults));
    // Writing follow-system true drops a customer theme; false keeps it.
    ASSERT_TRUE(Preference::setActiveCustomTheme(testing::customerTheme(), defaults).has_value());
    Preference::setFollowsSystemAppearance(false, defaults);
    EXPECT_TRUE(Preference::activeCustomTheme(defaults).has_value());
    Preference::setFollowsSystemAppearance(true, defaults);
    EXPECT_FALSE(Preference::activeCustomTheme(defaults).has_value());
    // Unknown theme text reads as the default theme.
    defaults.set(Preference::themeKey, "NoSuchTheme");
    EXPECT_EQ(Preference::themeName(defaults), defaultVeltoThemeName);
}

TEST_F(VeltoMacCanvasAppearanceTest, ApplyingPreferencesInstallsTheResolvedThemeAndZoom) {
    Fixture fixture;
    Host host;
    auto canvas = canvasOn(fixture, host);
    int themeChanges = 0;
    canvas.onThemeChange = [&](const VeltoThemeDefinition&) { ++themeChanges; };
    // Set before applying, because the measurer checked below must carry both the document's URL
    // and its image authorization.
    canvas.documentURL = "/notes/a.md";
    canvas.remoteImageAuthorization = VeltoRemoteImageAuthorization::documentAction;
    // These setters post nothing to the canvas; the new values take effect only through the
    // explicit apply below.
    Preference::setZoomPercent(150, fixture.defaults());
    Preference::setThemeName(VeltoThemeName::githubDark, fixture.defaults());
    Preference::setFollowsSystemAppearance(false, fixture.defaults());
    canvas.applyAppearancePreferences();
    EXPECT_EQ(canvas.themeSnapshot(), VeltoThemeSnapshot::builtIn(VeltoThemeName::githubDark));
    EXPECT_EQ(canvas.metrics().zoomPercent(), 150);
    EXPECT_EQ(canvas.metrics().themeName(), VeltoThemeName::githubDark);
    const auto& measurer = canvas.measurer();
    EXPECT_DOUBLE_EQ(measurer->zoom(), 1.5);
    EXPECT_EQ(measurer->documentURL(), canvas.documentURL);
    EXPECT_EQ(measurer->remoteImageAuthorization(), VeltoRemoteImageAuthorization::documentAction);
    // One apply reports the theme, refreshes the find bar and lays out once each, although zoom
    // and theme both changed.
    EXPECT_EQ((std::tuple{themeChanges, host.findBar, host.layouts}), (std::tuple{1, 1, 1}));
}

TEST_F(VeltoMacCanvasAppearanceTest, OnlyAFollowingCanvasSwitchesWithTheSystem) {
    for (const bool follows : {false, true}) {
        SCOPED_TRACE(follows);
        Fixture fixture;
        Host host;
        auto canvas = canvasOn(fixture, host);
        Preference::setThemeName(VeltoThemeName::githubLight, fixture.defaults());
        Preference::setFollowsSystemAppearance(follows, fixture.defaults());
        host.appearance = VeltoAppearance::light;
        canvas.applyAppearancePreferences();
        // Kept as a copy, so it still holds the light theme after the canvas switches.
        const auto light = canvas.themeSnapshot();
        host.appearance = VeltoAppearance::dark;
        // The host only changes its answer; the canvas learns of the switch through this call.
        canvas.effectiveAppearanceDidChange();
        const auto selection = VeltoMacAppearancePreferences::selection(fixture.defaults());
        EXPECT_EQ(light, VeltoMacAppearancePreferences::resolvedThemeSnapshot(selection, VeltoAppearance::light));
        if (follows) {
            EXPECT_EQ(canvas.themeSnapshot(),
                      VeltoMacAppearancePreferences::resolvedThemeSnapshot(selection, VeltoAppearance::dark));
            EXPECT_NE(canvas.themeSnapshot(), light);
            // One layout comes from the first apply and one from the switch. A canvas that does
            // not follow keeps the count at 1, so it does no needless layout.
            EXPECT_EQ(host.layouts, 2);
        } else {
            EXPECT_EQ(canvas.themeSnapshot(), light);
            EXPECT_EQ(host.layouts, 1);
        }
    }
}

TEST_F(VeltoMacCanvasAppearanceTest, APreviewKeepsItsThemeAndWithholdsRemoteImages) {
    Fixture fixture;
    Host host;
    auto canvas = canvasOn(fixture, host);
    int themeChanges = 0;
    canvas.onThemeChange = [&](const VeltoThemeDefinition&) { ++themeChanges; };
    canvas.remoteImageAuthorization = VeltoRemoteImageAuthorization::documentAction;
    // The arguments show up below as a 12 point body, a 4096 byte prefix and a zoom of 0.8, that
    // is 80 percent.
    canvas.applyPreview(VeltoThemeName::tessarwick, 12, 4096, 0.8);
    EXPECT_TRUE(canvas.isPreview);
    EXPECT_TRUE(canvas.initializedRemoteImageAuthorization);
    // The preview overrides the authorization granted above and marks it initialized.
    EXPECT_EQ(canvas.remoteImageAuthorization, VeltoRemoteImageAuthorization::withheld);
    EXPECT_EQ(canvas.previewPrefixBytes, 4096u);
    EXPECT_EQ(canvas.metrics().zoomPercent(), 80);
    // Quarter points before zoom: 12 * 4 = 48. The measurer's font below does include zoom: 12 *
    // 0.8 = 9.6 points.
    EXPECT_EQ(canvas.metrics().bodyPointSizeQuarters(), 48);
    EXPECT_DOUBLE_EQ(canvas.measurer()->bodyFont().size, 12 * 0.8);
    EXPECT_EQ(canvas.measurer()->remoteImageAuthorization(), VeltoRemoteImageAuthorization::withheld);
    EXPECT_EQ((std::tuple{themeChanges, host.findBar, host.layouts}), (std::tuple{0, 0, 0}));

    // Following the system in dark mode would switch an ordinary canvas, so an unchanged theme
    // shows that the preview ignores both.
    Preference::setFollowsSystemAppearance(true, fixture.defaults());
    host.appearance = VeltoAppearance::dark;
    canvas.effectiveAppearanceDidChange();
    EXPECT_EQ(canvas.themeSnapshot(), VeltoThemeSnapshot::builtIn(VeltoThemeName::tessarwick));
    // Configuring a preview copies no smoothing and observes nothing.
    Preference::setUsesCoreTextFontSmoothing(true, fixture.defaults());
    canvas.configure();
    EXPECT_FALSE(canvas.usesCoreTextFontSmoothing);
    fixture.center.post(VeltoMacCanvasAppearance::appearanceChanged());
    // Running the queue gives a wrongly registered observer its chance to act; without it the zero
    // below would prove nothing.
    fixture.store.scheduler->runDue();
    EXPECT_EQ(host.layouts, 0);
}

TEST_F(VeltoMacCanvasAppearanceTest, ConfigurationObservesChangesOnceWhileTheCanvasLives) {
    Fixture fixture;
    Host host;
    Preference::setUsesCoreTextFontSmoothing(true, fixture.defaults());
    {
        auto canvas = canvasOn(fixture, host);
        canvas.configure();
        // The second call must not register a second observer, or the single post below would
        // cause two layouts.
        canvas.configure();
        EXPECT_TRUE(canvas.usesCoreTextFontSmoothing);
        fixture.center.post(VeltoMacCanvasAppearance::appearanceChanged());
        fixture.store.scheduler->runDue();
        EXPECT_EQ(host.layouts, 1);

        Preference::setUsesCoreTextFontSmoothing(false, fixture.defaults());
        // A smoothing change needs only a redraw: the layout count stays at 1, as the check after
        // this block confirms.
        canvas.fontSmoothingPreferenceDidChange();
        EXPECT_FALSE(canvas.usesCoreTextFontSmoothing);
        EXPECT_EQ(host.redraws, 1);
    }
    // The canvas is gone by now, so its observation must have ended with it. A surviving observer
    // would raise the count to 2 or use a dead canvas.
    fixture.center.post(VeltoMacCanvasAppearance::appearanceChanged());
    fixture.store.scheduler->runDue();
    EXPECT_EQ(host.layouts, 1);
}

TEST_F(VeltoMacCanvasAppearanceTest, MetricsAndMeasurerAreBuiltLazilyFromTheSnapshot) {
    Fixture fixture;
    Host host;
    auto canvas = canvasOn(fixture, host);
    const auto& definition = canvas.themeDefinition();
    EXPECT_EQ(canvas.themeSnapshot(), VeltoThemeSnapshot::builtIn(defaultVeltoThemeName));
    // The zoom is 1.0, not the 110 percent that an empty store reads as, because no preferences
    // have been applied yet.
    EXPECT_EQ(canvas.metrics(), StyleMetricsID(defaultVeltoThemeName, definition.appearance,
                                               definition.typography.canvasBodySize, 1.0, 1));
    const auto measurer = canvas.measurer();
    // Repeated reads return the same measurer, so it is built once and kept.
    EXPECT_EQ(canvas.measurer(), measurer);
    EXPECT_EQ(measurer->remoteImageAuthorization(), VeltoRemoteImageAuthorization::withheld);
    EXPECT_FALSE(measurer->documentURL().has_value());
    // Setting null drops the kept measurer, and the next read builds another. The local handle
    // still names the old one for comparison.
    canvas.setMeasurer(nullptr);
    EXPECT_NE(canvas.measurer(), measurer);
}

} // namespace
} // namespace velto
