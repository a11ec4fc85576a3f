/*
 * Runs ByteScanner's static functions over tables of short inputs: splitting lines, measuring
 * indentation, counting columns, stepping by columns, and trimming. The rows run under
 * SCOPED_TRACE, so a failure names its label. Offsets are absolute positions in the source, and
 * windowOver wraps a string as the window that starts at a chosen base. The advance test takes its
 * input from segmentFacts, so a fault in segmentFacts can show up in both tests.
 */
#include "markdown/source/ByteScanner.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velto {
namespace {

// A window over `text` placed at absolute offset `base`.
ByteWindow windowOver(const std::string& text, uint64_t base = 0) {
    // The span borrows the string's storage, so `text` has to outlive the window. The last value
    // is the window's generation.
    return ByteWindow{ByteRange{base, base + text.size()},
                      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0};
}

TEST(ByteScanner, SplitsPhysicalLines) {
    struct Case {
        const char* label;
        std::string text;
        uint64_t base;
        uint64_t lineStart;
        // Tells the end of the source from the end of the window. Start 2 in "a\n" with source end
        // 2 is a real, empty last line; start 3 in "abc" with source end 9 is nullopt, because the
        // line's bytes lie outside this window.
        uint64_t sourceEnd;
        // The second value is the terminator's length: 2 for CR LF, 1 for a lone CR or LF, 0 when
        // the window ends first.
        std::optional<PhysicalLine> line;
    } const cases[] = {
        {"CR LF", "a\r\nb", 0, 0, 4, PhysicalLine{ByteRange{0, 1}, 2}},
        {"lone CR", "a\rb", 0, 0, 3, PhysicalLine{ByteRange{0, 1}, 1}},
        {"LF", "a\nb", 0, 0, 3, PhysicalLine{ByteRange{0, 1}, 1}},
        {"LF then CR: first line", "a\n\rb", 0, 0, 4, PhysicalLine{ByteRange{0, 1}, 1}},
        {"LF then CR: empty line ended by the CR", "a\n\rb", 0, 2, 4, PhysicalLine{ByteRange{2, 2}, 1}},
        {"CR at the window's end though the source goes on", "ab\r", 0, 0, 10, PhysicalLine{ByteRange{0, 2}, 1}},
        {"last line without terminator runs to the window's end", "x\nlast", 0, 2, 6,
         PhysicalLine{ByteRange{2, 6}, 0}},
        {"line longer than the window", "abcdefgh", 0, 3, 100, PhysicalLine{ByteRange{3, 8}, 0}},
        {"line start at the source end", "a\n", 0, 2, 2, PhysicalLine{ByteRange{2, 2}, 0}},
        {"empty document", "", 0, 0, 0, PhysicalLine{ByteRange{0, 0}, 0}},
        {"window at an offset", "zz\r\nq", 100, 100, 105, PhysicalLine{ByteRange{100, 102}, 2}},
        {"terminator after a 16-byte block", std::string(20, 'w') + "\n", 0, 0, 21,
         PhysicalLine{ByteRange{0, 20}, 1}},
        {"line start before the window", "abc", 10, 5, 20, std::nullopt},
        {"line start after the window", "abc", 10, 13, 20, std::nullopt},
        {"line start at the window's end, not the source end", "abc", 0, 3, 9, std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const auto line = ByteScanner::physicalLine(windowOver(row.text, row.base), row.lineStart, row.sourceEnd);
        EXPECT_EQ(line, row.line);
    }
    // Content ends at 1 and the terminator takes 2 bytes, so the next line starts at 3.
    EXPECT_EQ((PhysicalLine{ByteRange{0, 1}, 2}).nextLineStart(), 3u);
}

// Tabs run to the next multiple of 4 counted from the segment's start column, not from its first
// byte. For "> \tx" cut after the marker, the space goes from column 1 to 2 and the tab from 2 to
// 4, which makes 3 indent columns.
TEST(ByteScanner, SegmentFactsCountIndentFromTheSegmentColumn) {
    struct Case {
        const char* label;
        std::string text;
        uint64_t segmentStart;
        int64_t startColumn;
        uint64_t indentEnd;
        int64_t indentColumns;
        bool isBlank;
    } const cases[] = {
        {"tab at column 0", "\tx", 0, 0, 1, 4, false},
        {"tab at column 2", "\tx", 0, 2, 1, 2, false},
        {"tab at a stop takes a full 4", "\tx", 0, 4, 1, 4, false},
        {"spaces then tab", "  \tx", 0, 0, 3, 4, false},
        {"segment after a marker", "> \tx", 1, 1, 3, 3, false},
        {"only whitespace is blank", " \t ", 0, 0, 3, 5, true},
        {"empty segment is blank", "", 0, 0, 0, 0, true},
        {"no indent", "abc", 0, 0, 0, 0, false},
        {"no form feed as whitespace", "\fx", 0, 0, 0, 0, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const ByteWindow window = windowOver(row.text);
        // The terminator length of 1 is only claimed here, since the texts contain no line ending.
        // It shows that segmentFacts passes the value on to nextLineStart.
        const PhysicalLine line{ByteRange{0, row.text.size()}, 1};
        const LineFacts facts = ByteScanner::segmentFacts(window, line, row.segmentStart, row.startColumn);
        // The segment begins at segmentStart but keeps the line's end and terminator.
        EXPECT_EQ(facts, LineFacts(ByteRange{row.segmentStart, row.text.size()}, 1, row.startColumn, row.indentEnd,
                                   row.indentColumns));
        EXPECT_EQ(facts.isBlank(), row.isBlank);
        EXPECT_EQ(facts.nextLineStart(), row.text.size() + 1);
    }
}

// A byte counts one column, whatever character it belongs to, and a tab moves to the next multiple
// of 4: "ab\t" goes 0, 1, 2, 4, while "abcd\t" is already at 4 and ends at 8.
TEST(ByteScanner, CountsColumnsByBytesAndTabStops) {
    struct Case {
        const char* label;
        std::string text;
        int64_t startColumn;
        int64_t column;
    } const cases[] = {
        {"a b tab", "ab\t", 0, 4},
        {"a b c d tab", "abcd\t", 0, 8},
        {"two-byte character counts two", "\xC3\xA9", 0, 2},
        {"tab from column 3", "\t", 3, 4},
        {"empty range keeps the start column", "", 5, 5},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(ByteScanner::column(windowOver(row.text), 0, row.text.size(), row.startColumn), row.column);
    }
    const std::string text = "abc";
    // With the lower bound above the upper one, the start column comes back unchanged, as for an
    // empty range.
    EXPECT_EQ(ByteScanner::column(windowOver(text), 2, 1, 7), 7); // inverted range
}

TEST(ByteScanner, AdvancesByColumnsThroughPartialTabs) {
    struct Case {
        const char* label;
        std::string text;
        int64_t startColumn;
        int64_t columns;
        uint64_t offset;
        int64_t column;
    } const cases[] = {
        {"2 columns into a tab", "\tx", 0, 2, 0, 2},
        {"4 columns over a tab", "\tx", 0, 4, 1, 4},
        {"3 columns over two spaces stops at content", "  x", 0, 3, 2, 2},
        {"zero columns", "  x", 0, 0, 0, 0},
        {"tab from column 1 to the target 2", "\tx", 1, 1, 0, 2},
        {"tab from column 1 reaching its stop", "\tx", 1, 3, 1, 4},
        {"end of the segment", "  ", 0, 9, 2, 2},
        {"empty segment", "", 0, 2, 0, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const ByteWindow window = windowOver(row.text);
        const PhysicalLine line{ByteRange{0, row.text.size()}, 0};
        const LineFacts facts = ByteScanner::segmentFacts(window, line, 0, row.startColumn);
        // The offset alone cannot say how much of a tab was used. Two columns into a tab at column
        // 0 give offset 0 with column 2: the tab is not consumed until its stop at 4 is reached.
        // Stepping also ends early at content or at the segment's end.
        const auto [offset, column] = ByteScanner::advance(row.columns, window, facts);
        EXPECT_EQ(offset, row.offset);
        EXPECT_EQ(column, row.column);
    }
}

TEST(ByteScanner, TrimsRunsAndWhitespace) {
    struct Case {
        const char* label;
        std::string text;
        uint64_t trimmedEnd;
        bool onlyWhitespace;
    } const cases[] = {
        {"a b space tab", "ab \t", 2, false},
        {"two spaces", "  ", 0, true},
        {"CR and LF are not trimmed", "a\r\n", 3, false},
        {"empty", "", 0, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const ByteWindow window = windowOver(row.text);
        // Only spaces and tabs are trimmed. When nothing else is in the range, the result is its
        // lower bound.
        EXPECT_EQ(ByteScanner::trimTrailingWhitespace(window, ByteRange{0, row.text.size()}), row.trimmedEnd);
        EXPECT_EQ(ByteScanner::isOnlyWhitespace(window, ByteRange{0, row.text.size()}), row.onlyWhitespace);
    }
    const std::string fence = "```` x";
    EXPECT_EQ(ByteScanner::runLength('`', windowOver(fence), 0, fence.size()), 4u);
    // The range cuts the run: four backticks stand in the text, but only offsets 1 and 2 lie
    // inside.
    EXPECT_EQ(ByteScanner::runLength('`', windowOver(fence), 1, 3), 2u);
    EXPECT_EQ(ByteScanner::runLength('~', windowOver(fence), 0, fence.size()), 0u);
}

} // namespace
} // namespace velto
