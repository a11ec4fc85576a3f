/*
 * Checks how the desktop portal's settings and the application palette combine into an effective
 * appearance, increased contrast and reduced motion. The rules are first tested as plain
 * functions, then on objects that receive values by injection or through the portal's change slot,
 * with a counter on the changed signal. Several tests set the application palette, which is shared
 * by the whole process, so they choose it at the start and those that turn it dark set it back to
 * light at the end.
 */
#include "desktop/appearance/SystemAppearance.hpp"

#include <QApplication>
#include <QDBusVariant>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include "desktop/appearance/AppearancePalettes.hpp"

namespace velto {
namespace {

class SystemAppearanceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static because QApplication keeps references to both for as long as it lives.
        static int argc = 1;
        static char name[] = "tests";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) {
            new QApplication(argc, argv);
        }
    }
};

TEST_F(SystemAppearanceTest, ThePortalsColorSchemeDecidesThenThePalettesLightness) {
    const QColor lightWindow(0xef, 0xef, 0xef);
    const QColor darkWindow(0x20, 0x20, 0x20);
    struct Case {
        const char* label;
        std::optional<uint32_t> scheme;
        QColor window;
        VeltoAppearance appearance;
    };
    // A portal value wins over the window colour: 1 is dark, and 0, 2 or the unknown 7 are light
    // even over a dark window. Without a portal value the lightness decides: 0x20 is about 0.13
    // and gives dark, 0xef about 0.94 and gives light, and exactly 0.5 still counts as light.
    const Case cases[] = {
        {"portal dark", 1, lightWindow, VeltoAppearance::dark},
        {"portal no preference", 0, darkWindow, VeltoAppearance::light},
        {"portal light", 2, darkWindow, VeltoAppearance::light},
        {"portal unknown value", 7, darkWindow, VeltoAppearance::light},
        {"no portal, dark palette", std::nullopt, darkWindow, VeltoAppearance::dark},
        {"no portal, light palette", std::nullopt, lightWindow, VeltoAppearance::light},
        {"no portal, lightness exactly 0.5", std::nullopt, QColor::fromHslF(0, 0, 0.5), VeltoAppearance::light},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SystemAppearance::appearanceFor(c.scheme, c.window), c.appearance);
    }
    EXPECT_TRUE(SystemAppearance::increasedContrastFor(1));
    EXPECT_FALSE(SystemAppearance::increasedContrastFor(0));
    EXPECT_FALSE(SystemAppearance::increasedContrastFor(std::nullopt));
}

TEST_F(SystemAppearanceTest, InjectedValuesAreFollowedAndChangesSignalled) {
    // No colour scheme has been injected yet, so the palette set here decides the first
    // expectation.
    QApplication::setPalette(AppearancePalettes::light());
    SystemAppearance appearance(false);
    int changes = 0;
    QObject::connect(&appearance, &SystemAppearance::changed, [&] { ++changes; });
    EXPECT_EQ(appearance.effectiveAppearance(), VeltoAppearance::light);
    appearance.injectColorScheme(1);
    EXPECT_EQ(appearance.effectiveAppearance(), VeltoAppearance::dark);
    appearance.injectColorScheme(1);
    appearance.injectContrast(1);
    EXPECT_TRUE(appearance.increasedContrast());
    // Three injections but two signals: repeating colour scheme 1 changes nothing and is not
    // signalled.
    EXPECT_EQ(changes, 2);
    // Taking the scheme away hands the decision back to the palette.
    appearance.injectColorScheme(std::nullopt);
    EXPECT_EQ(appearance.effectiveAppearance(), VeltoAppearance::light);
    // The application palette is the fallback source.
    QApplication::setPalette(AppearancePalettes::dark());
    EXPECT_EQ(appearance.effectiveAppearance(), VeltoAppearance::dark);
    QApplication::setPalette(AppearancePalettes::light());
}

