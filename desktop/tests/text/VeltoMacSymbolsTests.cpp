/*
 * Checks that toolbar symbols are sized from a font: first the size rule on its own over several
 * pixel sizes, then a real icon drawn after the application font is changed. Both need the GUI
 * application created in the suite set-up.
 */
#include <QFontMetricsF>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cmath>

#include "desktop/text/VeltoMacChrome.hpp"
#include "desktop/tests/text/TextTestSupport.hpp"

namespace velto::testing {
namespace {

class SymbolsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApplication(); }
};

// The font is taken by value, so changing its weight leaves the caller's font alone.
double semiboldCapHeight(QFont font) {
    font.setWeight(QFont::DemiBold);
    return QFontMetricsF(font).capHeight();
}

TEST_F(SymbolsTest, ToolbarSymbolSideIsTheSemiboldCapHeightPlusOneAndAHalfRoundedUp) {
    double previous = 0;
    for (const int pixels : {9, 11, 13, 17, 24, 40}) {
        QFont font = QGuiApplication::font();
        font.setPixelSize(pixels);
        font.setWeight(QFont::Normal); // the rule takes the semibold face whatever the weight
        const double side = VeltoMacChrome::toolbarSymbolSide(font);
        // The three bounds together mean rounding up: a cap height of 9.2 gives 10.7, and the only
        // whole number from there to below 11.7 is 11.
        const double least = semiboldCapHeight(font) + 1.5;
        EXPECT_EQ(side, std::floor(side)) << pixels;
        EXPECT_GE(side, least) << pixels;
        EXPECT_LT(side, least + 1) << pixels;
        EXPECT_GE(side, previous) << pixels;
        previous = side;
    }
}

TEST_F(SymbolsTest, ToolbarIconsFollowTheApplicationFont) {
    const QFont saved = QGuiApplication::font();
    // Drawn at twice the density, so the side in points is half the pixels.
    const auto sideOfIcon = [] {
        const std::optional<QIcon> icon = VeltoMacChrome::tintedSymbolImage("pencil", Qt::black);
        // No side is ever negative, so a missing icon fails the comparison.
        if (!icon || icon->availableSizes().empty()) return -1.0;
        return icon->availableSizes().front().height() / 2.0;
    };
    for (const int pixels : {12, 30}) {
        QFont font = saved;
        font.setPixelSize(pixels);
        QGuiApplication::setFont(font);
        EXPECT_DOUBLE_EQ(sideOfIcon(), VeltoMacChrome::toolbarSymbolSide(font)) << pixels;
    }
    // The application font is global to the process; later tests would inherit the changed one.
    QGuiApplication::setFont(saved);
    EXPECT_FALSE(VeltoMacChrome::tintedSymbolImage("no.such.symbol", Qt::black));
}

} // namespace
} // namespace velto::testing
