/*
 * Checks thumbnails drawn as a small page of the document: their zoom and page size, the bitmap
 * beneath them, and the amount of text that is read and laid out. Most cases draw two pictures and
 * compare them whole, so a difference in one pixel decides. The helper drawnPage() draws the same
 * file either with a layout bounded by the page or with the whole prefix laid out. The bounded
 * form has to give the same picture for less work. The last cases cover a file that cannot be
 * opened and a call from the wrong thread.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <QImage>
#include <gtest/gtest.h>

#include <QPainter>

#include "desktop/previews/VeltoMacQuickLook.hpp"
#include "desktop/previews/VeltoMacThumbnailBitmap.hpp"
#include "desktop/previews/VeltoMacThumbnailPage.hpp"
#include "desktop/tests/previews/PreviewTestSupport.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto {
namespace {

namespace Page = VeltoMacThumbnailPage;

// Sets the body size and its minimum together, since whether a tile suits a page depends on the
// zoomed body compared with that minimum.
VeltoThemeSnapshot themeWith(double body, double minimum) {
    VeltoThemeSnapshot theme = VeltoThemeSnapshot::builtIn(VeltoThemeName::veltoLight);
    theme.definition.typography.canvasBodySize = body;
    theme.definition.rhythm.thumbnailMinimumBodyPoints = minimum;
    return theme;
}

TEST(ThumbnailPageGeometryTest, ZoomPageSizeAndSuitability) {
    EXPECT_EQ(Page::zoom(QSizeF(760, 760)), 1.0);
    EXPECT_EQ(Page::pageSize(QSizeF(760, 760)), QSizeF(760, 760));
    // At zoom 1 the body stays at 16 points. Meeting the minimum exactly is enough; 16.5 is
    // already too much.
    EXPECT_TRUE(Page::suits(QSizeF(760, 760), themeWith(16, 16)));
    EXPECT_FALSE(Page::suits(QSizeF(760, 760), themeWith(16, 16.5)));

    // 380 / 760 gives 0.5, so the tile's height of 500 stands for 1000 on the page, and a body of
    // 16 shows at 8. A minimum of 8 is met and one of 9 is not.
    EXPECT_EQ(Page::zoom(QSizeF(380, 500)), 0.5);
    EXPECT_EQ(Page::pageSize(QSizeF(380, 500)), QSizeF(760, 1000));
    EXPECT_TRUE(Page::suits(QSizeF(380, 500), themeWith(16, 8)));
    EXPECT_FALSE(Page::suits(QSizeF(380, 500), themeWith(16, 9)));

    // The zoom is 100 / 760, so the height would be 141 × 7.6 = 1071.6; the page takes a whole
    // number.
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
            // In the first ten rows the scan begins at column 10, to the right of the red square.
            // A pixel counts as untouched when its whole value is zero, colour as well as alpha.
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
    // A tile of 256 at scale 2 has 512 pixels a side, and the sample points below are in those
    // pixels.
    EXPECT_EQ(image->size(), QSize(512, 512));
    EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
    // Far below the two short blocks, where the page has to be filled and not left transparent.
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
    // The heading starts after more than 40,000 bytes, while 32 KiB is 32,768. Both files
    // therefore agree up to the limit and differ beyond it.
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
    // The control for the comparison above: it shows that this heading does change the picture
    // when it is within reach.
    testing::writeFile(near, "Top line.\n\n\n# Beyond the prefix\n");
    const auto c = Page::image(near, QSizeF(760, 2000), 1, VeltoThemeName::veltoLight);
    ASSERT_TRUE(c.has_value());
    EXPECT_NE(*c, *b);
}

// Paragraphs of plain words, each about 300 bytes, to `bytes` in all.
std::string filler(std::size_t bytes) {
    // Ends with a complete paragraph and its blank line, so a block added after it starts on its
    // own. The length is at least `bytes`.
    std::string text;
    for (int index = 0; text.size() < bytes; ++index) {
        text += "Paragraph " + std::to_string(index) + ".";
        for (int word = 0; word < 40; ++word) text += word % 7 == 0 ? " lantern" : " ink";
        text += "\n\n";
    }
    return text;
}

// The page of a file drawn from a preview canvas of the page's size, laid out
// as a page or whole, and where its layout ended.
struct DrawnPage {
    QImage image;
    // The source offset at which the layout stopped, which serves as the measure of the work done.
    uint64_t laidOutTo = 0;
    std::optional<double> probeTop; // the top of the first line holding the probed offset
};

// A file that cannot be mapped or laid out gives an empty result with a null image, which callers
// can test for. With `asPage` false no page height is passed on, and the layout runs through the
// whole prefix.
DrawnPage drawnPage(const std::string& path, double pageHeight, bool asPage, uint64_t probe = 0) {
    const VeltoThemeSnapshot theme = VeltoThemeSnapshot::builtIn(VeltoThemeName::veltoLight);
    auto mapping = VeltoMappedDocument::open(path, std::numeric_limits<int64_t>::max());
    if (!mapping) return {};
    auto canvas = VeltoMacQuickLook::previewCanvas(
        std::move(*mapping), path, theme, Page::inspectedPrefixBytes, 1.0, Page::pageWidth, pageHeight,
        theme.definition.typography.canvasBodySize, CanvasEnvironment::standard(),
        asPage ? std::optional<double>(pageHeight) : std::nullopt);
    if (!canvas || !(*canvas)->layoutResultForTesting()) return {};
    const auto bitmap = VeltoMacThumbnailBitmap::drawn(QSizeF(Page::pageWidth, pageHeight), 1, 1, [&](QPainter& painter) {
        (*canvas)->draw(painter, QRectF(0, 0, Page::pageWidth, pageHeight));
    });
    const EditorLayoutResult& layout = *(*canvas)->layoutResultForTesting();
    DrawnPage drawn{bitmap ? *bitmap : QImage(), layout.coveredRange.upperBound, std::nullopt};
    // Ranges are half-open, so an offset on a boundary belongs to the line that starts there. The
    // loop stops at the first match.
    for (const EditorDisplayLine& line : layout.lines)
        if (line.sourceRange.lowerBound <= probe && probe < line.sourceRange.upperBound) {
            // A line's y counts in 65536ths, so 98304 means 1.5. The canvas's top margin is added
            // to get the position on the page.
            drawn.probeTop = (*canvas)->topMargin() + static_cast<double>(line.y) / 65536;
            break;
        }
    return drawn;
}

TEST_F(ThumbnailPageTest, APageLaysOutOnlyTheBlocksReachingIntoItAndDrawsAsAWholeLayoutDoes) {
    // Dense paragraphs of about 500 bytes each fill a page with more bytes
    // than a first estimate takes; the other blocks start on the page and
    // run on below its bottom.
    std::string prose;
    for (int index = 0; prose.size() < 6'000; ++index) {
        prose += "Paragraph " + std::to_string(index) + ".";
        for (int word = 0; word < 60; ++word) prose += word % 5 == 0 ? " harbour" : " stone";
        prose += "\n\n";
    }
    // Ends the lead at a paragraph's end, blank line included. The first paragraph takes 396 bytes
    // and its break lies before 400, so the search finds the end of the second one: the lead is
    // 796 bytes.
    const std::string lead = prose.substr(0, prose.find("\n\n", 400) + 2);
    std::string rows;
    std::string items;
    std::string lines;
    for (int index = 0; index < 40; ++index) {
        rows += "| " + std::to_string(index) + " | cell |\n";
        items += "- item " + std::to_string(index) + "\n";
        lines += "let value" + std::to_string(index) + " = " + std::to_string(index) + "\n";
    }
    const std::string words = prose.substr(0, 3'000);
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"dense paragraphs", prose},
        {"long paragraph", lead + words + "\n\n"},
        {"fenced code", lead + "```\n" + lines + "```\n\n"},
        {"block quote", lead + "> " + words + "\n\n"},
        {"table", lead + "| a | b |\n|---|---|\n" + rows + "\n"},
        {"list", lead + items + "\n"},
        {"footnote", lead + "Noted[^n].\n\n[^n]: " + words + "\n\n"},
    };
    for (const auto& row : cases) {
        // The filler after the block leaves plenty of text below the page, which a whole layout
        // covers and a bounded one should leave out.
        const std::string path = file("# Page\n\n" + row.text + filler(20'000), "page.md");
        // Three heights put the page's bottom edge at different places in the text.
        for (const double height : {500.0, 620.0, 760.0}) {
            const DrawnPage whole = drawnPage(path, height, false);
            const DrawnPage page = drawnPage(path, height, true);
            // Without this check two failed drawings would compare as equal.
            ASSERT_FALSE(page.image.isNull()) << row.name;
            EXPECT_EQ(page.image, whole.image) << row.name << " " << height;
            // The same picture alone would also come from laying everything out, so the bounded
            // layout must stop before half of the whole one.
            EXPECT_LT(page.laidOutTo, whole.laidOutTo / 2) << row.name << " " << height;
        }
    }
}

TEST_F(ThumbnailPageTest, ABlockStartingJustBelowThePageDrawsWhatReachesIntoIt) {
    // Code surfaces and quote bars begin above their first line.
    const std::string lead = "# Page\n\n" + filler(1'200);
    const struct {
        const char* name;
        std::string block;
        std::string first;
    } cases[] = {
        {"fenced code", "```\nfirst code line\nsecond\n```\n\n", "first code line"},
        {"block quote", "> first quoted line\n> second\n\n", "first quoted line"},
        {"table", "| first cell | b |\n|---|---|\n| 1 | 2 |\n\n", "first cell"},
    };
    for (const auto& row : cases) {
        const std::string text = lead + row.block + filler(20'000);
        const std::string path = file(text, "below.md");
        // A first drawing, laid out whole, finds where the block's first words stand. Page heights
        // are then chosen from that position.
        const DrawnPage probe = drawnPage(path, 400, false, text.find(row.first));
        ASSERT_TRUE(probe.probeTop) << row.name;
        for (const double above : {1.0, 3.0, 6.0, 10.0}) {
            // The page ends a few points above the first line, rounded down to a whole height:
            // with a top of 412.5 and a gap of 3 it is 409. No text of the block is on the page,
            // but its surface or bar may be.
            const double height = std::floor(*probe.probeTop - above);
            // A bounded layout that judged by the tops of lines alone would leave the block out
            // and lose that strip.
            EXPECT_EQ(drawnPage(path, height, true).image, drawnPage(path, height, false).image)
                << row.name << " " << above;
        }
    }
}

TEST_F(ThumbnailPageTest, ReferenceDefinitionsCountUpToThePrefix) {
    // A definition below the page but inside the prefix makes the link; one
    // past the prefix, though within the first parse window, does not.
    const std::string top = "# Links\n\nSee [the guide][guide] first.\n\n";
    const std::string definition = "[guide]: https://example.com/guide\n\n";
    // As long as the definition, 34 letters and two line ends, so the text after it keeps its
    // offsets and the two files differ in nothing but the definition.
    const std::string plain = std::string(definition.size() - 2, 'x') + "\n\n";
    // The first place lies within the prefix of 32 KiB, the second beyond it.
    for (const std::size_t at : {std::size_t{12'000}, std::size_t{40'000}}) {
        const std::string before = top + filler(at);
        const std::string after = filler(8'000);
        const auto linked = Page::image(file(before + definition + after, "linked.md"), QSizeF(760, 760), 1,
                                        VeltoThemeName::veltoLight);
        const auto unlinked = Page::image(file(before + plain + after, "plain.md"), QSizeF(760, 760), 1,
                                          VeltoThemeName::veltoLight);
        ASSERT_TRUE(linked.has_value());
        ASSERT_TRUE(unlinked.has_value());
        // The pictures have to differ for the definition at 12,000, where the link is made, and be
        // equal for the one at 40,000.
        EXPECT_EQ(*linked == *unlinked, at > Page::inspectedPrefixBytes) << at;
    }
}

TEST_F(ThumbnailPageTest, AMissingFileGivesTheMappingError) {
    const auto image = Page::image(folder / "missing.md", QSizeF(256, 256), 1, VeltoThemeName::veltoLight);
    ASSERT_FALSE(image.has_value());
    // The mapping error arrives wrapped twice, in the preview's error type and then in the
    // thumbnail's, with its system code kept.
    EXPECT_EQ(image.error(), (VeltoMacThumbnailFailure{VeltoMacQuickLookError{VeltoMappedDocumentError::openFailed(ENOENT)}}));
}

TEST(ThumbnailPageDeathTest, CalledOffTheMainThreadItStopsTheProcess) {
    testing::ensureWidgetApplication();
    // The statement runs in a child process, which has to end with this message. The missing file
    // cannot be the cause, because on the main thread it comes back as an ordinary error.
    EXPECT_DEATH(
        {
            std::thread worker([] { (void)Page::image("/nonexistent.md", QSizeF(256, 256), 1, VeltoThemeName::veltoLight); });
            worker.join();
        },
        "off the main thread");
}

} // namespace
} // namespace velto
