/*
 * Tests lists on three levels: the ListSyntax functions for markers, start numbers, task boxes and
 * item state, then the two block hooks of ListFeature, and last whole documents. The start hook
 * answers a marker line with an open item that carries a state word; the continuation hook gets
 * such a word with a later line and decides whether that line still belongs to the item. An item
 * names its parent by list kind and marker byte, and the document tests show that a change of that
 * byte starts a new list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/features/ListFeature.hpp"
#include "markdown/features/ListSyntax.hpp"
#include "markdown/tests/features/ConstructsTestSupport.hpp"

namespace velto {
namespace {

using testing::HookLine;
using testing::documentSpans;
using testing::documentStructure;
using Strings = std::vector<std::string>;

// The values of a match are: ordered or not, marker range, bullet or delimiter byte, start number,
// content indent in columns, content offset in bytes, and whether the item is empty. With five
// spaces after the marker just one belongs to it and the rest is left as indentation of the
// content, hence 2 and 2; with four, all belong to it, hence 5 and 5. Ten digits are one too many
// for a number.
TEST(ListSyntax, Markers) {
    using M = ListSyntax::MarkerMatch;
    const struct {
        const char* label;
        const char* text;
        // Tabs depend on the column at which the line starts. In "-\tfoo" the tab runs from column
        // 1 to 4 and gives an indent of 4; started at column 2 it runs from 3 to 4, and the
        // indent, counted from the start, is 2.
        int64_t startColumn;
        // Indent and offset part ways for an empty item: "1.   " asks later lines for 3 columns,
        // the marker and one space, while the offset 5 is the line's end.
        std::optional<M> match;
    } cases[] = {
        {"dash", "- foo", 0, M{false, {0, 1}, '-', 0, 2, 2, false}},
        {"plus", "+ foo", 0, M{false, {0, 1}, '+', 0, 2, 2, false}},
        {"star", "* foo", 0, M{false, {0, 1}, '*', 0, 2, 2, false}},
        {"tab after marker reaches column 4", "-\tfoo", 0, M{false, {0, 1}, '-', 0, 4, 2, false}},
        {"tab after marker from column 2", "-\tfoo", 2, M{false, {0, 1}, '-', 0, 2, 2, false}},
        {"ordered", "1. foo", 0, M{true, {0, 2}, '.', 1, 3, 3, false}},
        {"nine digits", "123456789) x", 0, M{true, {0, 10}, ')', 123456789, 11, 11, false}},
        {"ten digits", "1234567890. x", 0, std::nullopt},
        {"digits to the line end", "12", 0, std::nullopt},
        {"digits without delimiter", "12 x", 0, std::nullopt},
        {"five spaces: indented content", "-     code", 0, M{false, {0, 1}, '-', 0, 2, 2, false}},
        {"four spaces", "-    code", 0, M{false, {0, 1}, '-', 0, 5, 5, false}},
        {"marker alone", "-", 0, M{false, {0, 1}, '-', 0, 2, 1, true}},
        {"ordered with trailing spaces", "1.   ", 0, M{true, {0, 2}, '.', 1, 3, 5, true}},
        {"no space after bullet", "-foo", 0, std::nullopt},
        {"no space after dot", "1.foo", 0, std::nullopt},
        {"no space after parenthesis", "2)x", 0, std::nullopt},
        {"indented three", "   - a", 0, M{false, {3, 4}, '-', 0, 5, 5, false}},
        {"indented four", "    - a", 0, std::nullopt},
        {"blank", "   ", 0, std::nullopt},
        {"other byte", "x. a", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HookLine line(c.text, c.startColumn);
        EXPECT_EQ(ListSyntax::markerMatch(line.facts, line.window), c.match);
    }
}

// An item can break into a paragraph if it has content and is a bullet or starts at 1. "2. foo"
// and "0. a" fail on the number, "-" and "1.   " on being empty.
TEST(ListSyntax, InterruptingParagraphs) {
    const struct {
        const char* text;
        bool interrupts;
    } cases[] = {{"- foo", true}, {"1. foo", true}, {"2. foo", false}, {"1) foo", true},
                 {"-", false},    {"1.   ", false}, {"0. a", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const HookLine line(c.text);
        const auto match = ListSyntax::markerMatch(line.facts, line.window);
        // Each text here is a marker by itself; if one were not, the assert ends the test before
        // the match is dereferenced.
        ASSERT_TRUE(match);
        EXPECT_EQ(match->canInterruptParagraph(), c.interrupts);
    }
}

TEST(ListSyntax, ListKindAndStartNumbers) {
    const HookLine ordered("3) a");
    EXPECT_EQ(ListSyntax::markerMatch(ordered.facts, ordered.window)->listKind(), MarkdownKind::orderedList);
    const HookLine bullet("* a");
    EXPECT_EQ(ListSyntax::markerMatch(bullet.facts, bullet.window)->listKind(), MarkdownKind::unorderedList);

    // The bytes are those of a marker, and the delimiter may be absent. Leading zeros drop out, so
    // "007)" gives 7. No digit, or more than nine, gives no number.
    const struct {
        std::string bytes;
        std::optional<uint64_t> number;
    } cases[] = {{"42.", 42},   {"007)", 7},          {".", std::nullopt},         {"", std::nullopt},
                 {"123456789.", 123456789}, {"1234567890.", std::nullopt}, {"5", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(ListSyntax::startNumber(bytes), c.number);
    }
}

// A box must be followed by whitespace or the line's end. Just one whitespace byte is skipped: "[
// ]  two" goes on at 4, with the second space left to the content, while "[x]" alone ends at 3.
TEST(ListSyntax, TaskBoxes) {
    using T = ListSyntax::TaskBoxMatch;
    const struct {
        const char* text;
        std::optional<T> box;
    } cases[] = {
        {"[ ] milk", T{{0, 3}, 4}}, {"[x] bread", T{{0, 3}, 4}}, {"[X]\teggs", T{{0, 3}, 4}},
        {"[x]", T{{0, 3}, 3}},      {"[x]bread", std::nullopt},  {"[y] eggs", std::nullopt},
        {"[x", std::nullopt},       {"[ ]  two", T{{0, 3}, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const HookLine line(c.text);
        EXPECT_EQ(ListSyntax::taskBoxMatch(0, line.facts.lineRange.upperBound, line.window), c.box);
    }
}

// An item's state fits in one word: the content indent in the low 32 bits and the mark for an
// empty opening in bit 32, so 3 with the mark is 4294967299.
TEST(ListSyntax, ItemStateWord) {
    EXPECT_EQ(ListSyntax::packItemState(2, false), 2u);
    EXPECT_EQ(ListSyntax::packItemState(3, true), (uint64_t{1} << 32) | 3u);
    // Indents are clamped to 0 and 0xFFFFFFFF. Without the upper clamp, 1 << 40 would leave zero
    // in the low 32 bits and set a bit outside the indent.
    EXPECT_EQ(ListSyntax::packItemState(-4, false), 0u);
    EXPECT_EQ(ListSyntax::contentIndent(ListSyntax::packItemState(int64_t{1} << 40, true)), int64_t{0xFFFFFFFF});
    EXPECT_TRUE(ListSyntax::openedEmpty(ListSyntax::packItemState(int64_t{1} << 40, true)));
    EXPECT_FALSE(ListSyntax::openedEmpty(ListSyntax::packItemState(7, false)));
}

// The open item holds the state word, the offset where content starts and the wanted parent list.
// For "- [ ] milk" these are 2 and 6: the box moves the content forward, but later lines still
// need just two columns. A plain 2 as state equals packItemState(2, false).
TEST(ListFeature, ItemStarts) {
    const auto& start = ListFeature::feature().blockHooks->start;
    const struct {
        const char* label;
        const char* text;
        // The last flag follows the rule for interrupting a paragraph; among these rows it is
        // false just for the empty item. After five spaces "[x]" is indented content, so it gets
        // no taskMarker and the offset stays at 2.
        std::optional<BlockStart> answer;
    } cases[] = {
        {"bullet", "- a",
         BlockStart{MarkdownKind::listItem,
                    {SpanFragment::marker({0, 1}, MarkdownTokenRole::listMarker)},
                    std::nullopt,
                    ContainerOpen{2, 2, ContainerParent{MarkdownKind::unorderedList, '-'}},
                    true}},
        {"task", "- [ ] milk",
         BlockStart{MarkdownKind::listItem,
                    {SpanFragment::marker({0, 1}, MarkdownTokenRole::listMarker),
                     SpanFragment::marker({2, 5}, MarkdownTokenRole::taskMarker)},
                    std::nullopt,
                    ContainerOpen{2, 6, ContainerParent{MarkdownKind::unorderedList, '-'}},
                    true}},
        {"task box at the line end", "* [x]",
         BlockStart{MarkdownKind::listItem,
                    {SpanFragment::marker({0, 1}, MarkdownTokenRole::listMarker),
                     SpanFragment::marker({2, 5}, MarkdownTokenRole::taskMarker)},
                    std::nullopt,
                    ContainerOpen{2, 5, ContainerParent{MarkdownKind::unorderedList, '*'}},
                    true}},
        {"box glued to text", "- [x]bread",
         BlockStart{MarkdownKind::listItem,
                    {SpanFragment::marker({0, 1}, MarkdownTokenRole::listMarker)},
                    std::nullopt,
                    ContainerOpen{2, 2, ContainerParent{MarkdownKind::unorderedList, '-'}},
                    true}},
        {"empty ordered item", "2)",
         BlockStart{MarkdownKind::listItem,
                    {SpanFragment::marker({0, 2}, MarkdownTokenRole::listMarker)},
                    std::nullopt,
                    ContainerOpen{ListSyntax::packItemState(3, true), 2,
                                  ContainerParent{MarkdownKind::orderedList, ')'}},
                    false}},
        {"indented content has no box", "-     [x] a",
         BlockStart{MarkdownKind::listItem,
                    {SpanFragment::marker({0, 1}, MarkdownTokenRole::listMarker)},
                    std::nullopt,
                    ContainerOpen{2, 2, ContainerParent{MarkdownKind::unorderedList, '-'}},
                    true}},
        {"no item", "-x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HookLine line(c.text);
        EXPECT_EQ(start(line.facts, line.window), c.answer);
    }
}

// A match gives the new offset, the columns used, the spans and, if it changes, the new state.
// Deeper indentation is left to the content: "    foo" uses two of its four columns.
TEST(ListFeature, ItemContinuation) {
    const auto& continuation = ListFeature::feature().blockHooks->continueContainer;
    const uint64_t indentTwo = ListSyntax::packItemState(2, false);
    // State of an item whose first line held nothing but the marker. A blank line directly after
    // it ends the item, whereas an item with content keeps blank lines.
    const uint64_t openedEmpty = ListSyntax::packItemState(2, true);
    const struct {
        const char* label;
        const char* text;
        uint64_t state;
        // A tab covers four columns and the item takes two, so the byte offset stays at 0 with
        // column 2 and no span is made, since half a tab is no byte range. Content after an empty
        // opening answers with a state without the mark, so that later blank lines no longer end
        // the item.
        ContainerLineResult answer;
    } cases[] = {
        {"blank line", "", indentTwo, ContainerLineResult::matchedBlank()},
        {"spaces only", "   ", indentTwo, ContainerLineResult::matchedBlank()},
        {"blank after an empty opening", "", openedEmpty, ContainerLineResult::notMatched()},
        {"indented enough", "  foo", indentTwo,
         ContainerLineResult::matched(2, 2, {SpanFragment::marker({0, 2}, MarkdownTokenRole::listContinuation)})},
        {"indented more", "    foo", indentTwo,
         ContainerLineResult::matched(2, 2, {SpanFragment::marker({0, 2}, MarkdownTokenRole::listContinuation)})},
        {"tab partly consumed", "\tfoo", indentTwo, ContainerLineResult::matched(0, 2, {})},
        {"content of an empty opening clears the opening's mark", "  foo", openedEmpty,
         ContainerLineResult::matched(2, 2, {SpanFragment::marker({0, 2}, MarkdownTokenRole::listContinuation)},
                                      indentTwo)},
        {"under-indented", " foo", indentTwo, ContainerLineResult::notMatched()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HookLine line(c.text);
        EXPECT_EQ(continuation(line.facts, line.window, c.state), c.answer);
    }
}

// A list and its items reach to the end of their last content line. The blank line that ends a
// list lies outside it: "- a\n\nb\n" gives the list 0..4 and the paragraph 5..7. Between two
// paragraphs of one item the blank line is covered by the item's range, though by neither
// paragraph.
TEST(ListDocuments, ListsAndItems) {
    const struct {
        const char* label;
        const char* text;
        // A nested list sits at depth 2, beside the item's paragraph. Nested by spaces it starts
        // at its marker, 6; nested by a tab it starts at 4, at the tab itself, because the outer
        // item uses up just part of that byte.
        Strings structure;
    } cases[] = {
        {"one list of two items", "- a\n- b\n",
         {"unorderedList 0..8 d0", "listItem 0..4 d1", "paragraph 2..4 d2", "listItem 4..8 d1", "paragraph 6..8 d2"}},
        {"bullet bytes start separate lists", "- a\n+ b\n",
         {"unorderedList 0..4 d0", "listItem 0..4 d1", "paragraph 2..4 d2", "unorderedList 4..8 d0",
          "listItem 4..8 d1", "paragraph 6..8 d2"}},
        {"delimiters start separate lists", "1. a\n1) b\n",
         {"orderedList 0..5 d0", "listItem 0..5 d1", "paragraph 3..5 d2", "orderedList 5..10 d0",
          "listItem 5..10 d1", "paragraph 8..10 d2"}},
        {"nested by spaces", "- a\n  - b\n",
         {"unorderedList 0..10 d0", "listItem 0..10 d1", "paragraph 2..4 d2", "unorderedList 6..10 d2",
          "listItem 6..10 d3", "paragraph 8..10 d4"}},
        {"nested by a tab", "- a\n\t- b\n",
         {"unorderedList 0..9 d0", "listItem 0..9 d1", "paragraph 2..4 d2", "unorderedList 4..9 d2",
          "listItem 4..9 d3", "paragraph 7..9 d4"}},
        {"lazy continuation", "- a\nb\n", {"unorderedList 0..6 d0", "listItem 0..6 d1", "paragraph 2..6 d2"}},
        {"second paragraph after a blank line", "- a\n\n  b\n",
         {"unorderedList 0..9 d0", "listItem 0..9 d1", "paragraph 2..4 d2", "paragraph 7..9 d2"}},
        {"unindented text after a blank line ends the list", "- a\n\nb\n",
         {"unorderedList 0..4 d0", "listItem 0..4 d1", "paragraph 2..4 d2", "paragraph 5..7 d0"}},
        {"empty opening takes indented content", "-\n  a\n",
         {"unorderedList 0..6 d0", "listItem 0..6 d1", "paragraph 4..6 d2"}},
        {"empty opening ends at a blank line", "-\n\n  a\n",
         {"unorderedList 0..2 d0", "listItem 0..2 d1", "paragraph 3..7 d0"}},
        {"empty opening holds a blank line once it has content", "-\n  a\n\n  b\n",
         {"unorderedList 0..11 d0", "listItem 0..11 d1", "paragraph 4..6 d2", "paragraph 9..11 d2"}},
        {"empty opening with content holds a quote after a blank line", "-\n  foo\n\n   > quote\n",
         {"unorderedList 0..20 d0", "listItem 0..20 d1", "paragraph 4..8 d2", "blockQuote 11..20 d2",
          "paragraph 14..20 d3"}},
        {"start number other than 1 continues a paragraph", "a\n2. b\n", {"paragraph 0..7 d0"}},
        {"start number 1 interrupts a paragraph", "a\n1. b\n",
         {"paragraph 0..2 d0", "orderedList 2..7 d0", "listItem 2..7 d1", "paragraph 5..7 d2"}},
        {"empty item under a paragraph continues it", "a\n1.   \n", {"paragraph 0..8 d0"}},
        {"lone dash under a paragraph is a setext underline", "a\n-\n", {"heading2 0..4 d0"}},
        // The tab after the marker runs from column 4 to 8, so 5 columns
        // follow the marker: its first column is the marker's space.
        {"tab after an indented marker: code", "   -\t bar\n",
         {"unorderedList 0..10 d0", "listItem 0..10 d1", "indentedCodeBlock 4..10 d2"}},
        {"tab after a marker at column 0: a paragraph", "-\t bar\n",
         {"unorderedList 0..7 d0", "listItem 0..7 d1", "paragraph 3..7 d2"}},
        {"two tabs after an ordered marker: code", "1.\t\tx\n",
         {"orderedList 0..6 d0", "listItem 0..6 d1", "indentedCodeBlock 2..6 d2"}},
        {"indented code inside an item", "-     code\n",
         {"unorderedList 0..11 d0", "listItem 0..11 d1", "indentedCodeBlock 2..11 d2"}},
        {"fence inside an item", "- ```\n  code\n  ```\nafter\n",
         {"unorderedList 0..19 d0", "listItem 0..19 d1", "fencedCodeBlock 2..19 d2", "paragraph 19..25 d0"}},
        {"unclosed fence ends with its item", "- ```\n  x\ny\n",
         {"unorderedList 0..10 d0", "listItem 0..10 d1", "fencedCodeBlock 2..10 d2", "paragraph 10..12 d0"}},
        {"thematic break is no item", "- a\n***\n",
         {"unorderedList 0..4 d0", "listItem 0..4 d1", "paragraph 2..4 d2", "thematicBreak 4..8 d0"}},
    };
    // Some rows fix which construct wins. A lone dash under a paragraph makes a heading and "***"
    // a thematic break, not a list item. An unindented line carries on a paragraph inside an item
    // but not an open fence, so "y" ends fence, item and list together at 10.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(documentStructure(c.text), c.structure);
    }
}

// Marker, task box and continuation spans have the item's kind and lie at the depth of its
// paragraphs. In "1. a\n\n   b" the continuation is 6..9, three columns as wide as "1. ", and the
// blank line at 5 has no span.
TEST(ListDocuments, MarkerAndContinuationSpans) {
    const struct {
        const char* label;
        const char* text;
        Strings spans;
    } cases[] = {
        {"task items", "- [ ] a\n- [x] b",
         {"unorderedList 0..15 d0", "listItem 0..8 d1", "listItem 0..1 d2 listMarker", "listItem 2..5 d2 taskMarker",
          "paragraph 6..8 d2", "text 6..7 d3", "listItem 8..15 d1", "listItem 8..9 d2 listMarker",
          "listItem 10..13 d2 taskMarker", "paragraph 14..15 d2", "text 14..15 d3"}},
        {"continuation indentation", "1. a\n\n   b",
         {"orderedList 0..10 d0", "listItem 0..10 d1", "listItem 0..2 d2 listMarker", "paragraph 3..5 d2",
          "text 3..4 d3", "listItem 6..9 d2 listContinuation", "paragraph 9..10 d2", "text 9..10 d3"}},
    };
    for (const auto& c : cases) {
        // Both trace and comparison run per row, so a failure shows the label beside the two span
        // lists.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(documentSpans(c.text), c.spans);
    }
}

} // namespace
} // namespace velto
