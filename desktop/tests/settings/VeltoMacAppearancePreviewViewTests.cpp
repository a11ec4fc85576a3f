/*
 * Paints the appearance preview card into images and checks it by reading pixels: where the
 * heading's ink starts and ends, and which colours the edge, corner and chip have. Card joins a
 * preference store, a changeable appearance and the view. Expected colours are computed from the
 * VeltoTheme that the stored preferences should lead to, so each test has to pick the theme that
 * matches its card's appearance.
 */
#include "desktop/settings/VeltoMacAppearancePreviewView.hpp"

#include <QAccessible>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

#include "desktop/canvas/VeltoMacCanvasPreference.hpp"
#include "desktop/theme/VeltoTheme.hpp"
#include "desktop/tests/settings/SettingsTestSupport.hpp"

namespace velto {
namespace {

using Preference = VeltoMacCanvasPreference;

// The view is built from the store and a callback that reads appearance through this. The two must
// therefore stay declared before it, a Card must not be moved, and a test can change appearance
// before it renders.
struct Card {
    testing::TestDefaults store;
    VeltoAppearance appearance = VeltoAppearance::dark;
    VeltoMacAppearancePreviewView view{store.defaults, [this] { return appearance; }};

    QImage render(QSize size) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the corner check relies on unpainted ones being
        // transparent.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view.paintCard(painter, QSizeF(size));
        painter.end();
        return image.convertToFormat(QImage::Format_ARGB32);
    }
};

// Channel distance of two colours, alpha included.
int distance(QColor a, QColor b) {
    // The largest single difference, not the sum: (10, 20, 30) and (12, 20, 25) with equal alpha
    // are 5 apart.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()),
                     std::abs(a.alpha() - b.alpha())});
}

// Blends top onto an opaque bottom, whose own alpha is ignored. With a top alpha of 0.25, channels
// 0.8 over 0.4 give 0.2 + 0.3 = 0.5.
QColor over(const VeltoColor& top, const VeltoColor& bottom) {
    const auto mix = [&](double t, double b) { return t * top.alpha + b * (1 - top.alpha); };
    return QColor::fromRgbF(static_cast<float>(mix(top.red, bottom.red)), static_cast<float>(mix(top.green, bottom.green)),
                            static_cast<float>(mix(top.blue, bottom.blue)), 1.0f);
}

// The rows of the first block of ink below the card's top edge: from the
// first row holding a pixel unlike the background to the next clean row.
std::pair<int, int> firstInkBlock(const QImage& image, QColor background) {
    // Ten columns at each side are left out so that the card's side edges do not count as ink, and
    // the threshold of 40 passes over faint differences.
    const auto inked = [&](int y) {
        for (int x = 10; x < image.width() - 10; ++x)
            if (distance(image.pixelColor(x, y), background) > 40) return true;
        return false;
    };
    // Starts below the first three rows, where the hairline lies. Without any ink both results
    // equal the image height, so the block is 0 high.
    int top = 3;
    while (top < image.height() && !inked(top)) ++top;
    // The end is exclusive: ink in rows 12 to 19 gives 12 and 20, a height of 8.
    int bottom = top;
    while (bottom < image.height() && inked(bottom)) ++bottom;
    return {top, bottom};
}

class VeltoMacAppearancePreviewViewTest : public ::testing::Test {
protected:
    // The card's view is a widget, and widgets cannot be created before the application.
    static void SetUpTestSuite() { testing::ensureApplication(); }
};

TEST_F(VeltoMacAppearancePreviewViewTest, IsAnAccessibleGroupWithItsName) {
    Card card;
    EXPECT_EQ(card.view.accessibleName(), "Live appearance preview");
    // Qt keeps ownership of the interface, so it is not deleted here.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&card.view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Grouping);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Live appearance preview");
}

TEST_F(VeltoMacAppearancePreviewViewTest, HeadingScalesWithTheStoredZoom) {
    Card card;
    // Nothing but the zoom is stored, so a dark appearance leads to VeltoDark.
    const QColor background = VeltoColors::qColor(VeltoTheme::named(VeltoThemeName::veltoDark, 1, false).background);
    // Stores the zoom, then paints anew at a fixed size, so that the zoom is all that changes
    // between two measurements.
    const auto inkHeight = [&](int64_t zoom) {
        Preference::setZoomPercent(zoom, card.store.defaults);
        const auto [top, bottom] = firstInkBlock(card.render(QSize(1600, 400)), background);
        return bottom - top;
    };
    const int at100 = inkHeight(100);
    // Guards the comparisons below: if nothing were drawn, 0 would pass as half and as three times
    // 0.
    ASSERT_GT(at100, 6);
    EXPECT_NEAR(inkHeight(50), at100 * 0.5, 2);
    EXPECT_NEAR(inkHeight(300), at100 * 3.0, 2);
}

