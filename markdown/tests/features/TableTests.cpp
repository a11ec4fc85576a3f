/*
 * Checks Markdown tables from single lines up to whole documents. The line tests wrap a string in
 * a HookLine and pass its range and window to TableSyntax, which answers with half-open byte
 * ranges counted from the start of the text, or with a packed count of columns and rows. One test
 * calls the feature's paragraph hook directly, to pin down when a header line can be used. The
 * document tests parse a text and compare printed spans, so changing a case's text usually shifts
 * the expected offsets after it. The last ones cover limits: wide rows, the row cap, the
 * state-only scan and a delimiter row near a read boundary.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/features/TableFeature.hpp"
#include "markdown/features/TableSyntax.hpp"
#include "markdown/tests/features/ConstructsTestSupport.hpp"

namespace velto {
namespace {

using testing::HookLine;
using testing::documentSpans;
using testing::documentStructure;
using Strings = std::vector<std::string>;
using Ranges = std::vector<ByteRange>;

// A count of zero or less gives an empty string, since the loop never runs.
std::string repeated(const std::string& unit, int count) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        text += unit;
    }
    return text;
}

// Trimming drops spaces and tabs at both ends but keeps those inside: in the first line "a b"
// covers bytes 2 to 5. A blank line gives an empty range at its end, 3..3, not at its start.
TEST(TableSyntax, Trimming) {
    const HookLine line("  a b \t");
    EXPECT_EQ(TableSyntax::trimmed(line.facts.lineRange, line.window), (ByteRange{2, 5}));
    const HookLine blank(" \t ");
    EXPECT_EQ(TableSyntax::trimmed(blank.facts.lineRange, blank.window), (ByteRange{3, 3}));
}

// Cells are trimmed ranges and pipes are one byte each. A leading or trailing pipe opens no extra
// cell, so "|" has none, while two pipes in a row enclose an empty one. A blank cell collapses
// onto the pipe that closes it: in "| a |  |" the second cell is 7..7, where the last pipe stands.
// A backslash pair leaves the next pipe a separator; a single backslash makes it cell text.
TEST(TableSyntax, RowSplits) {
    const struct {
        const char* label;
        std::string text;
        Ranges cells;
        Ranges pipes;
    } cases[] = {
        {"leading and trailing pipes", "| a | b |", {{2, 3}, {6, 7}}, {{0, 1}, {4, 5}, {8, 9}}},
        {"empty last cell kept", "| a |  |", {{2, 3}, {7, 7}}, {{0, 1}, {4, 5}, {7, 8}}},
        {"escaped pipe", "a\\|b", {{0, 4}}, {}},
        {"escaped backslash before a pipe", "a\\\\|b", {{0, 3}, {4, 5}}, {{3, 4}}},
        {"no pipe", "  x  ", {{2, 3}}, {}},
        {"pipe alone", "|", {}, {{0, 1}}},
        {"inner pipe", "a|b", {{0, 1}, {2, 3}}, {{1, 2}}},
        {"leading pipe only", "| a", {{2, 3}}, {{0, 1}}},
        {"trailing pipe only", "a |", {{0, 1}}, {{2, 3}}},
        {"two pipes", "||", {{1, 1}}, {{0, 1}, {1, 2}}},
        {"surrounding whitespace", " \t|a|\t", {{3, 4}}, {{2, 3}, {4, 5}}},
        {"backslash ends the row", "a|b\\", {{0, 1}, {2, 4}}, {{1, 2}}},
        // The scan reads sixteen bytes at a time: an escape reaches over.
        {"escape across sixteen bytes", "aaaaaaaaaaaaaaa\\|b|c", {{0, 18}, {19, 20}}, {{18, 19}}},
        {"escaped backslash across sixteen bytes", "aaaaaaaaaaaaaa\\\\|b", {{0, 16}, {17, 18}}, {{16, 17}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HookLine line(c.text);
        const TableSyntax::RowSplit split = TableSyntax::splitRow(line.facts.lineRange, line.window);
        EXPECT_EQ(split.cells, c.cells);
        EXPECT_EQ(split.pipes, c.pipes);
    }
}

// The cap applies to cells, not to pipes. Cell n, counted from zero, covers byte 1 + 2n, so the
// last one kept, n = 127, is 255..256, while all 131 pipes are still reported.
TEST(TableSyntax, RowSplitKeepsAtMost128Cells) {
    const std::string row = "|" + repeated("x|", 130);
    const HookLine line(row);
    const TableSyntax::RowSplit split = TableSyntax::splitRow(line.facts.lineRange, line.window);
    ASSERT_EQ(split.cells.size(), 128u);
    EXPECT_EQ(split.cells.back(), (ByteRange{255, 256}));
    EXPECT_EQ(split.pipes.size(), 131u);
}

// One pass gives the split in document order: a cell before the pipe that
// ends it, an empty cell after the pipe it stands at.
TEST(TableSyntax, RowPartsInDocumentOrder) {
    // In "a||  |b" the pipe at 2 is reported before the empty cell 2..2, and the pipe at 5 before
    // the blank cell 5..5. Code that emits spans straight from the callbacks depends on this
    // order.
    const struct {
        const char* label;
        std::string text;
        Strings parts;
    } cases[] = {
        {"cells between pipes", "| a | b |", {"pipe 0..1", "cell 2..3", "pipe 4..5", "cell 6..7", "pipe 8..9"}},
        {"empty and blank cells", "a||  |b",
         {"cell 0..1", "pipe 1..2", "pipe 2..3", "cell 2..2", "pipe 5..6", "cell 5..5", "cell 6..7"}},
        {"no pipe", " x ", {"cell 1..2"}},
        {"escape across sixteen bytes", "aaaaaaaaaaaaaaa\\||", {"cell 0..17", "pipe 17..18"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HookLine line(c.text);
        Strings parts;
        // Both callbacks append to the same list, so the comparison checks how cells and pipes
        // interleave as well as their ranges.
        auto describe = [&](const char* name, ByteRange range) {
            parts.push_back(std::string(name) + " " + std::to_string(range.lowerBound) + ".." +
                            std::to_string(range.upperBound));
        };
        TableSyntax::forEachRowPart(
            line.facts.lineRange, line.window, [&](ByteRange cell) { describe("cell", cell); },
            [&](ByteRange bar) { describe("pipe", bar); });
        EXPECT_EQ(parts, c.parts);
    }
}

// A delimiter row needs a pipe, at most three spaces of indent, and in each cell at least one dash
// with an optional colon on either side. "|---|" is enough for one column, but "---" without a
// pipe is refused, which leaves it free to be a setext underline.
TEST(TableSyntax, DelimiterRows) {
    const struct {
        const char* label;
        const char* text;
        std::optional<std::size_t> cells;
    } cases[] = {
        {"two columns", "--|--", 2},
        {"one column with pipes", "|---|", 1},
        {"alignments", "|:--|--:|:-:|", 3},
        {"spaces around cells", " | - | :- |", 2},
        {"no pipe", "---", std::nullopt},
        {"colon alone", ":|--", std::nullopt},
        {"two colons", "::|--", std::nullopt},
        {"dash space dash", "- -|--", std::nullopt},
        {"empty cell", "| |--|", std::nullopt},
        {"indented four", "    |--|", std::nullopt},
        {"indented three", "   |--|", 1},
        {"starts with other byte", "a|--", std::nullopt},
        {"pipe alone", "|", std::nullopt},
        {"text after dashes", "--x|--", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HookLine line(c.text);
        const auto split = TableSyntax::delimiterMatch(line.facts, line.window);
        // The assertion stops the test on a mismatch, so the dereference of c.cells below is
        // reached only when both sides hold a value.
        ASSERT_EQ(split.has_value(), c.cells.has_value());
        if (split) {
            EXPECT_EQ(split->cells.size(), *c.cells);
        }
    }
}

// Only the first and last byte decide: a colon in front means left, one at the end right, both
// center. A lone ":" counts as left and an empty cell as none. The function does not validate, so
// it answers for cells that delimiterMatch refuses, such as ":" and "::".
TEST(TableSyntax, Alignments) {
    using A = TableSyntax::Alignment;
    const struct {
        std::string cell;
        A alignment;
    } cases[] = {{":--", A::left}, {"--:", A::right}, {":-:", A::center}, {"---", A::none},
                 {":", A::left},   {"-", A::none},    {"", A::none},       {"::", A::center}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        const std::vector<uint8_t> bytes(c.cell.begin(), c.cell.end());
        EXPECT_EQ(TableSyntax::alignment(bytes), c.alignment);
    }
}

// The word holds the column count in 16 bits and the row count in the 32 bits above. Values out of
// range are clamped, not wrapped: 70000 columns become 0xFFFF, 2^40 rows become 0xFFFFFFFF, and
// negative counts become 0. Without the clamp a large column count would spill into the row bits.
TEST(TableSyntax, StateWord) {
    EXPECT_EQ(TableSyntax::columns(TableSyntax::packState(3, 7)), 3);
    EXPECT_EQ(TableSyntax::rows(TableSyntax::packState(3, 7)), 7);
    EXPECT_EQ(TableSyntax::packState(70000, int64_t{1} << 40), uint64_t{0xFFFF} | (uint64_t{0xFFFFFFFF} << 16));
    EXPECT_EQ(TableSyntax::packState(-1, -5), 0u);
}

TEST(TableFeature, HeaderNeedsItsLineInTheWindow) {
    // The window holds "a|b\n--|--" from offset 0; a last line outside it is not read.
    const HookLine line("a|b\n--|--");
    const auto& rewrite = TableFeature::feature().blockHooks->rewriteParagraph;
    const ByteWindow window = line.window;
    // Offset 4 is the first byte after "a|b\n", so this is the delimiter line. The hook is asked
    // about that line and receives the range of the paragraph's last line separately.
    const PhysicalLine second = *ByteScanner::physicalLine(window, 4, window.range.upperBound);
    const LineFacts facts = ByteScanner::segmentFacts(window, second, 4, 0);
    // Only the first call can succeed: 0..3 is the header "a|b" with two cells, matching the two
    // of the delimiter row. A range outside the window, or no range, must give no rewrite.
    EXPECT_TRUE(rewrite(facts, window, ByteRange{0, 3}));
    EXPECT_FALSE(rewrite(facts, window, ByteRange{100, 103}));
    EXPECT_FALSE(rewrite(facts, window, std::nullopt));
}

// Each string is the kind, the byte range, the depth and, for syntax tokens, the role. Pipes in
// the header and in body rows lie at depth 2 inside their row, but the delimiter row has no span
// of its own, so its pieces lie at depth 1, directly under the table.
TEST(TableDocuments, Spans) {
    const struct {
        const char* label;
        const char* text;
        Strings spans;
    } cases[] = {
        {"header, delimiter and one row", "a | b\n--|--\n1|2\n",
         {"table 0..16 d0", "tableHeader 0..5 d1", "tableCell 0..1 d2", "text 0..1 d3", "table 2..3 d2 tablePipe",
          "tableCell 4..5 d2", "text 4..5 d3", "table 6..8 d1 tableDelimiter", "table 8..9 d1 tablePipe",
          "table 9..11 d1 tableDelimiter", "tableRow 12..15 d1", "tableCell 12..13 d2", "text 12..13 d3",
          "table 13..14 d2 tablePipe", "tableCell 14..15 d2", "text 14..15 d3"}},
        {"escaped pipe stays in its cell", "|a\\|b|\n|-|",
         {"table 0..10 d0", "tableHeader 0..6 d1", "table 0..1 d2 tablePipe", "tableCell 1..5 d2", "text 1..5 d3",
          "table 5..6 d2 tablePipe", "table 7..8 d1 tablePipe", "table 8..9 d1 tableDelimiter",
          "table 9..10 d1 tablePipe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(documentSpans(c.text), c.spans);
    }
}

// These lists leave out text and token spans, so they show blocks, rows and cells. They fix where
// a table starts and stops: only the last line of a paragraph turns into the header, so
// "x\na|b\n-|-\n" keeps "x" as paragraph 0..2 and starts the table at 2. Header and delimiter row
// must have equally many cells. After that a row may have fewer cells, and a blank line or the
// start of another block ends the table.
TEST(TableDocuments, Structure) {
    const struct {
        const char* label;
        std::string text;
        Strings structure;
    } cases[] = {
        {"two columns", "a | b\n--|--\n",
         {"table 0..12 d0", "tableHeader 0..5 d1", "tableCell 0..1 d2", "tableCell 4..5 d2"}},
        {"no pipe under text is a setext heading", "a\n---\n", {"heading2 0..6 d0"}},
        {"one column", "a\n|---|\n", {"table 0..8 d0", "tableHeader 0..1 d1", "tableCell 0..1 d2"}},
        {"first paragraph line stays a paragraph", "x\na|b\n-|-\n",
         {"paragraph 0..2 d0", "table 2..10 d0", "tableHeader 2..5 d1", "tableCell 2..3 d2", "tableCell 4..5 d2"}},
        {"unequal counts continue the paragraph", "a | b | c\n--|--\n", {"paragraph 0..16 d0"}},
        {"row without pipes and a blank line", "a|b\n-|-\nx\n\ny\n",
         {"table 0..10 d0", "tableHeader 0..3 d1", "tableCell 0..1 d2", "tableCell 2..3 d2", "tableRow 8..9 d1",
          "tableCell 8..9 d2", "paragraph 11..13 d0"}},
        {"heading ends the table", "a|b\n-|-\n# h\n",
         {"table 0..8 d0", "tableHeader 0..3 d1", "tableCell 0..1 d2", "tableCell 2..3 d2", "heading1 8..12 d0"}},
        {"indented line is a row", "a|b\n-|-\n    c|d\n",
         {"table 0..16 d0", "tableHeader 0..3 d1", "tableCell 0..1 d2", "tableCell 2..3 d2", "tableRow 12..15 d1",
          "tableCell 12..13 d2", "tableCell 14..15 d2"}},
        {"rows wider than 128 compare as 128", "|" + repeated("h|", 130) + "\n|" + repeated("-|", 128) + "\n",
         {"table 0..520 d0"}},
        {"table in a quote takes a lazy row", "> a|b\n> -|-\nc|d\n",
         {"blockQuote 0..16 d0", "table 2..16 d1", "tableHeader 2..5 d2", "tableCell 2..3 d3", "tableCell 4..5 d3",
          "tableRow 12..15 d2", "tableCell 12..13 d3", "tableCell 14..15 d3"}},
        {"list item ends a table in a quote", "> a|b\n> -|-\n- x\n",
         {"blockQuote 0..12 d0", "table 2..12 d1", "tableHeader 2..5 d2", "tableCell 2..3 d3", "tableCell 4..5 d3",
          "unorderedList 12..16 d0", "listItem 12..16 d1", "paragraph 14..16 d2"}},
        {"CR LF line ends", "a|b\r\n-|-\r\nc|d\r\n",
         {"table 0..15 d0", "tableHeader 0..3 d1", "tableCell 0..1 d2", "tableCell 2..3 d2", "tableRow 10..13 d1",
          "tableCell 10..11 d2", "tableCell 12..13 d2"}},
        {"lone CR line ends", "a|b\r-|-\rc|d\r",
         {"table 0..12 d0", "tableHeader 0..3 d1", "tableCell 0..1 d2", "tableCell 2..3 d2", "tableRow 8..11 d1",
          "tableCell 8..9 d2", "tableCell 10..11 d2"}},
        {"mixed line ends", "a|b\n-|-\r\nc|d\r\ne|f\n",
         {"table 0..18 d0", "tableHeader 0..3 d1", "tableCell 0..1 d2", "tableCell 2..3 d2", "tableRow 9..12 d1",
          "tableCell 9..10 d2", "tableCell 11..12 d2", "tableRow 14..17 d1", "tableCell 14..15 d2",
          "tableCell 16..17 d2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Strings structure = documentStructure(c.text);
        // The header has 130 cells and the delimiter row 128, which match only because the header
        // is cut at 128. Only the table span is compared, which spares listing every cell. The
        // case is found by its label, so renaming it means changing this string too.
        if (c.label == std::string("rows wider than 128 compare as 128")) {
            // Needed before the resize, which would otherwise pad an empty list with an empty
            // string and blur the failure.
            ASSERT_FALSE(structure.empty());
            structure.resize(1);
        }
        EXPECT_EQ(structure, c.structure);
    }
}

// The engine takes a row's fragments in batches as the row hook finds them;
// the plain row hook answers with a list. Both give the same spans.
TEST(TableDocuments, WideRowsParseAlikeThroughEitherRowHook) {
    // The list is changed before the second engine is built from it, so that engine has no
    // batching hook for tables and must use the plain one.
    std::vector<MarkdownFeature> features = testing::constructFeatures();
    for (MarkdownFeature& feature : features) {
        if (feature.name == "Table") {
            feature.blockHooks->continueLeafInto = nullptr;
        }
    }
    const ContainerEngine listing(features);
    // The documents hold rows past the cap of 128 cells, such as 1000 bare pipes, along with
    // escaped pipes and inline markup. They place tables at the top level, in a quote and in a
    // list item, so that offsets are also checked behind container prefixes.
    const std::string documents[] = {
        "a|b\n-|-\n" + repeated("|", 1000) + "\n" + repeated("x \\| *y* |", 300) + "\nafter\n",
        "> | a | b |\n> |---|---|\n> " + repeated("| `c` ", 200) + "\n>\n> " + repeated("||", 70) + "\n",
        "- a|b\n  -|-\n  " + repeated("[l](u) | ", 130) + "\n  x\n\n" + repeated("|", 65) + "\n",
    };
    for (const std::string& text : documents) {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(testing::documentSpans(text), testing::documentSpans(text, listing));
    }
}

// One row more than the maximum is written. The surplus "c|d" line must not vanish or open a
// second table; it becomes a paragraph.
TEST(TableDocuments, RowCap) {
    std::string text = "a|b\n-|-\n";
    for (int row = 0; row < TableSyntax::maximumRows + 1; ++row) {
        text += "c|d\n";
    }
    const ParsedWindow window = testing::parseDocument(text);
    int tables = 0;
    int rows = 0;
    std::optional<SyntaxSpan> paragraph;
    for (const SyntaxSpan& span : window.spans) {
        // Pipes and delimiters also carry the kind table, told apart by their role. Counting them
        // would push the table count far above one.
        if (span.role) {
            continue;
        }
        tables += span.kind == MarkdownKind::table;
        rows += span.kind == MarkdownKind::tableRow;
        if (span.kind == MarkdownKind::paragraph) {
            paragraph = span;
        }
    }
    EXPECT_EQ(tables, 1);
    EXPECT_EQ(rows, TableSyntax::maximumRows);
    ASSERT_TRUE(paragraph);
    // The surplus line is "c|d\n", four bytes, so it starts four bytes before the end.
    const uint64_t lastLine = text.size() - 4;
    EXPECT_EQ(paragraph->range, (ByteRange{lastLine, text.size()})) << "the 4097th row is left to other blocks";
}

// The text ends without a blank line, so the table is still the open leaf and its state word can
// be read. It holds 3 columns and 3 rows: the header and delimiter lines are not counted, and rows
// with a single cell are. The scan must reach the same ending state while producing no spans.
TEST(TableDocuments, StateOnlyScanCountsRowsLikeTheParse) {
    const std::string text = "a|b|c\n-|-|-\n1\n2\n3";
    BufferMarkdownSource source(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    const ContainerEngine& engine = testing::constructEngine();
    const ParsedWindow parsed = engine.parse(source, ByteRange{0, text.size()}, ParseContext::documentStart());
    const ParsedWindow scanned =
        engine.scanState(source, ByteRange{0, text.size()}, ParseContext::documentStart(), nullptr);
    ASSERT_TRUE(parsed.endingState.openLeaf);
    EXPECT_EQ(parsed.endingState.openLeaf->category, MarkdownKindCategory::table);
    EXPECT_EQ(parsed.endingState.openLeaf->stateWord, TableSyntax::packState(3, 3));
    EXPECT_EQ(scanned.endingState, parsed.endingState);
    EXPECT_TRUE(scanned.spans.empty());
}

} // namespace
} // namespace velto

namespace velto {
namespace {

// A table whose delimiter row begins a new 64 KiB read of the engine must
// still form: the header line from the previous read is read again.
TEST(TableDocuments, DelimiterRowAtAChunkBoundary) {
    // The header is six bytes long and starts at chunk - 6 + shift, so the delimiter row starts at
    // chunk + shift, from three bytes before the boundary to three after it. The sum is made in
    // signed numbers because shift can be negative.
    const uint64_t chunk = ContainerEngine::windowChunkBytes;
    const std::string header = "a | b\n";
    for (int64_t shift = -3; shift <= 3; ++shift) {
        SCOPED_TRACE(shift);
        // Paragraphs of 63-byte lines and blank lines fill up to the header.
        const uint64_t headerStart = static_cast<uint64_t>(static_cast<int64_t>(chunk - header.size()) + shift);
        std::string text;
        // Each round adds 64 bytes and runs only if at least one byte stays free before the
        // header. The gap left is therefore 1 to 64 bytes, and the subtraction after the loop
        // cannot wrap below zero.
        while (text.size() + 64 + 1 <= headerStart) {
            text += std::string(62, 'x') + "\n\n";
        }
        // Fills the gap exactly, newline included. With a chunk of 65536 and shift 0 the header
        // starts at 65530 and the loop stops at 65472, which leaves 57 letters and a newline. That
        // line joins the header's paragraph, so the table must split it off.
        text += std::string(headerStart - text.size() - 1, 'y') + "\n";
        ASSERT_EQ(text.size(), headerStart);
        text += header + "--|--\n1|2\n";

        const ParsedWindow window = testing::parseDocument(text);
        bool tableAtHeader = false;
        int delimiters = 0;
        for (const SyntaxSpan& span : window.spans) {
            // The role test keeps pipe and delimiter spans, which share the kind table, from
            // passing as the table itself.
            if (span.kind == MarkdownKind::table && !span.role && span.range.lowerBound == headerStart) {
                tableAtHeader = true;
            }
            if (span.role == MarkdownTokenRole::tableDelimiter) {
                ++delimiters;
            }
        }
        EXPECT_TRUE(tableAtHeader);
        // One delimiter span for each of the two dash cells; a row read twice would give more.
        EXPECT_EQ(delimiters, 2);
    }
}

} // namespace
} // namespace velto