TEST_F(SystemAppearanceTest, ReducedMotionIsOnOnlyWhenThePortalSaysOne) {
    SystemAppearance appearance(false);
    EXPECT_FALSE(appearance.reducedMotion()) << "off where the portal lacks the key";
    for (const auto& [value, on] : {std::pair<std::optional<uint32_t>, bool>{1, true}, {0, false}, {2, false},
                                    {std::nullopt, false}}) {
        // The same object takes each value in turn, so 0 after 1 also shows that the setting can
        // be switched off again. The value 2 shows that not every nonzero number means on.
        appearance.injectReducedMotion(value);
        EXPECT_EQ(appearance.reducedMotion(), on);
    }
}

TEST_F(SystemAppearanceTest, PalettesStandInForTheNamedAppearances) {
    std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    EXPECT_EQ(AppearancePalettes::light(), fusion->standardPalette());
    EXPECT_LT(AppearancePalettes::dark().color(QPalette::Window).lightnessF(), 0.5);
    EXPECT_GT(AppearancePalettes::dark().color(QPalette::Text).lightnessF(), 0.5);
    // Two separate calls must give equal palettes.
    EXPECT_EQ(AppearancePalettes::dark(), AppearancePalettes::dark());
}

// The portal's SettingChanged signal, delivered to the slot it is connected to.
TEST_F(SystemAppearanceTest, PortalSettingChangesAreFollowed) {
    QApplication::setPalette(AppearancePalettes::light());
    SystemAppearance appearance(false);
    int changes = 0;
    QObject::connect(&appearance, &SystemAppearance::changed, [&] { ++changes; });
    // The slot is called by name, so invokeMethod returns false if its name or parameter types no
    // longer match. A failed ASSERT leaves only this lambda, not the test around it.
    auto deliver = [&](const char* group, const char* key, QVariant value) {
        ASSERT_TRUE(QMetaObject::invokeMethod(&appearance, "portalSettingChanged", Q_ARG(QString, group),
                                              Q_ARG(QString, key), Q_ARG(QDBusVariant, QDBusVariant(value))));
    };
    deliver("org.freedesktop.appearance", "color-scheme", QVariant(uint(1)));
    EXPECT_EQ(appearance.effectiveAppearance(), VeltoAppearance::dark);
    // Both deliveries carry 2, which would turn the appearance light if the group or the key were
    // ignored.
    deliver("org.freedesktop.other", "color-scheme", QVariant(uint(2)));
    deliver("org.freedesktop.appearance", "accent-color", QVariant(uint(2)));
    EXPECT_EQ(appearance.effectiveAppearance(), VeltoAppearance::dark);
    deliver("org.freedesktop.appearance", "contrast", QVariant(uint(1)));
    EXPECT_TRUE(appearance.increasedContrast());
    // A value wrapped twice, as the portal's Read answers.
    deliver("org.freedesktop.appearance", "color-scheme",
            QVariant::fromValue(QDBusVariant(QVariant(uint(0)))));
    // The inner value 0 was reached through both wrappers, since the appearance has gone from dark
    // to light.
    EXPECT_EQ(appearance.effectiveAppearance(), VeltoAppearance::light);
    // Scheme 1, contrast 1 and scheme 0 each signal once; the foreign group and key signal
    // nothing.
    EXPECT_EQ(changes, 3);
}

// With D-Bus disabled in tests, reading the portal gives no answer and
// never blocks.
TEST_F(SystemAppearanceTest, WithoutAPortalTheReaderFallsBackToThePalette) {
    // Dark is the telling choice: a portal answer of 0 or 2 would give light, so only the palette
    // fallback or a 1 can give dark.
    QApplication::setPalette(AppearancePalettes::dark());
    SystemAppearance appearance(true);
    // Lets events already queued by the constructor run before the state is examined.
    QCoreApplication::processEvents();
    EXPECT_EQ(appearance.effectiveAppearance(), VeltoAppearance::dark);
    EXPECT_FALSE(appearance.increasedContrast());
    QApplication::setPalette(AppearancePalettes::light());
}

} // namespace
} // namespace velto
