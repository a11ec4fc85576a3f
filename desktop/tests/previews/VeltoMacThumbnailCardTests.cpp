/*
 * Checks a thumbnail card in three stages: choosing its title and excerpt from the text, working
 * out its rectangles and title size, and painting it. The content cases run small documents
 * through a real parse under a byte budget. The layout cases compare with worked numbers for a
 * card of 256 by 256, and the drawing case looks for ink where those numbers put it. Layout
 * rectangles are measured upwards from the bottom edge, while image rows count down from the top,
 * so the drawing case has to turn them over.
 */
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "desktop/previews/VeltoMacThumbnailCard.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "desktop/theme/VeltoTheme.hpp"
#include "markdown/base/Utf8.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto {
namespace {

namespace Card = VeltoMacThumbnailCard;

// The engine is built on the first call and shared by the later ones. The fixed fallback name
// shows up as the title when the parse finds no heading.
VeltoMacThumbnailCardContent contentOf(const std::string& text, uint64_t budget = 131'072) {
    static const ContainerEngine engine(FeatureRegistry::registeredFeatures());
    const BufferMarkdownSource source(Utf8::bytesOf(text));
    return Card::content(source, engine, "Fallback name", budget);
}

TEST(ThumbnailCardContentTest, TitleAndExcerptComeFromTheFirstHeadingAndParagraph) {
    // Longer than the 240 bytes an excerpt may hold, and plain ASCII, so the cut falls exactly at
    // 240.
    const std::string words300(300, 'a');
    // 239 ASCII bytes, then "é": its lead byte is the 240th and is dropped.
    const std::string splitCharacter = std::string(239, 'b') + "\xC3\xA9" + " tail";
    struct Case {
        const char* label;
        std::string text;
        VeltoMacThumbnailCardContent expected;
    };
    // Title and excerpt are looked for separately: a paragraph above the first heading still gives
    // the excerpt, and a heading inside no other block is not required for it. An image without a
    // description leaves its paragraph with no text, so the search goes on to the next one.
    const std::vector<Case> cases{
        {"heading and paragraph", "# Release notes\n\nFirst paragraph.\n", {"Release notes", "First paragraph."}},
        {"no heading", "Just a paragraph.\n", {"Fallback name", "Just a paragraph."}},
        {"no paragraph", "## Only a heading\n", {"Only a heading", "Markdown document"}},
        {"empty file", "", {"Fallback name", "Markdown document"}},
        {"paragraph before the heading", "Intro text.\n\n# Later title\n\nSecond.\n", {"Later title", "Intro text."}},
        {"emphasis markers skipped", "# **Bold** title\n\nBody.\n", {"Bold title", "Body."}},
        {"soft break becomes a space", "First line\nsecond line\n", {"Fallback name", "First line second line"}},
        {"300 bytes cut to 240", words300 + "\n", {"Fallback name", std::string(240, 'a')}},
        {"a cut inside a character drops it", splitCharacter + "\n", {"Fallback name", std::string(239, 'b')}},
        {"empty paragraph skipped", "![](x.png)\n\nReal text.\n", {"Fallback name", "Real text."}},
        {"quoted paragraph", "> Quoted words.\n\n# Title\n", {"Title", "Quoted words."}},
        {"setext heading", "Heading Two\n===\n\nText.\n", {"Heading Two", "Text."}},
    };
    for (const Case& row : cases) EXPECT_EQ(contentOf(row.text), row.expected) << row.label;
}

TEST(ThumbnailCardContentTest, TheParseStopsAtItsBudgetAndTheFallbackTitleIsCutByCharacters) {
    // The heading lies beyond the first window; a budget inside that window
    // never reaches it.
    std::string text = "Opening words.\n\n";
    while (text.size() < 70'000) text += "Filler paragraph with some words in it.\n\n";
    // Beyond 70,000 bytes, which the larger budget of 131,072 reaches and the budget of 1,024 does
    // not.
    text += "# Far heading\n";
    EXPECT_EQ(contentOf(text, 1024).title, "Fallback name");
    EXPECT_EQ(contentOf(text, 131'072).title, "Far heading");

    static const ContainerEngine engine(FeatureRegistry::registeredFeatures());
    const BufferMarkdownSource empty(std::span<const uint8_t>{});
    std::string name;
    for (int index = 0; index < 170; ++index) name += "e\xCC\x81"; // e + combining acute: one character
    const std::string title = Card::content(empty, engine, name, 131'072).title;
    // One character here is three bytes and two code points. Of 170, 160 are kept, which is 480
    // bytes; a cut by code points would keep just 80 characters.
    EXPECT_EQ(title, name.substr(0, 160 * 3));
}

TEST(ThumbnailCardLayoutTest, SizesAreBoundedAndTheCardFollowsItsFormulas) {
    // Width and height are held between 64 and 2048 independently, so 300 by 10 becomes 300 by 64
    // and the shape is not kept.
    EXPECT_EQ(Card::boundedSize(QSizeF(2, 2)), QSizeF(64, 64));
    EXPECT_EQ(Card::boundedSize(QSizeF(4096, 4096)), QSizeF(2048, 2048));
    EXPECT_EQ(Card::boundedSize(QSizeF(300, 10)), QSizeF(300, 64));

    // The side margin is 23.04, which leaves 256 - 2 × 23.04 = 209.92 for the text. The excerpt
    // lies at the bottom, from 23.04 to 104.96, the title above it up to 228.5568, and the accent
    // on top.
    const Card::Layout card = Card::layout(QSizeF(256, 256));
    const auto near = [](const QRectF& actual, const QRectF& expected, const char* label) {
        EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << label;
        EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << label;
        EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << label;
        EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << label;
    };
    near(card.accent, QRectF(23.04, 242.6368, 58.7776, 4), "accent");
    near(card.excerpt, QRectF(23.04, 23.04, 209.92, 81.92), "excerpt");
    near(card.title, QRectF(23.04, 116.48, 209.92, 112.0768), "title");
}

TEST(ThumbnailCardLayoutTest, TheTitleShrinksOnlyWhenAWordDoesNotFit) {
    testing::ensureWidgetApplication();
    const VeltoTheme theme = VeltoTheme::named(VeltoThemeName::veltoLight, 1.0, false);
    // The start size is 24.32 for a card of 256. Empty text fits a real width and keeps it; with a
    // width of -1 not even empty text fits, so the size falls to its lowest, 11.82.
    EXPECT_DOUBLE_EQ(Card::titlePointSize("Short words only", 209.92, 256, theme), 24.32);
    EXPECT_DOUBLE_EQ(Card::titlePointSize("", 209.92, 256, theme), 24.32);
    EXPECT_DOUBLE_EQ(Card::titlePointSize("", -1, 256, theme), 11.82);
    // A single word with no place to break, far too wide even at the lowest size.
    EXPECT_DOUBLE_EQ(Card::titlePointSize(std::string(200, 'W'), 209.92, 256, theme), 11.82);
    // A word a little too wide for the start size settles between the two.
    const double settled = Card::titlePointSize("Internationalisation", 209.92, 256, theme);
    EXPECT_LT(settled, 24.32);
    EXPECT_GT(settled, 12);
}

TEST(ThumbnailCardDrawingTest, TheCardFillsTheBackgroundAndDrawsTheAccentNearTheTop) {
    testing::ensureWidgetApplication();
    const VeltoTheme theme = VeltoTheme::named(VeltoThemeName::veltoDark, 1.0, false);
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    // Starts out transparent, so a background colour found later must have been painted by the
    // card.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EXPECT_TRUE(Card::draw({"Release notes", "First paragraph."}, QSizeF(256, 256), theme, painter));
    // Painting has to be finished before the pixels are read.
    painter.end();
    // The accent bar: y-up 242.6368...246.6368 is 9.36...13.36 from the top.
    EXPECT_EQ(image.pixelColor(30, 11), VeltoColors::qColor(theme.accent));
    EXPECT_EQ(image.pixelColor(5, 250), VeltoColors::qColor(theme.background));
    EXPECT_EQ(image.pixelColor(250, 5), VeltoColors::qColor(theme.background));
    // Looks across the text's columns, from 23 up to 232, and stops at the first pixel that is not
    // background.
    const auto inked = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = 23; x < 233; ++x)
                if (image.pixelColor(x, y) != VeltoColors::qColor(theme.background)) return true;
        return false;
    };
    // Turned over, the title's 116.48 to 228.5568 becomes rows 27.44 to 139.52, and the excerpt's
    // 23.04 to 104.96 becomes 151.04 to 232.96. The scanned rows are these, rounded outwards.
    EXPECT_TRUE(inked(27, 140));   // the title's rectangle
    EXPECT_TRUE(inked(151, 233));  // the excerpt's
    EXPECT_FALSE(inked(234, 256)); // below the excerpt
}

} // namespace
} // namespace velto
