/*
 * Checks how text shown as written is broken into lines: wrapped code, blank lines, literal source
 * and the plain lines of a block that is not rendered. Each test parses a short text into a
 * LaidOutDocument, then either calls one engine step directly or runs a whole layout pass. Results
 * are compared as half-open byte ranges with positions and widths in layout units, which the fake
 * measurer makes exact. Inserting a byte in a sample text therefore shifts every later range
 * expected for it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "editor/tests/layout/LayoutTestSupport.hpp"

namespace velto {
namespace {

using testing::LaidOutDocument;
using testing::line;
using testing::pt;
using Segment = EditorLayoutSegment;
constexpr EditorTextStyle code = EditorTextStyle::code;

// Code text is 8 points a byte.
struct WrapCase {
    const char* name;
    const char* text;
    int32_t widthPoints;
    bool breakAtWhitespace;
    // Pieces follow one another without gaps and cover the whole text, so a space at a cut stays
    // in the piece before it.
    std::vector<Segment> pieces;
};

class CodeWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(CodeWrap, CutsAtScalarStarts) {
    LaidOutDocument document(GetParam().text);
    const auto pieces = document.engine.codeWrap({0, document.source.byteCount()}, document.source,
                                                 GetParam().widthPoints * pt, GetParam().breakAtWhitespace);
    EXPECT_EQ(pieces, GetParam().pieces);
}

// Must stay defined above wrapCases, which keeps a pointer into this string; the string is never
// modified, so the pointer stays valid.
const std::string longLine(170, 'a');

// At 40 points five bytes fit. "abc def" is cut after byte 5, or, when breaking at whitespace,
// back at byte 4 just after the space, leaving 32 and 24 points. A four-byte emoji takes 32 points
// and overflows a 10-point column rather than being cut inside its bytes.
const WrapCase wrapCases[] = {
    {"EmptyRangeIsOnePiece", "", 40, false, {{{0, 0}, 0}}},
    {"FitsWhole", "abcde", 40, false, {{{0, 5}, 40 * pt}}},
    {"CutsAtTheLastFit", "abc def", 40, false, {{{0, 5}, 40 * pt}, {{5, 7}, 16 * pt}}},
    {"BreaksAfterTheLastSpace", "abc def", 40, true, {{{0, 4}, 32 * pt}, {{4, 7}, 24 * pt}}},
    {"WideScalarStaysWhole", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 10, false, {{{0, 4}, 32 * pt}, {{4, 8}, 32 * pt}}},
    {"LongLineInFewPieces", longLine.c_str(), 800, false,
     {{{0, 100}, 800 * pt}, {{100, 170}, 560 * pt}}},
};

// Row names become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Lines, CodeWrap, ::testing::ValuesIn(wrapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlankLineScan, FindsBlankLinesAndTheFinalOne) {
    LaidOutDocument spaces(" \n\nx");
    // A line holding only a space is reported as an empty range at its start, byte 0, not after
    // the space.
    EXPECT_EQ(EditorLayout::blankLines({0, 4}, spaces.source, false), (std::vector<ByteRange>{{0, 0}, {2, 2}}));
    LaidOutDocument trailing("x\n  ");
    // The last line has no newline after it, so it is reported only when the flag is true.
    EXPECT_EQ(EditorLayout::blankLines({0, 4}, trailing.source, true), (std::vector<ByteRange>{{2, 2}}));
    EXPECT_TRUE(EditorLayout::blankLines({0, 4}, trailing.source, false).empty());
    // A range whose end lies before its start yields no lines.
    EXPECT_TRUE(EditorLayout::blankLines({3, 1}, trailing.source, true).empty());
}

TEST(LiteralLayout, EveryLineIncludingTheOneAfterAFinalNewline) {
    LaidOutDocument letter("a\n");
    const EditorLayoutResult result = letter.engine.literalLayout(letter.source, {0, 2});
    // The block range takes in the newline while the source range stops before it. The row after
    // the final newline is empty at byte 2, one 18-point line down.
    EXPECT_EQ(result.lines, (std::vector<EditorDisplayLine>{line({0, 1}, {0, 2}, 0, 18, 8, 0, code),
                                                            line({2, 2}, {2, 2}, 18, 18, 0, 0, code)}));
    EXPECT_EQ(result.coveredRange, (ByteRange{0, 2}));
    EXPECT_TRUE(result.tables.empty());

    LaidOutDocument empty("");
    EXPECT_EQ(empty.engine.literalLayout(empty.source, {0, 0}).lines,
              (std::vector<EditorDisplayLine>{line({0, 0}, {0, 0}, 0, 18, 0, 0, code)}));
}

TEST(LiteralLayout, LongLinesWrapToTheColumn) {
    LaidOutDocument document("abcdefghij\r\nk", 40);
    const EditorLayoutResult result = document.engine.literalLayout(document.source, {0, 13});
    // Five bytes fit in 40 points. The carriage return at byte 10 counts as an ordinary 8-point
    // byte here, so it takes a third row and pushes "k" down to 54.
    EXPECT_EQ(result.lines, (std::vector<EditorDisplayLine>{
                                line({0, 5}, {0, 12}, 0, 18, 40, 0, code), line({5, 10}, {0, 12}, 18, 18, 40, 0, code),
                                line({10, 11}, {0, 12}, 36, 18, 8, 0, code), line({12, 13}, {12, 13}, 54, 18, 8, 0, code)}));
}

TEST(CodeBlockLines, PaginatedOutputWrapsCodeToTheColumn) {
    // 100 points less the 16-point inset leave 84: ten code bytes a line.
    const std::string text = "```\n" + std::string(25, 'c') + "\n```\n";
    LaidOutDocument preserved(text, 100);
    const EditorLayoutResult kept = preserved.layout();
    // Preserved code stays on one line past the column edge, and its width is given as 0 rather
    // than the 200 points its 25 bytes would take.
    EXPECT_EQ(kept.lines[0], line({4, 29}, {0, 34}, 9, 18, 0, 0, code, 16));

    LaidOutDocument paginated(text, 100, EditorLayoutOverflowPolicy::fitPaginatedWidth);
    const EditorLayoutResult wrapped = paginated.layout();
    // Stops the test before the indexing below could run past the end.
    ASSERT_GE(wrapped.lines.size(), 3u);
    EXPECT_EQ(wrapped.lines[0], line({4, 14}, {0, 34}, 9, 18, 80, 0, code, 16));
    EXPECT_EQ(wrapped.lines[1], line({14, 24}, {0, 34}, 27, 18, 80, 0, code, 16));
    EXPECT_EQ(wrapped.lines[2], line({24, 29}, {0, 34}, 45, 18, 40, 0, code, 16));
}

// An empty code line keeps its row whatever container prefixes stand before
// it: in a quote the line holds a marker but no code.
TEST(CodeBlockLines, EmptyLinesKeepTheirRowsInsideContainers) {
    struct Case {
        const char* text;
        std::vector<std::string> rows; // the code lines' text, in order
    };
    const Case cases[] = {
        {"```\na\n\nb\n```\n", {"a", "", "b"}},
        {"> ```\n> a\n>\n> b\n> ```\n", {"a", "", "b"}},
        {"> ```\n> a\n> \n>\n> b\n> ```\n", {"a", "", "", "b"}},
        {"> > ```\n> > a\n> >\n> > b\n> > ```\n", {"a", "", "b"}},
        {"- ```\n  a\n\n  b\n  ```\n", {"a", "", "b"}},
        {"> ```\n> a\n>\n> ```\n", {"a", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LaidOutDocument document(c.text);
        std::vector<std::string> rows;
        // Binding the loop to a member of the returned result keeps that temporary alive until the
        // loop ends.
        for (const EditorDisplayLine& shown : document.layout().lines)
            if (shown.style == code)
                rows.emplace_back(document.bytes.begin() + static_cast<std::ptrdiff_t>(shown.sourceRange.lowerBound),
                                  document.bytes.begin() + static_cast<std::ptrdiff_t>(shown.sourceRange.upperBound));
        EXPECT_EQ(rows, c.rows);
    }
    // The quoted empty line's row stands after its marker, where typing goes.
    LaidOutDocument quoted("> ```\n> a\n>\n> b\n> ```\n");
    const auto lines = quoted.layout().lines;
    // The bare marker is byte 10, so the empty row sits at byte 11, just before the newline.
    EXPECT_NE(std::ranges::find(lines, ByteRange::empty(11), &EditorDisplayLine::sourceRange), lines.end());
}

TEST(BlankLineScan, ContainerPrefixesCountAsBlank) {
    LaidOutDocument quoted(">\n> \n> x\n>");
    const std::vector<ByteRange> markers{{0, 1}, {2, 4}, {5, 7}, {9, 10}};
    // With the marker ranges given, each blank line is placed where its prefix ends: bytes 1, 4
    // and 10. The line with "x" is left out.
    EXPECT_EQ(EditorLayout::blankLines({0, 10}, quoted.source, true, markers),
              (std::vector<ByteRange>{{1, 1}, {4, 4}, {10, 10}}));
    // Without the ranges a ">" counts as text, so no line is blank.
    EXPECT_TRUE(EditorLayout::blankLines({0, 10}, quoted.source, false).empty());
}

TEST(PlainBodyLines, UnrenderedFootnoteDefinitionShowsItsSource) {
    // Without a footnote catalogue the definition keeps its source lines.
    LaidOutDocument document("[^1]: Note\r\n");
    const EditorLayoutResult result = document.layout();
    ASSERT_FALSE(result.lines.empty());
    // Unlike in literal layout, the line stops before the carriage return: ten bytes at 7 points
    // make 70, while the block range runs to byte 12.
    EXPECT_EQ(result.lines[0], line({0, 10}, {0, 12}, 0, 20, 70));
}

} // namespace
} // namespace velto