TEST_F(VeltoMacAppearancePreviewViewTest, CardEdgeCornerAndChipColours) {
    Card card;
    card.appearance = VeltoAppearance::light; // follows the system: VeltoLight
    const VeltoTheme theme = VeltoTheme::named(VeltoThemeName::veltoLight, 1, false);
    const QImage image = card.render(QSize(420, 104));

    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "outside the rounded corner";
    // Far enough in to be clear of the rounded corner and the hairline, so the plain fill shows.
    EXPECT_LE(distance(image.pixelColor(4, 4), VeltoColors::qColor(theme.background)), 1);
    // The top edge row: half covered by the fill, wholly by the one-point hairline.
    const VeltoColor h = theme.hairline;
    const VeltoColor b = theme.background;
    // The hairline lies over a fill of half coverage: with a hairline alpha of 0.2 the row's alpha
    // is 0.2 + 0.5 * 0.8 = 0.6.
    const double alpha = h.alpha + 0.5 * (1 - h.alpha);
    // Divides by the combined alpha because QColor holds channels that are not premultiplied. With
    // the same 0.2, channels 1 and 0.5 give (0.2 + 0.2) / 0.6, about 0.67.
    const auto channel = [&](double hc, double bc) {
        return static_cast<float>((hc * h.alpha + bc * 0.5 * (1 - h.alpha)) / alpha);
    };
    const QColor expectedEdge = QColor::fromRgbF(channel(h.red, b.red), channel(h.green, b.green),
                                                 channel(h.blue, b.blue), static_cast<float>(alpha));
    EXPECT_LE(distance(image.pixelColor(200, 0), expectedEdge), 4)
        << image.pixelColor(200, 0).name(QColor::HexArgb).toStdString() << " vs "
        << expectedEdge.name(QColor::HexArgb).toStdString();

    // The chip's left edge column, clear of the text, holds the accent at the chip alpha over the background.
    const QColor chip = over(VeltoColors::color(theme.blueAccent, theme.rhythm.inlineCodeChipAlpha), theme.background);
    // Counts matching rows instead of probing one point, so the test does not depend on the chip's
    // exact vertical place.
    int chipRows = 0;
    for (int y = 0; y < image.height(); ++y)
        if (distance(image.pixelColor(16, y), chip) <= 2) ++chipRows;
    EXPECT_GE(chipRows, 10);
}

TEST_F(VeltoMacAppearancePreviewViewTest, EmptyCardDrawsNothingAndUnknownFontsStillDraw) {
    Card card;
    EXPECT_NO_THROW(card.render(QSize(1, 1)));
    QImage empty(QSize(10, 10), QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    {
        QPainter painter(&empty);
        // A width of 0 with a real height is still an empty card, and the transparent image must
        // stay untouched.
        card.view.paintCard(painter, QSizeF(0, 10));
    }
    EXPECT_EQ(empty.pixelColor(5, 5).alpha(), 0);

    // A changed copy of the theme goes to the static paintCard, which takes the theme directly, so
    // neither store nor view is involved.
    VeltoTheme theme = VeltoTheme::named(VeltoThemeName::veltoDark, 1, false);
    theme.typography.displayBoldNames = {"No Such Display Face"};
    theme.typography.bodyName = "No Such Body Face";
    theme.typography.bodyBoldName = "No Such Bold Face";
    theme.typography.monoName = "No Such Mono Face";
    const QColor background = VeltoColors::qColor(theme.background);
    QImage image(QSize(420, 104), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        VeltoMacAppearancePreviewView::paintCard(painter, QSizeF(420, 104), theme, false);
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    const auto [top, bottom] = firstInkBlock(image, background);
    EXPECT_GE(top, 10);
    EXPECT_GT(bottom - top, 6) << "the heading is drawn in the system font";
}

} // namespace
} // namespace velto
