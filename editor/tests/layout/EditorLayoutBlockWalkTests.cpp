/*
 * Pins down the lines, heading rules and list markers that laying out a Markdown document yields,
 * in exact layout units. A table of small documents runs through one parameterised test; separate
 * tests cover partial bands, markup shown while a construct is being typed, unresolved references,
 * centred regions and footnote definitions. LaidOutDocument holds the source, spans, measurer,
 * height estimate and engine, and its layout call takes the optional input range, list placeholder
 * and authored breaks. The closing tests call the layout's helpers directly and build engines by
 * hand, since these share one height estimate.
 */
#include <limits>

#include <gtest/gtest.h>

#include "editor/tests/layout/LayoutTestSupport.hpp"

namespace velto {
namespace {

using testing::LaidOutDocument;
using testing::line;
using testing::pt;
constexpr EditorTextStyle body = EditorTextStyle::body;
constexpr EditorTextStyle code = EditorTextStyle::code;
constexpr EditorTextStyle composing = EditorTextStyle::composing;

// Body text is 7 points a byte on 20-point lines, headings 9 points a byte on
// 30-point lines; block gaps are 10 points, blank lines 20, quote padding 7
// and the heading rule reserve 7.
struct WalkCase {
    // Becomes the end of the test's name, so it has to be unique within the table and hold letters
    // and digits only, as GoogleTest requires.
    const char* name;
    const char* text;
    // Expected lines as source range, block range, y, height and width, then optionally depth,
    // style and x, with lengths in points. The list is compared whole, so the empty line after a
    // final newline has to be listed too.
    std::vector<EditorDisplayLine> lines;
};

class BlockWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(BlockWalk, LaysOutDocument) {
    LaidOutDocument document(GetParam().text);
    const EditorLayoutResult result = document.layout();
    EXPECT_EQ(result.lines, GetParam().lines);
    // The covered range is the whole document even when hidden markup yields no line: with a
    // comment at the start, the first line begins at 11 but coverage still begins at 0.
    EXPECT_EQ(result.coveredRange, (ByteRange{0, document.source.byteCount()}));
}

// The y values add up from the measures above. After "# T" come 30 for the heading, 7 reserved for
// its rule and a gap of 10, so the next line is at 47; level two has no reserve and gives 40. A
// nested quote pads 14 above and below its 20-point line, which puts the next at 48. Fenced code
// takes 18 a line with 9 above and below, so two lines end at 9 + 36 + 9 = 54. In front matter a
// value stands at x 56, 16 points past its 40-point key.
const WalkCase walkCases[] = {
    {"BlankSourceLineBetweenParagraphs", "a\n\nb\n",
     {line({0, 1}, {0, 2}, 0, 20, 7), line({2, 2}, {2, 2}, 20, 20, 0), line({3, 4}, {3, 5}, 40, 20, 7),
      line({5, 5}, {5, 5}, 60, 20, 0)}},
    {"AdjacentBlocksGetTheGap", "a\n***\n",
     {line({0, 1}, {0, 2}, 0, 20, 7), line({2, 6}, {2, 6}, 30, 20, 0), line({6, 6}, {6, 6}, 50, 20, 0)}},
    {"QuotedEmptyLineIsNotBlank", "> a\n>\n> b\n",
     {line({2, 3}, {2, 4}, 7, 20, 7, 1), line({8, 9}, {8, 10}, 27, 20, 7, 1), line({10, 10}, {10, 10}, 54, 20, 0)}},
    {"NestedQuotePadsTwiceAboveAndBelow", "> > a\n",
     {line({4, 5}, {4, 6}, 14, 20, 7, 2), line({6, 6}, {6, 6}, 48, 20, 0)}},
    {"LevelOneHeadingReservesItsRule", "# T\npara\n",
     {line({2, 3}, {0, 4}, 0, 30, 9, 0, EditorTextStyle::heading(1)), line({4, 8}, {4, 9}, 47, 20, 28),
      line({9, 9}, {9, 9}, 67, 20, 0)}},
    {"LevelTwoHeadingReservesNothing", "## T\npara\n",
     {line({3, 4}, {0, 5}, 0, 30, 9, 0, EditorTextStyle::heading(2)), line({5, 9}, {5, 10}, 40, 20, 28),
      line({10, 10}, {10, 10}, 60, 20, 0)}},
    {"EmptyItemShowsItsMarker", "- a\n-\n",
     {line({2, 3}, {2, 4}, 0, 20, 7, 1), line({4, 5}, {4, 6}, 20, 20, 0, 1), line({6, 6}, {6, 6}, 40, 20, 0)}},
    {"SoftBreakJoinsWithASpace", "ab\ncd\n", {line({0, 5}, {0, 6}, 0, 20, 35), line({6, 6}, {6, 6}, 20, 20, 0)}},
    {"HiddenCommentTakesNoSpace", "<!-- c -->\n\nx\n",
     {line({11, 11}, {11, 11}, 0, 20, 0), line({12, 13}, {12, 14}, 20, 20, 7), line({14, 14}, {14, 14}, 40, 20, 0)}},
    {"BandOfOnlyAHiddenComment", "<!-- c -->", {line({0, 10}, {0, 10}, 0, 20, 0)}},
    {"FencedCodeDropsTheFenceIndent", "  ```\n  a\n b\n  ```\n",
     {line({8, 9}, {0, 19}, 9, 18, 0, 0, code, 16), line({11, 12}, {0, 19}, 27, 18, 0, 0, code, 16),
      line({19, 19}, {19, 19}, 54, 20, 0)}},
    {"EmptyFencedBlockKeepsOneLine", "```\n```\n",
     {line({0, 0}, {0, 8}, 9, 18, 0, 0, code, 16), line({8, 8}, {8, 8}, 36, 20, 0)}},
    {"BlankLinesInsideFencedCode", "```\na\n\n\nb\n```\n",
     {line({4, 5}, {0, 14}, 9, 18, 0, 0, code, 16), line({6, 6}, {0, 14}, 27, 18, 0, 0, code, 16),
      line({7, 7}, {0, 14}, 45, 18, 0, 0, code, 16), line({8, 9}, {0, 14}, 63, 18, 0, 0, code, 16),
      line({14, 14}, {14, 14}, 90, 20, 0)}},
    {"CalloutTitleLine", "> [!NOTE]\n> body\n",
     {line({0, 0}, {0, 17}, 0, 20, 380, 1, EditorTextStyle::tableHeader), line({12, 16}, {12, 17}, 20, 20, 28, 1),
      line({17, 17}, {17, 17}, 40, 20, 0)}},
    {"FrontMatterKeysAndValues", "---\ntitle: Hi\n---\n",
     {line({0, 3}, {0, 18}, 0, 18, 0, 0, code), line({4, 9}, {0, 18}, 18, 18, 40, 0, EditorTextStyle::tableHeader),
      line({11, 13}, {0, 18}, 18, 18, 16, 0, code, 56), line({14, 17}, {0, 18}, 36, 18, 0, 0, code),
      line({18, 18}, {18, 18}, 54, 20, 0)}},
    {"RawHtmlBlockShowsItsSourceUnderAHeader", "<table>\n</table>\n",
     {line({0, 0}, {0, 17}, 0, 20, 0, 0, EditorTextStyle::tableHeader), line({0, 7}, {0, 17}, 20, 18, 0, 0, code),
      line({8, 16}, {0, 17}, 38, 18, 0, 0, code), line({17, 17}, {17, 17}, 56, 20, 0)}},
};

// The name generator makes a failure show the case's name; without it the cases would be numbered
// by index.
INSTANTIATE_TEST_SUITE_P(Documents, BlockWalk, ::testing::ValuesIn(walkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlockWalkResult, HeadingRulesAndTotals) {
    LaidOutDocument document("# T\n## U\n");
    const EditorLayoutResult result = document.layout();
    ASSERT_EQ(result.headingRules.size(), 1u);
    // The level-two heading has no rule, hence the single entry. The rule sits at y 30, right
    // below the heading's 30-point line and within the reserve.
    EXPECT_EQ(result.headingRules[0], (EditorHeadingRule{{0, 4}, 30 * pt, 0}));
    EXPECT_EQ(result.totalHeightEstimate, result.lines.back().y + result.lines.back().height);
    EXPECT_EQ(result.styleMetrics, testing::layoutMetrics());
}

TEST(BlockWalkResult, EmptyBandHasNoLines) {
    LaidOutDocument document("");
    const EditorLayoutResult result = document.layout();
    // A document without bytes does not even get the empty last line that one ending in a newline
    // has.
    EXPECT_TRUE(result.lines.empty());
    EXPECT_EQ(result.totalHeightEstimate, 0);
}

TEST(BlockWalkResult, ListMarkersFollowTheItemLines) {
    LaidOutDocument document("- a\n- b\n");
    const EditorLayoutResult result = document.layout();
    ASSERT_EQ(result.listMarkers.size(), 2u);
    // The second marker is at 20 points, the height of the first item's line, because the items of
    // this list follow each other without a block gap.
    EXPECT_EQ(result.listMarkers[1].y, 20 * pt);
    EXPECT_EQ(result.listMarkers[1].indentDepth, 1);
}

TEST(BlockWalkResult, BandPlacedWhereTheEstimatePutsItsFirstByte) {
    LaidOutDocument document("x\n\nabc\n");
    // The band {3, 7} begins at the second paragraph, so the y of its first line cannot be summed
    // from lines above it. It comes from the height estimate for the 3 bytes before the band,
    // which is why startY is taken from the document's own estimator.
    const EditorLayoutResult result =
        document.engine.layout(document.source, document.spans, {3, 7}, nullptr, std::nullopt, std::nullopt, {});
    const int64_t startY = document.heights.estimatedHeight(3, 20 * pt);
    ASSERT_FALSE(result.lines.empty());
    EXPECT_EQ(result.lines.front().y, startY);
    EXPECT_EQ(result.lines.front().sourceRange, (ByteRange{3, 6}));
}

// What typing changes: the construct being typed shows its markup.
TEST(BlockWalkInputting, HeadingBeingTypedShowsItsMarker) {
    LaidOutDocument level2("## Head\n");
    // "##" in composing (9 a byte), one composing space, then "Head".
    EXPECT_EQ(level2.layout(ByteRange{0, 8}).lines.front(), line({0, 7}, {0, 8}, 0, 20, 63, 0, composing));
    EXPECT_TRUE(level2.layout(ByteRange{0, 8}).headingRules.empty());

    LaidOutDocument level1("# H\nx\n");
    const EditorLayoutResult typed = level1.layout(ByteRange{0, 4});
    EXPECT_EQ(typed.lines[0], line({0, 3}, {0, 4}, 0, 20, 27, 0, composing));
    EXPECT_EQ(typed.lines[1].y, (20 + 7 + 10) * pt); // the reserve stays
    EXPECT_TRUE(typed.headingRules.empty());
}

TEST(BlockWalkInputting, ThematicBreakAndCommentBeingTyped) {
    LaidOutDocument rule("***\n");
    // Input that holds the rule's first byte shows its source: 4 bytes at 9 points, newline
    // included, make 36. Input at {1, 2} leaves it a drawn rule of width 0.
    EXPECT_EQ(rule.layout(ByteRange{0, 1}).lines.front(), line({0, 4}, {0, 4}, 0, 20, 36, 0, composing));
    EXPECT_EQ(rule.layout(ByteRange{1, 2}).lines.front(), line({0, 4}, {0, 4}, 0, 20, 0));

    LaidOutDocument comment("<!-- c -->\n");
    // While being typed, the comment takes a body line of 10 * 7 = 70 points; otherwise it takes
    // no space, as in the HiddenCommentTakesNoSpace case.
    const EditorLayoutResult typed = comment.layout(ByteRange{0, 3});
    EXPECT_EQ(typed.lines, (std::vector<EditorDisplayLine>{line({0, 10}, {0, 11}, 0, 20, 70),
                                                           line({11, 11}, {11, 11}, 20, 20, 0)}));
}

TEST(BlockWalkInputting, SetextUnderlineBeingTypedIsAComposingLine) {
    LaidOutDocument document("Title\n===\n");
    const EditorLayoutResult typed = document.layout(ByteRange{6, 9});
    ASSERT_GE(typed.lines.size(), 2u);
    // The title keeps the body measure, 5 * 7 = 35, while the underline gets a composing line of 3
    // * 9 = 27. Both carry the block range {0, 10}, as the underline belongs to the same heading.
    EXPECT_EQ(typed.lines[0], line({0, 5}, {0, 10}, 0, 20, 35));
    EXPECT_EQ(typed.lines[1], line({6, 9}, {0, 10}, 20, 20, 27, 0, composing));
    EXPECT_TRUE(typed.headingRules.empty());
}

TEST(BlockWalkInputting, EmptyListPlaceholderAddsTheCaretLine) {
    LaidOutDocument document("x\n");
    const EditorEmptyListPlaceholder placeholder{{0, 2}, {0, 1}, 1, 1, EditorListMarkerKind::unordered(0)};
    const EditorLayoutResult result = document.layout(std::nullopt, placeholder);
    ASSERT_GE(result.lines.size(), 2u);
    EXPECT_EQ(result.lines[0], line({0, 1}, {0, 2}, 0, 20, 7));
    // The added line is empty at offset 1, the end of the text, and one level deep. It carries the
    // paragraph's block range and follows directly at y 20, with no block gap.
    EXPECT_EQ(result.lines[1], line({1, 1}, {0, 2}, 20, 20, 0, 1));
}

TEST(BlockWalkInputting, AuthoredSoftBreakEndsTheLine) {
    LaidOutDocument document("ab\ncd\n");
    // Offset 2 is the newline itself. Listed here, it ends the line and gives two lines of 14
    // points; unlisted, the same text is one line of 35, as in the SoftBreakJoinsWithASpace case.
    const uint64_t authored[] = {2};
    const EditorLayoutResult result = document.layout(std::nullopt, std::nullopt, authored);
    EXPECT_EQ(result.lines[0], line({0, 2}, {0, 6}, 0, 20, 14));
    EXPECT_EQ(result.lines[1], line({3, 5}, {0, 6}, 20, 20, 14));
}

// Paragraphs drawn as pictures: any paragraph starting with "!" is a 300 by 50 point box.
class PictureMeasurer : public testing::FakeTextMeasurer {
public:
    // Only the block's first byte is read. With nullopt the paragraph is laid out as text; with a
    // box it becomes a line of the box's height.
    std::optional<EditorLayoutBox> richBlockBox(const SyntaxSpan& block, std::span<const SyntaxSpan>,
                                                const MarkdownSource& source, int32_t) const override {
        if (source.readText({block.range.lowerBound, block.range.lowerBound + 1}) != "!") return std::nullopt;
        return EditorLayoutBox{300 * pt, 50 * pt};
    }
};

// A reference without a definition reads as written: its brackets and label
// are laid out with its text, while a quote's markers stay out.
TEST(BlockWalkLiteralFallbacks, AnUnresolvedReferenceKeepsItsMarkup) {
    // Expected source ranges of the lines that hold text. The unresolved "[x][missing]" keeps all
    // 12 bytes, whereas the link in "[a](/u) b" starts at 1, past its bracket, and the resolved
    // "[foo]" shrinks to {1, 4}. In the quote the soft break joins both rows into {2, 12}.
    const struct {
        const char* text;
        std::vector<ByteRange> lines;
    } cases[] = {
        {"[x][missing]\n", {{0, 12}}},
        {"[foo]\n", {{0, 5}}},
        {"> [zz\n> b][]\n", {{2, 12}}},
        {"[a](/u) b\n", {{1, 9}}},
        {"[foo]\n\n[foo]: /u\n", {{1, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LaidOutDocument document(c.text);
        std::vector<ByteRange> lines;
        // Empty lines, such as a blank source line or the one after the final newline, are left
        // out of the comparison.
        for (const EditorDisplayLine& shown : document.layout().lines)
            if (!shown.sourceRange.isEmpty()) lines.push_back(shown.sourceRange);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(BlockWalkRegions, CentredRegionCentresLaterParagraphs) {
    const PictureMeasurer pictures;
    const std::string wide(43, 'w'); // 301 points
    LaidOutDocument document("<div align=\"center\">\n\n![i](a.png)\n\n" + wide + "\n\n</div>\n\nafter\n", 500,
                             EditorLayoutOverflowPolicy::preserve, &pictures);
    const EditorLayoutResult result = document.layout();
    // Finds the line that starts exactly where the text starts. ADD_FAILURE records the failure
    // without leaving the test, so a default line is returned and the remaining checks still run.
    const auto at = [&](std::string_view text) {
        const ByteRange range = document.of(text);
        for (const EditorDisplayLine& shown : result.lines) {
            if (shown.sourceRange.lowerBound == range.lowerBound) return shown;
        }
        ADD_FAILURE() << "no line at " << text;
        return EditorDisplayLine{};
    };
    // A picture of 300 points leaves 200 of the 500-point column, half of it on each side. After
    // the closing div, text is back at x 0.
    EXPECT_EQ(at("![i]").x, 100 * pt);
    EXPECT_EQ(at("![i]").height, 50 * pt);
    EXPECT_EQ(at(wide).x, (500 - 301) * pt / 2); // halves truncate in layout units
    EXPECT_EQ(at("after").x, 0);
}

} // namespace
} // namespace velto

namespace velto {
namespace {

TEST(BlockWalkFootnotes, RenderedDefinitionLeadsWithItsLabel) {
    LaidOutDocument document("[^1]: one\n\n    two\n");
    // The document opens with the definition, so its span is the first one.
    const ByteRange definition = document.spans.front().range;
    FootnoteEntry entry;
    entry.label = "1";
    entry.number = 1;
    // The entry carries the block's range, by which rendersFootnoteDefinition is asked about it
    // below. The assertion there comes before the layout checks, since the label is laid out only
    // for a rendered definition.
    entry.definitionRange = definition;
    const FootnoteCatalog catalog({entry}, false);
    const EditorInlineRunTable runs(document.spans, &document.source, &catalog, nullptr);
    ASSERT_TRUE(runs.rendersFootnoteDefinition(definition));
    const EditorLayoutResult result =
        document.engine.layout(document.source, document.spans, {0, document.source.byteCount()}, &runs);
    ASSERT_GE(result.lines.size(), 2u);
    // The label shows its number and a return arrow, then one space and "one".
    const int32_t label = document.measurer.width(std::string_view("1 \xE2\x86\xA9"), EditorTextStyle::body,
                                                  EditorInlineRunStyle{});
    // The source range starts at 2, on the label within its brackets, and ends at 9 after "one".
    // The 28 points are one space and three letters at 7 each.
    EXPECT_EQ(result.lines[0], (EditorDisplayLine{{2, 9}, definition, 0, 20 * pt, label + 28 * pt, 0, body, 0}));
    // The second paragraph follows a block gap, without the label.
    EXPECT_EQ(result.lines[1], line({15, 18}, definition, 30, 20, 21));
}

TEST(EngineValues, PaddingsAndReserve) {
    VeltoRhythm rhythm;
    rhythm.quotePaddingEm = 0.5;
    // 458752 is 7 * 65536, with 65536 layout units to the point. The rule reserve below is the
    // offset plus one point: 6 gives 7, and 6.5 gives 7.5, which is 491520 units.
    EXPECT_EQ(EditorLayout::quotePadding(testing::layoutMetrics(), rhythm), 458752);
    rhythm.headingRuleOffset = 6;
    EXPECT_EQ(EditorLayout::headingRuleReserve(rhythm), 7 * pt);
    rhythm.headingRuleOffset = 6.5;
    EXPECT_EQ(EditorLayout::headingRuleReserve(rhythm), 491520);
    // An offset far beyond the int64_t range has to saturate, because converting such a double to
    // an integer directly is undefined in C++.
    rhythm.headingRuleOffset = 1e300;
    EXPECT_EQ(EditorLayout::headingRuleReserve(rhythm), std::numeric_limits<int64_t>::max());
}

TEST(EngineValues, NewEngineDropsSamplesOfOtherMetrics) {
    testing::FakeTextMeasurer measurer;
    TableMeasurement tables(1);
    EditorHeightEstimate heights;
    // The three engines share one height estimate. Building an engine with equal values keeps the
    // sample observed at 400 points, while building one 300 points wide clears it, as heights
    // observed at another width no longer apply.
    const EditorLayout first(measurer, 400 * pt, testing::layoutMetrics(), 20 * pt, VeltoRhythm{},
                             EditorLayoutOverflowPolicy::preserve, tables, heights);
    heights.observe(4096, 800 * pt);
    ASSERT_EQ(heights.sampleCount(), 1);
    const EditorLayout same(measurer, 400 * pt, testing::layoutMetrics(), 20 * pt, VeltoRhythm{},
                            EditorLayoutOverflowPolicy::preserve, tables, heights);
    EXPECT_EQ(heights.sampleCount(), 1);
    const EditorLayout narrower(measurer, 300 * pt, testing::layoutMetrics(), 20 * pt, VeltoRhythm{},
                                EditorLayoutOverflowPolicy::preserve, tables, heights);
    EXPECT_EQ(heights.sampleCount(), 0);
    EXPECT_EQ(narrower.availableWidth(0), 300 * pt);
    // A level of depth takes 20 points: 300 - 3 * 20 = 240. At depth 100 the result would be
    // negative, so the floor of 300 / 4 = 75 applies.
    EXPECT_EQ(narrower.availableWidth(3), 240 * pt);
    EXPECT_EQ(narrower.availableWidth(100), 75 * pt); // never under a quarter of the column
}

} // namespace
} // namespace velto
