/*
 * Checks that RichBlockRoundedFill::fill leaves exactly the pixels that one antialiased fillPath
 * of the same rounded rectangle would leave. Each case is painted twice onto identical striped
 * images, once through the code under test and once through fillWhole, and the two images are
 * compared pixel by pixel with no tolerance. The value that fill returns is checked as well,
 * because a quiet fallback to the single fill would match the pixels without testing the bands.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <string>
#include <tuple>
#include <vector>

#include "desktop/rich/RichBlockRoundedFill.hpp"
#include "desktop/tests/rich/RichBlocksTestSupport.hpp"
#include "desktop/text/VeltoMacChrome.hpp"

namespace velto {
namespace {

// A striped ground, so that any difference in edge blending shows.
QImage ground(QSize pixels, double ratio) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // Cells are 3 pixels wide and 5 high and alternate in colour: (0, 0) sums to 0 and is dark,
    // (3, 0) sums to 1 and is light, (3, 5) sums to 2 and is dark again.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, (x / 3 + y / 5) % 2 ? qRgb(250, 240, 230) : qRgb(20, 60, 90));
    image.setDevicePixelRatio(ratio);
    return image;
}

QImage texture(double ratio = 1) {
    QImage image(97, 61, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // Alpha runs from 128 in column 0 to 224 in column 96, so the whole picture is translucent and
    // neighbouring columns differ. setPixel stores the value as given, so it has to be
    // premultiplied here to suit the image's format.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qPremultiply(qRgba((x * 37) & 255, (y * 53) & 255, (x * y) & 255, 128 + (x & 127))));
    return image;
}

struct FillCase {
    std::string name;
    QRectF rect;
    double radius;
    // Device pixels per point; rect, radius and offset are in points.
    double ratio;
    QPointF offset; // the painter's translation
    bool banded; // whether colours and unscaled pictures are drawn in bands
};

// What one antialiased fill of the rounded path draws.
void fillWhole(QPainter& painter, const QRectF& rect, double radius, const QBrush& brush) {
    // The saved state keeps the antialiasing hint from leaking into the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(VeltoMacChrome::roundedPath(rect, radius), brush);
    painter.restore();
}

// Paints one case onto a fresh ground by either route. wasBanded must point to a bool when banded
// is true; the other route does not touch it.
QImage drawn(const FillCase& fill, const QBrush& brush, bool banded, bool* wasBanded = nullptr) {
    // The image reaches 4 points past the right and bottom edges, so that paint spilling over them
    // is compared too. For the translated painter, (160.25 + 13.3 + 4) * 2 = 355.1 gives 355
    // pixels across.
    const QSize pixels = ((fill.rect.bottomRight() + fill.offset + QPointF(4, 4)) * fill.ratio).toPoint().x() > 0
                             ? QSize(static_cast<int>((fill.rect.right() + fill.offset.x() + 4) * fill.ratio),
                                     static_cast<int>((fill.rect.bottom() + fill.offset.y() + 4) * fill.ratio))
                             : QSize(1, 1);
    QImage image = ground(pixels, fill.ratio);
    QPainter painter(&image);
    painter.translate(fill.offset);
    // Set for both routes, so that the scaled picture is filtered alike in each.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (banded)
        *wasBanded = RichBlockRoundedFill::fill(painter, fill.rect, fill.radius, brush);
    else
        fillWhole(painter, fill.rect, fill.radius, brush);
    painter.end();
    return image;
}

int differingPixels(const QImage& a, const QImage& b) {
    // A count is never negative, so images of different sizes fail the comparison with 0.
    if (a.size() != b.size()) return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

class RichBlockRoundedFillTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureGuiApplication(); }
};

// The banded fill puts down the very pixels of the single fill, at whole and
// fractional positions, pixel ratios and radii, for solid, translucent and
// picture brushes; scaled pictures keep the single fill.
TEST_F(RichBlockRoundedFillTest, DrawsThePixelsOfOneAntialiasedFill) {
    // The cases marked false expect the single fill: a radius of 40 exceeds half the height of
    // 12.2, and 0.5 or 0.4 points at 2x span no more than one device pixel.
    const std::vector<FillCase> cases = {
        {"whole points at 2x", {0, 0, 380, 41}, 8, 2, {}, true},
        {"fractional place at 2x", {10.25, 7.6, 333.3, 52.37}, 8, 2, {}, true},
        {"fractional place at 1x", {3.5, 13.37, 95, 30.1}, 6, 1, {}, true},
        {"fractional place at 1.25x", {0.3, 0.5, 200.7, 44.45}, 8, 1.25, {1, 2}, true},
        {"fractional place at 1.5x", {2.2, 1.1, 120.9, 70.3}, 7, 1.5, {0.4, 0.7}, true},
        {"fractional place at 3x", {5.01, 9.99, 60.3, 33.3}, 8, 3, {}, true},
        {"translated painter", {10.25, 7.6, 150, 40}, 6, 2, {13.3, 2.9}, true},
        {"partly above and left of the device", {-10.3, -25.7, 150, 60}, 8, 2, {}, true},
        {"painter moved up and left", {10.3, 25.7, 150, 60}, 8, 1.5, {-30.1, -40.4}, true},
        {"narrow bar", {0.3, 6.4, 4, 70}, 2, 2, {}, true},
        {"narrow bar at 1.5x", {20.7, 3.3, 4, 40}, 2, 1.5, {}, true},
        {"square corners", {10.25, 7.6, 100, 40}, 0, 2, {}, true},
        {"radius past half the height", {4.5, 4.5, 100, 12.2}, 40, 2, {}, false},
        {"tall picture at 2x", {0, 3.5, 300, 450}, 7, 2, {}, true},
        {"tall picture at 1.5x", {2, 1.1, 300.667, 450.3}, 7, 1.5, {0, 0.7}, true},
        {"tall picture at 1.25x", {0.8, 0.3, 401.6, 611.1}, 7, 1.25, {}, true},
        {"one pixel high", {1.2, 1.7, 30, 0.5}, 2, 2, {}, false},
        {"one pixel wide", {1.2, 1.7, 0.4, 30}, 2, 2, {}, false},
    };
    for (const FillCase& fill : cases) {
        // A picture mapped one to one onto device pixels, and one scaled.
        QBrush unscaled(texture(fill.ratio));
        // Puts the picture's origin at the rectangle's corner, so at a fractional place the
        // picture starts off the pixel grid as well.
        unscaled.setTransform(QTransform::fromTranslate(fill.rect.left(), fill.rect.top()));
        QBrush scaled(texture());
        QTransform mapping;
        mapping.translate(3.3, 1.7);
        mapping.scale(1.37, 0.81);
        scaled.setTransform(mapping);
        const std::vector<std::tuple<std::string, QBrush, bool>> brushes = {
            {"opaque", QBrush(QColor(9, 105, 218)), fill.banded},
            {"translucent", QBrush(QColor(200, 30, 60, 140)), fill.banded},
            {"unscaled picture", unscaled, fill.banded},
            {"scaled picture", scaled, false},
        };
        for (const auto& [brushName, brush, expectBanded] : brushes) {
            // Reset for each brush, so that a result left by the previous one cannot satisfy the
            // check below.
            bool banded = false;
            EXPECT_EQ(differingPixels(drawn(fill, brush, true, &banded), drawn(fill, brush, false)), 0)
                << fill.name << ", " << brushName;
            EXPECT_EQ(banded, expectBanded) << fill.name << ", " << brushName;
        }
    }
}

} // namespace
} // namespace velto
