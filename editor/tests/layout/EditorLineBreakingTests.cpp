/*
 * Tests how text is cut into pieces and packed into lines, first alone and then through the layout
 * engine. The early tests hand words, break opportunities and forced breaks to breakLines with
 * fixed widths, so the expected segments follow by simple arithmetic. The ParagraphLines tests lay
 * out whole documents with a fake measurer and look at the finished lines' widths, heights and
 * ranges, including inline code, images and markup that shows as text. Their widths are in layout
 * units, testing::pt to the point.
 */
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "editor/layout/EditorLineBreaking.hpp"
#include "editor/tests/layout/LayoutTestSupport.hpp"

namespace velto {
namespace {

using EditorLineBreaking::breakLines;
using Piece = EditorLayoutPiece;
using Segment = EditorLayoutSegment;

// Words are 10 units a byte, opportunities 10 units whatever their bytes.
std::vector<Segment> broken(std::span<const Piece> pieces, int32_t maximum) {
    return breakLines(pieces, maximum, [](std::optional<ByteRange>) { return 10; },
                      [](ByteRange range) { return static_cast<int32_t>(range.count()) * 10; });
}

std::vector<Piece> textPieces(std::string_view text) {
    const BufferMarkdownSource source(std::vector<uint8_t>(text.begin(), text.end()));
    std::vector<Piece> pieces;
    // The pieces hold byte ranges and no text, so they stay valid after the local source is gone.
    EditorLineBreaking::appendTextPieces({0, text.size()}, source, pieces);
    return pieces;
}

TEST(LineBreaking, TextPiecesAreWordsAndSingleByteOpportunities) {
    // Two spaces give two opportunities; counting a run as one space is left to breakLines. A tab
    // is an opportunity like a space.
    EXPECT_EQ(textPieces("a  bc\td"),
              (std::vector<Piece>{Piece::word({0, 1}), Piece::opportunity(ByteRange{1, 2}),
                                  Piece::opportunity(ByteRange{2, 3}), Piece::word({3, 5}),
                                  Piece::opportunity(ByteRange{5, 6}), Piece::word({6, 7})}));
}

struct BreakCase {
    const char* name;
    std::vector<Piece> pieces;
    int32_t maximum;
    // Expected segments, each a source range and its width; spaces dropped at a line's edge appear
    // in neither.
    std::vector<Segment> lines;
};

class BreakLines : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BreakLines, PacksGreedily) { EXPECT_EQ(broken(GetParam().pieces, GetParam().maximum), GetParam().lines); }

// A line breaks only when the next word would pass the maximum: 60 + 10 + 30 = 100 fits in 100,
// while 60 + 10 + 40 = 110 does not. The opportunity at a break belongs to neither side, so "a  b"
// at maximum 20 gives {0, 1} and {3, 4}. Unbroken it is 10 + 10 + 10 = 30 wide, yet its range {0,
// 4} still covers both spaces. Opportunities and forced breaks alone make no line.
const BreakCase breakCases[] = {
    // "a", two spaces, "b": only the first space of a run counts.
    {"RunOfSpacesCountsOnce", textPieces("a  b"), 100, {{{0, 4}, 30}}},
    {"BreakDropsTheSpaces", textPieces("a  b"), 20, {{{0, 1}, 10}, {{3, 4}, 10}}},
    {"OnlySpacesGiveNoLine", textPieces("   "), 100, {}},
    {"RepeatedForcedBreaksMakeNoEmptyLine",
     {Piece::word({0, 1}), Piece::forcedBreak(), Piece::forcedBreak(), Piece::word({2, 3})},
     100,
     {{{0, 1}, 10}, {{2, 3}, 10}}},
    {"ExactFitJoins",
     {Piece::word({0, 6}), Piece::opportunity(std::nullopt), Piece::word({7, 10})},
     100,
     {{{0, 10}, 100}}},
    {"OneUnitOverBreaks",
     {Piece::word({0, 6}), Piece::opportunity(std::nullopt), Piece::word({7, 11})},
     100,
     {{{0, 6}, 60}, {{7, 11}, 40}}},
    {"LeadingOpportunityDropped", {Piece::opportunity(ByteRange{0, 1}), Piece::word({1, 2})}, 100, {{{1, 2}, 10}}},
    {"WideWordStandsAloneWithoutSplitter",
     {Piece::word({0, 2}), Piece::opportunity(std::nullopt), Piece::word({3, 53})},
     100,
     {{{0, 2}, 20}, {{3, 53}, 500}}},
};

INSTANTIATE_TEST_SUITE_P(Pieces, BreakLines, ::testing::ValuesIn(breakCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineBreaking, SplitterCutsWideWordsIntoSegments) {
    const std::vector<Piece> pieces{Piece::word({0, 2}), Piece::opportunity(std::nullopt), Piece::word({3, 28})};
    // The word {3, 28} is 25 bytes, or 250 units, and is cut at 13 and 23 into 100, 100 and 50.
    // The callback ignores the maximum it receives and returns fixed cuts, whose ranges meet
    // without a gap so that no byte of the word is lost.
    const auto split = [](ByteRange word, int32_t) {
        return std::vector<Segment>{{{word.lowerBound, word.lowerBound + 10}, 100},
                                    {{word.lowerBound + 10, word.lowerBound + 20}, 100},
                                    {{word.lowerBound + 20, word.upperBound}, 50}};
    };
    const auto lines = breakLines(
        pieces, 100, [](std::optional<ByteRange>) { return 10; },
        [](ByteRange range) { return static_cast<int32_t>(range.count()) * 10; }, &split);
    // The first cut does not join the word before it, since 20 + 10 + 100 passes the maximum.
    EXPECT_EQ(lines, (std::vector<Segment>{{{0, 2}, 20}, {{3, 13}, 100}, {{13, 23}, 100}, {{23, 28}, 50}}));
}

TEST(LineBreaking, ScalarBoundaries) {
    // The literal is split before "b" because b is a hexadecimal digit and would otherwise be read
    // as part of the \x80 escape.
    const std::string text = "a\xF0\x9F\x98\x80" "b\xC3\xA9";
    const BufferMarkdownSource source(std::vector<uint8_t>(text.begin(), text.end()));
    using EditorLineBreaking::scalarEnd;
    using EditorLineBreaking::scalarStart;
    // The emoji takes bytes 1 to 4, so the start for offset 3 is found back at 1. The last
    // character takes bytes 6 and 7, so its end is 8, or 7 when the upper bound cuts it short.
    EXPECT_EQ(scalarStart(3, 0, 8, source), 1u);
    EXPECT_EQ(scalarStart(3, 2, 8, source), 2u); // never below the floor
    EXPECT_EQ(scalarStart(9, 0, 8, source), 8u); // clamped to the upper bound
    EXPECT_EQ(scalarEnd(1, 8, source), 5u);
    EXPECT_EQ(scalarEnd(6, 8, source), 8u);
    EXPECT_EQ(scalarEnd(6, 7, source), 7u);
    EXPECT_EQ(scalarEnd(2, 8, source), 3u); // a continuation byte counts one
}

// Paragraph measuring through the engine with the fake measurer.
TEST(ParagraphLines, WordsWiderThanTheColumnStandAlone) {
    // In a 100-point column the 60-byte word needs 420 points and is left whole on its own line.
    // The spaces around it belong to no line, so the third one starts at 3 + 60 + 1 = 64.
    testing::LaidOutDocument document("ab " + std::string(60, 'w') + " cd\n", 100);
    const EditorLayoutResult result = document.layout();
    ASSERT_GE(result.lines.size(), 3u);
    EXPECT_EQ(result.lines[0].width, 14 * testing::pt);
    EXPECT_EQ(result.lines[1].width, 420 * testing::pt);
    EXPECT_EQ(result.lines[2].sourceRange, (ByteRange{64, 66}));
}

TEST(ParagraphLines, InlineCodeIsPaddedOnItsEdges) {
    // The padding is 7/25 of the theme's mono size on each edge.
    testing::LaidOutDocument document("`ab`\n");
    const EditorLayoutResult result = document.layout();
    const double monoPoints = static_cast<double>(testing::layoutMetrics().monoPointSizeQuarters()) / 4.0;
    // The pad is rounded to layout units first and doubled afterwards. Rounding the doubled value
    // could differ by one unit and fail the exact comparison.
    const int32_t pad = static_cast<int32_t>(std::lround(monoPoints * 7.0 / 25.0 * 65536.0));
    ASSERT_FALSE(result.lines.empty());
    // The backticks add no width: two letters at 7 points and two pads make up the line.
    EXPECT_EQ(result.lines[0].width, 14 * testing::pt + 2 * pad);
}

// Images: a 48-point picture 40 points wide in a 20-point line.
class ImageMeasurer : public testing::FakeTextMeasurer {
public:
    // Answers for pic.png only; with nullopt the image is shown as its alternative text. The box
    // below repeats the 40-point width, so both answers describe the same picture.
    std::optional<int32_t> inlineImageWidth(std::string_view destination, EditorTextStyle, int32_t,
                                            std::optional<EditorImageSizeHint>) const override {
        if (destination != "pic.png") return std::nullopt;
        return 40 * point;
    }
    std::optional<EditorLayoutBox> inlineImageBox(std::string_view destination, EditorTextStyle, int32_t,
                                                  std::optional<EditorImageSizeHint>) const override {
        if (destination != "pic.png") return std::nullopt;
        return EditorLayoutBox{40 * point, 48 * point};
    }
};

TEST(ParagraphLines, InlineImagesAreOneWordAndSetTheLineHeight) {
    const ImageMeasurer images;
    testing::LaidOutDocument shown("a ![alt text](pic.png)\n", 400, EditorLayoutOverflowPolicy::preserve, &images);
    const EditorLayoutResult result = shown.layout();
    ASSERT_FALSE(result.lines.empty());
    // The line is 7 for "a", 7 for the space and 40 for the picture; the alternative text adds
    // nothing. The picture's 48 points raise the line above its usual 20.
    EXPECT_EQ(result.lines[0].width, (7 + 7 + 40) * testing::pt);
    EXPECT_EQ(result.lines[0].height, 48 * testing::pt);

    testing::LaidOutDocument text("a ![alt text](other.png)\n", 400, EditorLayoutOverflowPolicy::preserve, &images);
    const EditorLayoutResult fallback = text.layout();
    ASSERT_FALSE(fallback.lines.empty());
    // Shown as its alternative text: "a", "alt", "text" with two spaces.
    EXPECT_EQ(fallback.lines[0].width, 10 * 7 * testing::pt);
    EXPECT_EQ(fallback.lines[0].height, 20 * testing::pt);
}

// Markup that shows as text of its own (a footnote's number, a character
// reference, an emoji) takes room in its line like a word, wherever the
// paragraph stands; at a block's end it was once left out of every line.
TEST(ParagraphLines, TokensShownAsTextAreWords) {
    FootnoteEntry note;
    note.label = "note";
    note.number = 1;
    // The catalog holds the label "note" alone. A label it lacks shows as written: "End.[^zz]" is
    // 9 * 7 = 63 points wide.
    const FootnoteCatalog catalog({note}, false);
    const std::string definition = "\n\n[^note]: N.\n";
    // Widths follow the text as shown, ranges follow the source. "End." and the number make 5 * 7
    // = 35, though the range runs to 10, past the label and up to its closing bracket. "Sign
    // &amp;" shows as six characters, 42 points. "Smile " is 42 and its emoji, four bytes in
    // UTF-8, adds 28, which gives 70.
    const struct {
        const char* name;
        std::string text;
        int32_t column; // points
        std::string shown; // the line holding its first byte is checked
        ByteRange line;
        // Callout titles expect 380 whatever their text: the 400-point column less 20 for one
        // level of depth.
        int32_t width; // points
    } cases[] = {
        // "End." and the number "1" instead of the four-byte label.
        {"footnote ending a paragraph", "End.[^note]" + definition, 400, "End.", {0, 10}, 35},
        {"footnote inside a paragraph", "End.[^note] x" + definition, 400, "End.", {0, 13}, 49},
        {"footnote ending a quote", "> End.[^note]" + definition, 400, "End.", {2, 12}, 35},
        {"footnote ending a nested quote", "> > End.[^note]" + definition, 400, "End.", {4, 14}, 35},
        {"footnote ending a list item", "- End.[^note]" + definition, 400, "End.", {2, 12}, 35},
        {"footnote ending a callout", "> [!NOTE]\n> End.[^note]" + definition, 400, "End.", {12, 22}, 35},
        {"footnote ending a table cell", "| h |\n|---|\n| End.[^note] |" + definition, 400, "End.", {14, 24}, 35},
        {"unresolved footnote ending a table cell", "| h |\n|---|\n| End.[^zz] |\n", 400, "End.", {14, 23}, 63},
        {"character reference ending a quote", "> Sign &amp;\n", 400, "Sign", {2, 12}, 42},
        {"emoji ending a quote", "> Smile :smile:\n", 400, "Smile", {2, 15}, 70},
        {"character reference ending a table cell", "| h |\n|---|\n| Sign &amp; |\n", 400, "Sign", {14, 24}, 42},
        // One word: no break between "AT" and the ampersand it touches.
        {"character reference inside a word", "AT&amp;T\n", 20, "AT", {0, 8}, 28},
        // Constructs whose text is a text span were always laid out.
        {"inline math ending a quote", "> Sum $x$\n", 400, "Sum", {2, 8}, 35},
        {"link ending a quote", "> See [a](u)\n", 400, "See", {2, 8}, 35},
        // A callout's title line holds everything written after its marker,
        // as wide as the column at the callout's inner depth.
        {"footnote and entity in a callout title", "> [!NOTE] Title.[^note] &amp; more" + definition, 400, "Title.",
         {10, 34}, 380},
        {"entity in a callout title", "> [!TIP] Fish &amp; chips\n", 400, "Fish", {9, 25}, 380},
        {"emoji in a callout title", "> [!NOTE] Smile :smile: now\n", 400, "Smile", {10, 27}, 380},
        {"strong text inside a callout title", "> [!NOTE] Very **bold** title\n", 400, "Very", {10, 29}, 380},
        {"strong text opening a callout title", "> [!NOTE] **Bold** start\n", 400, "Bold", {10, 24}, 380},
        {"link in a callout title", "> [!NOTE] See [site](https://e.com) now\n", 400, "See", {10, 39}, 380},
        {"link opening a callout title", "> [!WARNING] [Site](u) first\n", 400, "Site", {13, 28}, 380},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LaidOutDocument document(c.text, c.column);
        // The run table is built anew for each document, from that document's spans and source,
        // while the one catalog serves all cases.
        const EditorInlineRunTable runs(document.spans, &document.source, &catalog, nullptr);
        const EditorLayoutResult result =
            document.engine.layout(document.source, document.spans, {0, document.source.byteCount()}, &runs);
        const uint64_t first = document.of(c.shown).lowerBound;
        // The line is looked up by the first byte of the shown word. The half-open test cannot
        // match an empty line, and the assertion below stops the test before the iterator is
        // dereferenced when no line holds that byte.
        const auto holding = std::find_if(result.lines.begin(), result.lines.end(), [&](const EditorDisplayLine& line) {
            return line.sourceRange.lowerBound <= first && first < line.sourceRange.upperBound;
        });
        ASSERT_NE(holding, result.lines.end());
        EXPECT_EQ(holding->sourceRange, c.line);
        EXPECT_EQ(holding->width, c.width * testing::pt);
    }
}

} // namespace
} // namespace velto
