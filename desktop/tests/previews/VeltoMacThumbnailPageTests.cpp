#include <string>

#include <QImage>
#include <gtest/gtest.h>

#include <QPainter>

#include "desktop/previews/VeltoMacThumbnailBitmap.hpp"
#include "desktop/previews/VeltoMacThumbnailPage.hpp"
#include "desktop/tests/previews/PreviewTestSupport.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto {
namespace {

namespace Page = VeltoMacThumbnailPage;

VeltoThemeSnapshot themeWith(double body, double minimum) {
    VeltoThemeSnapshot theme = VeltoThemeSnapshot::builtIn(VeltoThemeName::veltoLight);
    theme.definition.typography.canvasBodySize = body;
    theme.definition.rhythm.thumbnailMinimumBodyPoints = minimum;
    return theme;
}

TEST(ThumbnailPageGeometryTest, ZoomPageSizeAndSuitability) {
    EXPECT_EQ(Page::zoom(QSizeF(760, 760)), 1.0);
    EXPECT_EQ(Page::pageSize(QSizeF(760, 760)), QSizeF(760, 760));
    EXPECT_TRUE(Page::suits(QSizeF(760, 760), themeWith(16, 16)));
    EXPECT_FALSE(Page::suits(QSizeF(760, 760), themeWith(16, 16.5)));

    EXPECT_EQ(Page::zoom(QSizeF(380, 500)), 0.5);
    EXPECT_EQ(Page::pageSize(QSizeF(380, 500)), QSizeF(760, 1000));
    EXPECT_TRUE(Page::suits(QSizeF(380, 500), themeWith(16, 8)));
    EXPECT_FALSE(Page::suits(QSizeF(380, 500), themeWith(16, 9)));

    EXPECT_EQ(Page::pageSize(QSizeF(100, 141)).height(), 1072);
    EXPECT_EQ(Page::minimumBodyPointsOnTile(themeWith(16, 7)), 7);
}

TEST(ThumbnailBitmapTest, WhatIsNotDrawnStaysTransparentAtEverySize) {
    // Small bitmaps are plain images, large ones lie on memory of their own.
    for (const QSizeF size : {QSizeF(64, 64), QSizeF(1024, 1024), QSizeF(2048, 1500)}) {
        const auto bitmap = VeltoMacThumbnailBitmap::drawn(size, 1, 1, [](QPainter& painter) {
            painter.fillRect(QRectF(0, 0, 10, 10), Qt::red);
        });
        ASSERT_TRUE(bitmap.has_value()) << size.width();
        EXPECT_EQ(bitmap->pixel(5, 5), qRgb(255, 0, 0)) << size.width();
        bool transparent = true;
        for (int y = 0; y < bitmap->height() && transparent; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(bitmap->constScanLine(y));
            for (int x = y < 10 ? 10 : 0; x < bitmap->width() && transparent; ++x) transparent = row[x] == 0;
        }
        EXPECT_TRUE(transparent) << size.width();
    }
}

using ThumbnailPageTest = testing::PreviewFileTest;

TEST_F(ThumbnailPageTest, TheBitmapIsTheTilesPixelSizeWithTheBackgroundBelowAShortDocument) {
    const std::string path = file("# A page\n\nA short document.\n");
    const QColor background =
        VeltoColors::qColor(VeltoColors::color(VeltoThemeSnapshot::builtIn(VeltoThemeName::veltoLight).definition.background));
    auto image = Page::image(path, QSizeF(256, 256), 2, VeltoThemeName::veltoLight);
    ASSERT_TRUE(image.has_value()) << image.error().message();
    EXPECT_EQ(image->size(), QSize(512, 512));
    EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(image->pixelColor(10, 500), background);
    EXPECT_EQ(image->pixelColor(256, 400), background);
    bool inked = false;
    for (int y = 0; y < 120 && !inked; ++y)
        for (int x = 0; x < 512 && !inked; ++x) inked = image->pixelColor(x, y) != background;
    EXPECT_TRUE(inked);
}

TEST_F(ThumbnailPageTest, OnlyTheFirst32KiBAreDrawn) {
    // A long run of blank-separated filler pushes the first heading past
    // 32 KiB; the same page with the filler alone must look the same.
    std::string filler;
    while (filler.size() < 40'000) filler += "\n";
    const std::string withHeading = file("Top line.\n" + filler + "# Beyond the prefix\n");
    const auto a = Page::image(withHeading, QSizeF(760, 2000), 1, VeltoThemeName::veltoLight);
    const std::string plain = folder / "plain.md";
    testing::writeFile(plain, "Top line.\n" + filler);
    const auto b = Page::image(plain, QSizeF(760, 2000), 1, VeltoThemeName::veltoLight);
    ASSERT_TRUE(a.has_value());
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(*a, *b);
    // Inside the prefix the same heading shows.
    const std::string near = folder / "near.md";
    testing::writeFile(near, "Top line.\n\n\n# Beyond the prefix\n");
    const auto c = Page::image(near, QSizeF(760, 2000), 1, VeltoThemeName::veltoLight);
    ASSERT_TRUE(c.has_value());
    EXPECT_NE(*c, *b);
}

TEST_F(ThumbnailPageTest, AMissingFileGivesTheMappingError) {
    const auto image = Page::image(folder / "missing.md", QSizeF(256, 256), 1, VeltoThemeName::veltoLight);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error(), (VeltoMacThumbnailFailure{VeltoMacQuickLookError{VeltoMappedDocumentError::openFailed(ENOENT)}}));
}

TEST(ThumbnailPageDeathTest, CalledOffTheMainThreadItStopsTheProcess) {
    testing::ensureWidgetApplication();
    EXPECT_DEATH(
        {
            std::thread worker([] { (void)Page::image("/nonexistent.md", QSizeF(256, 256), 1, VeltoThemeName::veltoLight); });
            worker.join();
        },
        "off the main thread");
}

} // namespace
} // namespace velto
