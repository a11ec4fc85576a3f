/*
 * Checks block quotes and callouts on two levels. The syntax and hook tests feed a single line
 * through a HookLine and compare the match found on it; the document tests parse whole texts with
 * the shared engine and compare the spans as strings. A callout is a quote whose first line
 * carries a bracketed kind, so the two are tested side by side, including lines where one must
 * give way to the other. Offsets count bytes while columns follow tab stops, and the cases keep
 * the two apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/features/BlockQuoteFeature.hpp"
#include "markdown/features/BlockQuoteSyntax.hpp"
#include "markdown/features/CalloutFeature.hpp"
#include "markdown/features/CalloutSyntax.hpp"
#include "markdown/tests/features/ConstructsTestSupport.hpp"

namespace velto {
namespace {

using testing::HookLine;
using testing::documentSpans;
using testing::documentStructure;
using Strings = std::vector<std::string>;

// The last two numbers of a match are the byte offset and the column where the content begins.
// They part when a tab follows '>': with '>' at column 0 the tab covers columns 1 to 3, the marker
// takes one of them, and the result is offset 1 but column 2, so the tab byte still belongs to the
// content.
TEST(BlockQuoteSyntax, Markers) {
    using M = BlockQuoteSyntax::MarkerMatch;
    const struct {
        const char* label;
        const char* text;
        // Column of the line's first byte, which decides how wide a tab is. Started at column 2,
        // '>' is followed by a tab that reaches only from column 3 to 4, so the marker uses it up
        // and the content begins at offset 2, column 4.
        int64_t startColumn;
        std::optional<M> match;
    } cases[] = {
        {"marker alone", ">", 0, M{{0, 1}, 1, 1}},
        {"no space", ">foo", 0, M{{0, 1}, 1, 1}},
        {"one space", "> foo", 0, M{{0, 1}, 2, 2}},
        {"second space stays content", ">  foo", 0, M{{0, 1}, 2, 2}},
        {"tab stays content", ">\tfoo", 0, M{{0, 1}, 1, 2}},
        {"tab one column wide after a marker at column 2 is the space itself", ">\tfoo", 2, M{{0, 1}, 2, 4}},
        {"tab after a marker at column 1 stays content", ">\tfoo", 1, M{{0, 1}, 1, 3}},
        {"indented three", "   > a", 0, M{{3, 4}, 5, 5}},
        {"indented four", "    > foo", 0, std::nullopt},
        {"blank", "  ", 0, std::nullopt},
        {"other byte", "a > b", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HookLine line(c.text, c.startColumn);
        EXPECT_EQ(BlockQuoteSyntax::markerMatch(line.facts, line.window), c.match);
    }
}

// A match holds the kind, the range of '>', the range of the bracketed marker, the title if there
// is one, and the end of the line's text. For "> [!tip] Read this  " the title is 9..18 without
// its trailing spaces, while the last number stays 20.
TEST(CalloutSyntax, FirstLines) {
    using M = CalloutSyntax::Match;
    using K = CalloutKind;
    const struct {
        const char* label;
        const char* text;
        std::optional<M> match;
    } cases[] = {
        {"note without title", "> [!NOTE]", M{K::note, {0, 1}, {2, 9}, {}, 9}},
        {"lowercase tip with trimmed title", "> [!tip] Read this  ", M{K::tip, {0, 1}, {2, 8}, ByteRange{9, 18}, 20}},
        {"no space after the quote marker", ">[!WARNING]", M{K::warning, {0, 1}, {1, 11}, {}, 11}},
        {"mixed case and a tab before the title", "> [!Important]\tSee", M{K::important, {0, 1}, {2, 14}, ByteRange{15, 18}, 18}},
        {"spaces before the marker", ">   [!caution]", M{K::caution, {0, 1}, {4, 14}, {}, 14}},
        {"only spaces after the marker", "> [!NOTE]   ", M{K::note, {0, 1}, {2, 9}, {}, 12}},
        {"text glued to the marker", "> [!NOTE]x", std::nullopt},
        {"unknown word", "> [!NOTES]", std::nullopt},
        {"no word", "> [!]", std::nullopt},
        {"unclosed", "> [!NOTE", std::nullopt},
        {"space inside", "> [! NOTE]", std::nullopt},
        {"eleven letters", "> [!IMPORTANTXX]", std::nullopt},
        {"no bang", "> [NOTE]", std::nullopt},
        {"not a quote", "[!NOTE]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HookLine line(c.text);
        EXPECT_EQ(CalloutSyntax::match(line.facts, line.window), c.match);
    }
}

TEST(BlockQuoteFeatures, ContinuationMarkers) {
    const auto& quote = BlockQuoteFeature::feature().blockHooks->continueContainer;
    const auto& callout = CalloutFeature::feature().blockHooks->continueContainer;
    const HookLine text("> text");
    EXPECT_EQ(quote(text.facts, text.window, 0),
              ContainerLineResult::matched(2, 2, {SpanFragment::marker({0, 2}, MarkdownTokenRole::blockQuoteMarker)}));
    // Both hooks resume the content at offset 2, column 2, but the quote's marker span takes in
    // the space, 0..2, and the callout's covers '>' alone, 0..1.
    EXPECT_EQ(callout(text.facts, text.window, 0),
              ContainerLineResult::matched(2, 2, {SpanFragment::marker({0, 1}, MarkdownTokenRole::blockQuoteMarker)}));
    const HookLine tab(">\tx");
    // The marker span stays one byte long because the tab byte is left to the content, which
    // resumes inside it at column 2.
    EXPECT_EQ(quote(tab.facts, tab.window, 0),
              ContainerLineResult::matched(1, 2, {SpanFragment::marker({0, 1}, MarkdownTokenRole::blockQuoteMarker)}));
    for (const char* blank : {"", "   "}) {
        SCOPED_TRACE(blank);
        const HookLine line(blank);
        // A line without '>' does not continue the container by itself; this is why an empty line
        // splits two quotes in the structure cases below.
        EXPECT_EQ(quote(line.facts, line.window, 0), ContainerLineResult::notMatched());
        EXPECT_EQ(callout(line.facts, line.window, 0), ContainerLineResult::notMatched());
    }
}

TEST(BlockQuoteDocuments, Spans) {
    const struct {
        const char* label;
        const char* text;
        // The marker of a later line is a child of the quote, not of the paragraph it interrupts:
        // in the two-line case marker 4..5 has depth 1, yet it stands between the line break and
        // the text of a paragraph that covers 2..6.
        Strings spans;
    } cases[] = {
        {"quote alone", ">",
         {"blockQuote 0..1 d0", "blockQuote 0..1 d1 blockQuoteMarker"}},
        {"two lines", "> a\n>b",
         {"blockQuote 0..6 d0", "blockQuote 0..2 d1 blockQuoteMarker", "paragraph 2..6 d1", "text 2..3 d2",
          "lineBreak~ 3..4 d2", "blockQuote 4..5 d1 blockQuoteMarker", "text 5..6 d2"}},
        {"callout with title and body", "> [!TIP] Read\n> body",
         {"callout.tip 0..20 d0", "callout.tip 0..1 d1 blockQuoteMarker", "callout.tip 2..8 d1 calloutMarker",
          "text 9..13 d1", "callout.tip 14..15 d1 blockQuoteMarker", "paragraph 16..20 d1", "text 16..20 d2"}},
        {"callout without title", "> [!note]\n> x\n",
         {"callout.note 0..14 d0", "callout.note 0..1 d1 blockQuoteMarker", "callout.note 2..9 d1 calloutMarker",
          "callout.note 10..11 d1 blockQuoteMarker", "paragraph 12..14 d1", "text 12..13 d2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(documentSpans(c.text), c.spans);
    }
}

TEST(BlockQuoteDocuments, Structure) {
    const struct {
        const char* label;
        // A line without '>' stays in the quote while it continues an open paragraph, so 'b' after
        // "> a" extends the quote to 0..6. A lone '>' ends the paragraph but keeps the quote,
        // giving one quote 0..10 with two paragraphs.
        const char* text;
        Strings structure;
    } cases[] = {
        {"lazy paragraph line", "> a\nb\n", {"blockQuote 0..6 d0", "paragraph 2..6 d1"}},
        {"blank line ends the quote", "> a\n\n> b\n",
         {"blockQuote 0..4 d0", "paragraph 2..4 d1", "blockQuote 5..9 d0", "paragraph 7..9 d1"}},
        {"quote marker without content keeps the quote", "> a\n>\n> b\n",
         {"blockQuote 0..10 d0", "paragraph 2..4 d1", "paragraph 8..10 d1"}},
        {"nested quotes", "> > a\n> b\n",
         {"blockQuote 0..10 d0", "blockQuote 2..10 d1", "paragraph 4..10 d2"}},
        {"quote interrupts a paragraph", "a\n> b\n", {"paragraph 0..2 d0", "blockQuote 2..6 d0", "paragraph 4..6 d1"}},
        {"every callout kind, any letter case", "> [!WARNING]\n\n> [!Caution]\n\n>[!important] t\n",
         {"callout.warning 0..13 d0", "callout.caution 14..27 d0", "callout.important 28..44 d0"}},
        {"not a callout marker: a reference link", "> [!NOTES]\n",
         {"blockQuote 0..11 d0", "paragraph 2..11 d1", "link 2..10 d2"}},
        {"callout marker on a later line is text", "> a\n> [!NOTE]\n",
         {"blockQuote 0..14 d0", "paragraph 2..14 d1", "link 6..13 d2"}},
        {"list inside a quote", "> - a\n> - b\n",
         {"blockQuote 0..12 d0", "unorderedList 2..12 d1", "listItem 2..6 d2", "paragraph 4..6 d3",
          "listItem 8..12 d2", "paragraph 10..12 d3"}},
        {"quote inside a list item", "- > a\n  > b\n",
         {"unorderedList 0..12 d0", "listItem 0..12 d1", "blockQuote 2..12 d2", "paragraph 4..12 d3"}},
        {"indented code after a tab in a quote", ">\t\tcode\n", {"blockQuote 0..8 d0", "indentedCodeBlock 1..8 d1"}},
        // The tab after '>' runs from column 1 to 4; one column is the marker's
        // space, so the space after it makes 3 columns of indentation.
        {"tab and space after the opening marker: a paragraph", ">\t Foo\n",
         {"blockQuote 0..7 d0", "paragraph 1..7 d1"}},
        {"tab and two spaces after the opening marker: code", ">\t  Foo\n",
         {"blockQuote 0..8 d0", "indentedCodeBlock 1..8 d1"}},
        {"tab and space after a continuation marker: a paragraph", "> a\n>\t Foo\n",
         {"blockQuote 0..11 d0", "paragraph 2..11 d1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A callout marker counts only on the line that opens the container. On a later line, or
        // with an unknown word, the brackets fall through to the inline pass and come out as a
        // link.
        EXPECT_EQ(documentStructure(c.text), c.structure);
    }
}

} // namespace
} // namespace velto
