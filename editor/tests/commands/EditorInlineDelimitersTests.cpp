/*
 * Checks how an inline marker is judged against a selection: whether to wrap, unwrap, extend or
 * refuse, and which styled runs that rests on. Parsed turns a marked text into the source, byte
 * range and syntax spans that the functions take. The lower-level tests cover the pieces decisions
 * can be understood by: marker categories, full styling, widening over boundary markers, and
 * pairing delimiters into runs. Ranges are byte offsets that include the start and exclude the
 * end.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/commands/EditorInlineDelimiters.hpp"
#include "editor/tests/commands/CommandTestSupport.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto {

namespace EditorInlineDelimiters {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of Decision.
void PrintTo(const Decision& decision, std::ostream* out) {
    // Indexed by the numeric value of the decision's kind, so the names must keep the order of
    // that enumeration.
    static constexpr const char* names[] = {"wrap", "unwrap", "unwrapRun", "extend", "refuse"};
    *out << names[static_cast<int>(decision.kind())];
    if (decision.kind() == Decision::Case::refuse) *out << "(" << rawValue(decision.refusal()) << ")";
    if (decision.kind() == Decision::Case::unwrapRun) {
        *out << "(" << decision.run().range.lowerBound << ".." << decision.run().range.upperBound << ")";
    }
    if (!decision.marker().empty()) *out << "(" << decision.marker() << ")";
}
} // namespace EditorInlineDelimiters

namespace {

using EditorInlineDelimiters::Decision;
using EditorInlineDelimiters::Refusal;
using EditorInlineDelimiters::StyledRun;
using Category = MarkdownKindCategory;

// Fields are initialized in the order they are declared: the source is built from the text and the
// spans from the source. Moving a field up would make it read one that is not yet constructed.
struct Parsed {
    std::string text;
    ByteRange range;
    BufferMarkdownSource source;
    std::vector<SyntaxSpan> spans;

    explicit Parsed(const char* written)
        : text(testing::marked(written).text), range(testing::marked(written).selection.range()),
          source(testing::bytes(text)), spans(testing::parsedSpans(source)) {}
};

TEST(EditorInlineDelimitersTests, Decisions) {
    struct Case {
        const char* label;
        const char* marker;
        const char* text;
        Decision expected;
        // When false, decide gets no spans and has only the bytes around the range to go by.
        bool withSpans = true;
    };
    // The run of "**word**": all 8 bytes, then the opening marker at 0 to 2 and the closing one at
    // 6 to 8.
    const StyledRun word{Category::strong, {0, 8}, {0, 2}, {6, 8}};
    // A caret touching either outer edge of a run counts as in it. Backslashes count by parity,
    // since two of them are an escaped backslash and leave the marker active. A star on one side
    // only would merge with the new marker and is refused, while stars on both sides are accepted.
    // Code and math block other markers when the range cuts into them, not when it holds them
    // whole. Among offending spans the first one names the refusal, and extending is chosen only
    // once no span objects.
    const std::vector<Case> cases{
        {"caret inside a strong run", "**", "**wo|rd**", Decision::unwrapRun(word)},
        {"caret before a run's first byte", "**", "|**word**", Decision::unwrapRun(word)},
        {"caret after a run's last byte", "**", "**word**|", Decision::unwrapRun(word)},
        {"no spans: the whole run with its markers", "**", "|**word**|", Decision::unwrap("**"), false},
        {"no spans: the word between markers", "**", "**|word|**", Decision::unwrap("**"), false},
        {"no spans: three bytes never hold two markers", "**", "x|***|x", Decision::wrap("**"), false},
        {"empty marker", "", "a|b|c", Decision::refuse(Refusal::notOnScalarBoundary)},
        {"empty marker without spans", "", "|**b**|", Decision::refuse(Refusal::notOnScalarBoundary), false},
        {"after one backslash", "**", "a\\|b|", Decision::refuse(Refusal::afterEscape)},
        {"after two backslashes", "**", "a\\\\|b|", Decision::wrap("**")},
        {"edge inside a two-byte character", "**", "a\xC3|\xA9|", Decision::refuse(Refusal::notOnScalarBoundary)},
        {"start and end of the text", "**", "|ab|", Decision::wrap("**")},
        {"star before the range opens no run", "**", "*|ab|", Decision::refuse(Refusal::insideDelimiterRun)},
        {"star after the range closes no run", "**", "|ab|*", Decision::refuse(Refusal::insideDelimiterRun)},
        {"stars that open and close a run", "*", "**|ab|**", Decision::wrap("*")},
        {"partly inside a code span", "**", "a `co|de` b|", Decision::refuse(Refusal::insideCodeSpan)},
        {"containing a whole code span", "**", "|a `code` b|", Decision::wrap("**")},
        {"backtick over a code span", "`", "a `co|de` b|", Decision::extend("`")},
        {"inside math", "**", "a $x|+y$| b", Decision::refuse(Refusal::insideCodeSpan)},
        {"inside a fenced code block", "**", "```\nc|o|de\n```\n", Decision::refuse(Refusal::insideCodeSpan)},
        {"from a link's text past its end", "**", "[li|nk](u) b|", Decision::refuse(Refusal::acrossLinkBoundary)},
        {"inside a link's text", "**", "[l|in|k](u)", Decision::wrap("**")},
        {"first offending span decides: link", "**", "[a|b](u) `c|d`", Decision::refuse(Refusal::acrossLinkBoundary)},
        {"first offending span decides: code", "**", "`a|b` [c|d](u)", Decision::refuse(Refusal::insideCodeSpan)},
        {"extend only after every span", "**", "**a|b** `c|d`", Decision::refuse(Refusal::insideCodeSpan)},
        {"strong overlapping the range", "**", "**a|b** c|d", Decision::extend("**")},
        {"marker without a category", "++", "**a|b** c|d", Decision::wrap("++")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        Parsed parsed(test.text);
        // The view points into parsed, which lives until the end of this iteration.
        std::span<const SyntaxSpan> spans = test.withSpans ? std::span<const SyntaxSpan>(parsed.spans)
                                                           : std::span<const SyntaxSpan>();
        EXPECT_EQ(EditorInlineDelimiters::decide(test.marker, parsed.range, parsed.source, spans), test.expected);
    }
}

// Star and underscore forms share a category, and a marker must match as a whole: "***" is not
// read as strong plus emphasis.
TEST(EditorInlineDelimitersTests, MarkerCategoriesAndRefusalNames) {
    EXPECT_EQ(EditorInlineDelimiters::category("__"), Category::strong);
    EXPECT_EQ(EditorInlineDelimiters::category("_"), Category::emphasis);
    EXPECT_EQ(EditorInlineDelimiters::category("~"), Category::strikethrough);
    EXPECT_EQ(EditorInlineDelimiters::category("=="), Category::highlight);
    EXPECT_EQ(EditorInlineDelimiters::category("`"), Category::inlineCode);
    EXPECT_EQ(EditorInlineDelimiters::category("$"), Category::mathInline);
    EXPECT_EQ(EditorInlineDelimiters::category("***"), std::nullopt);
    EXPECT_EQ(EditorInlineDelimiters::category(""), std::nullopt);
    EXPECT_EQ(EditorInlineDelimiters::refusalFromRawValue("afterEscape"), Refusal::afterEscape);
    EXPECT_EQ(EditorInlineDelimiters::refusalFromRawValue("AfterEscape"), std::nullopt);
    EXPECT_EQ(EditorInlineDelimiters::rawValue(Refusal::notOnScalarBoundary), "notOnScalarBoundary");
}

TEST(EditorInlineDelimitersTests, FullStyling) {
    struct Case {
        const char* text;
        const char* marker;
        bool expected;
    };
    // A range is fully styled when one run of the marker's category encloses it, be it directly or
    // from further out, as the emphasis around "**b**" does. Two strong runs with a space between
    // them do not add up, and an empty range is not styled.
    const std::vector<Case> cases{
        {"**wo||rd**", "**", false},
        {"**|word|**", "**", true},
        {"|**word**|", "**", true},
        {"|**a** **b**|", "**", false},
        {"**|word|**", "*", false},
        {"*a **|b|** c*", "*", true},
        {"|ab|", "**", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        Parsed parsed(test.text);
        EXPECT_EQ(EditorInlineDelimiters::selectionIsFullyStyled(test.marker, parsed.range, parsed.spans),
                  test.expected);
    }
}

TEST(EditorInlineDelimitersTests, BoundaryWidening) {
    struct Case {
        const char* text;
        ByteRange expected;
    };
    // An end of the range that lies right at a run's content edge is moved over the marker if the
    // range already holds the marker at the other end. In "x **|ab** c|d" the range 4 to 10 holds
    // the closing stars, so it grows to 2. This repeats outwards: in "_**|a** b_ c|" taking in the
    // stars moves the start from 3 to 1, which is the edge of the emphasis, and so on to 0. In "a
    // *b **|c** d*| e" it stops at 5, because the emphasis content starts at 3. An empty range
    // stays as it is.
    const std::vector<Case> cases{
        {"**|ab**| cd", {0, 6}},
        {"**|ab|** cd", {2, 4}},
        {"x **|ab** c|d", {2, 10}},
        {"x **ab|** c|d", {6, 10}},
        {"**a|b|**", {3, 4}},
        {"_**|a** b_ c|", {0, 11}},
        {"a *b **|c** d*| e", {5, 13}},
        {"||**ab**", {0, 0}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        Parsed parsed(test.text);
        EXPECT_EQ(EditorInlineDelimiters::rangeIncludingBoundaryStyleMarkers(parsed.range, parsed.spans),
                  test.expected);
    }
}

TEST(EditorInlineDelimitersTests, StyledRunsPairDelimitersOneLevelDeeper) {
    Parsed parsed("a **b** `c` $d$ [e](u)");
    const auto runs = EditorInlineDelimiters::styledRuns(parsed.spans);
    // The link gives no run, since it is not an inline style.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], (StyledRun{Category::strong, {2, 7}, {2, 4}, {5, 7}}));
    EXPECT_EQ(runs[1].category, Category::inlineCode);
    EXPECT_EQ(runs[2].category, Category::mathInline);
    // Filtering goes through the marker's category, so "+", which has none, gives an empty list.
    EXPECT_EQ(EditorInlineDelimiters::styledRuns("`", parsed.spans), (std::vector<StyledRun>{runs[1]}));
    EXPECT_TRUE(EditorInlineDelimiters::styledRuns("+", parsed.spans).empty());

    // The deepest construct cannot have tokens one level deeper.
    const std::vector<SyntaxSpan> deepest{
        {{0, 6}, MarkdownKind::strong, std::nullopt, 65535},
        {{0, 2}, MarkdownKind::strong, MarkdownTokenRole::emphasisDelimiter, 0},
        {{4, 6}, MarkdownKind::strong, MarkdownTokenRole::emphasisDelimiter, 0},
    };
    // In 16 bits, 65535 plus one wraps to 0, which is the depth given to both tokens here. They
    // would be paired by a sum that wraps.
    EXPECT_TRUE(EditorInlineDelimiters::styledRuns(deepest).empty());

    // Any role pairs; a later token with the same key replaces the earlier one.
    const std::vector<SyntaxSpan> rebuilt{
        {{0, 6}, MarkdownKind::strong, std::nullopt, 1},
        {{0, 1}, MarkdownKind::strong, MarkdownTokenRole::linkMarker, 2},
        {{0, 2}, MarkdownKind::strong, MarkdownTokenRole::linkMarker, 2},
        {{4, 6}, MarkdownKind::strong, MarkdownTokenRole::emphasisDelimiter, 2},
    };
    // Both linkMarker tokens start at 0 with depth 2; the later one wins, so the opening marker is
    // 0 to 2 rather than 0 to 1.
    EXPECT_EQ(EditorInlineDelimiters::styledRuns(rebuilt),
              (std::vector<StyledRun>{{Category::strong, {0, 6}, {0, 2}, {4, 6}}}));
}

} // namespace
} // namespace velto
