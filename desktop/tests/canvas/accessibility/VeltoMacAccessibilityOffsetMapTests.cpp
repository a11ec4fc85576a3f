/*
 * Checks the map between offsets in the text that accessibility clients see and byte offsets in
 * the Markdown source. A map is built from a byte range, the sorted concealed ranges, the canvas's
 * run table and the source, so each test opens a document first to have these laid out. Shown
 * offsets count UTF-16 units, while concealed markup has bytes but no units, and a reference or
 * substitution has one shown text for several bytes.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include "desktop/canvas/accessibility/VeltoMacAccessibilityOffsetMap.hpp"
#include "desktop/canvas/accessibility/VeltoMacAccessibilityRuns.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;
using Mode = VeltoMacCanvasView::Mode;

class AccessibilityOffsetMapTest : public testing::CanvasTest {};

TEST_F(AccessibilityOffsetMapTest, TranslatesBetweenCharactersAndBytes) {
    CanvasServices services;
    CanvasWindow view(services);
    // Bytes of the second paragraph: é 8, 𝄞 10, space 14, ** 15, b 17, ** 18,
    // space 20, &amp; 21, space 26, x 27, line end 28.
    view.open("Intro.\n\n\u00E9\U0001D11E **b** &amp; x\n", Mode::rendered);
    const auto& canvas = *view.canvas;
    // The range starts at 8, after "Intro." and its two line feeds, so shown offset 0 is byte 8
    // and not the start of the document.
    const VeltoMacAccessibilityOffsetMap map({8, 28}, VeltoMacAccessibilityRuns::sortedConcealed(canvas.concealedRanges()), canvas.runTable(),
                                             *canvas.editPath()->source());
    ASSERT_EQ(map.text(), QString::fromUtf8("\u00E9\U0001D11E b & x"));

    struct ToCharacter {
        uint64_t byte;
        qsizetype character;
    };
    const ToCharacter toCharacter[] = {
        {0, 0},  {8, 0},  {10, 1}, {14, 3}, {15, 4}, // concealed markup → the next shown character
        {17, 4}, {18, 5}, {20, 5}, {21, 6}, {23, 6}, // inside a reference → the reference's character
        {26, 7}, {27, 8}, {28, 9}, {99, 9},
    };
    for (const auto& c : toCharacter) {
        SCOPED_TRACE(c.byte);
        EXPECT_EQ(map.characterOffset(c.byte), c.character);
    }
    struct ToByte {
        qsizetype character;
        uint64_t byte;
    };
    // Offsets outside the text are clamped to the ends, 8 and 28. Offset 4 gives 17, the "b"
    // itself, not 15 where the hidden asterisks before it begin.
    const ToByte toByte[] = {{-1, 8}, {0, 8}, {1, 10}, {3, 14}, {4, 17}, {5, 20},
                             {6, 21}, {7, 26}, {8, 27}, {9, 28}, {50, 28}};
    for (const auto& c : toByte) {
        SCOPED_TRACE(c.character);
        EXPECT_EQ(map.byteOffset(c.character), c.byte);
    }
    // Every shown character boundary survives the round trip.
    for (qsizetype character : {0, 1, 3, 4, 5, 6, 7, 8, 9}) {
        SCOPED_TRACE(character);
        EXPECT_EQ(map.characterOffset(map.byteOffset(character)), character);
    }
}

TEST_F(AccessibilityOffsetMapTest, ASubstitutionMapsAsAWhole) {
    CanvasServices services;
    CanvasWindow view(services);
    // ":smile:" at 2..<9 shows one astral character (two UTF-16 units).
    view.open("A :smile: b\n", Mode::rendered);
    const auto& canvas = *view.canvas;
    const VeltoMacAccessibilityOffsetMap map({0, 11}, VeltoMacAccessibilityRuns::sortedConcealed(canvas.concealedRanges()), canvas.runTable(),
                                             *canvas.editPath()->source());
    ASSERT_EQ(map.text(), QString::fromUtf8("A \U0001F604 b"));
    // Each byte of the name gives the start of the emoji at 2; byte 9, right after it, gives 2 + 2
    // = 4.
    for (uint64_t byte : {2, 3, 8}) EXPECT_EQ(map.characterOffset(byte), 2) << byte;
    EXPECT_EQ(map.characterOffset(9), 4);
    EXPECT_EQ(map.byteOffset(2), 2u);
    EXPECT_EQ(map.byteOffset(3), 2u); // inside the substitution: its start
    EXPECT_EQ(map.byteOffset(4), 9u);
    const auto run = map.run(3);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->start, 2);
    EXPECT_EQ(run->end, 4);
    EXPECT_EQ(run->run.range, (ByteRange{2, 9}));
    // The text is six units long, so 6 is its end and lies in no run.
    EXPECT_EQ(map.run(6), std::nullopt);
}

TEST_F(AccessibilityOffsetMapTest, BandMapReadsAsTheValue) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open(testing::mixedDocument(5'000), Mode::rendered);
    // The map is built separately from the value, and clients use offsets from one in the other,
    // so the two texts must be identical.
    const auto map = VeltoMacAccessibilityOffsetMap::forBand(*view.canvas);
    EXPECT_EQ(map.text(), QString::fromStdString(view.canvas->accessibilityValue()));
}

} // namespace
} // namespace velto
