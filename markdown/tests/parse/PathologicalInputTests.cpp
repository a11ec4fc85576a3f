/*
 * Runs a table of hostile inputs through the parser and checks the shape of what comes out,
 * without measuring time. Each case names an engine, a generator for the text and a check on the
 * parsed window; the loop at the end joins them through parseText(). Inline cases use the core
 * engine, while quote and list cases use one built from testFeatures(). Most checks count spans
 * with countOf(), and the quoted paragraph case also verifies span order and exact marker
 * positions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "markdown/parse/LeafBoundary.hpp"
#include "markdown/parse/SpanOrder.hpp"
#include "markdown/tests/parse/ParseTestSupport.hpp"
#include "markdown/tests/parse/TestFeatures.hpp"

namespace velto::testing {
namespace {

std::string repeat(std::string_view unit, int count) {
    std::string text;
    text.reserve(unit.size() * static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        text += unit;
    }
    return text;
}

// Counts whole constructs only: spans with a role, such as the quote markers, are left out, so a
// quote running over many lines counts once.
std::size_t countOf(const ParsedWindow& window, MarkdownKind kind) {
    return static_cast<std::size_t>(std::count_if(window.spans.begin(), window.spans.end(), [&](const SyntaxSpan& span) {
        return span.kind == kind && !span.role;
    }));
}

// Inputs that make naive inline and block parsing quadratic; the benchmark
// times them at growing sizes, this table pins what they parse into.
TEST(PathologicalInput, ParseIntoTheExpectedShape) {
    // Declared before the engine built from it, so it is constructed first and destroyed last.
    static const std::vector<MarkdownFeature> features = testFeatures();
    static const ContainerEngine containers(features);
    // Has to stay a compile-time constant, because the lambdas below read it without capturing it.
    constexpr int n = 10000;
    // Text is generated only when its case runs. In the first case 10000 times "a_ " is 30000
    // bytes, and the expected text span ends at 29999 because the trailing space is not part of
    // it. The "unclosed backticks" are runs of equal length, so neighbours pair up and give 5000
    // code spans.
    const struct {
        const char* label;
        const ContainerEngine& engine;
        std::function<std::string()> generate;
        std::function<void(const ParsedWindow&)> check;
    } cases[] = {
        {"closers without openers", coreEngine(), [] { return repeat("a_ ", n); },
         [](const ParsedWindow& w) { EXPECT_EQ(describe(w.spans.back()), "text [0," + std::to_string(3 * n - 1) + ") 1"); }},
        {"openers without closers", coreEngine(), [] { return repeat("_a ", n); },
         [](const ParsedWindow& w) { EXPECT_EQ(w.spans.size(), 2u); }},
        {"mixed openers of two lengths", coreEngine(), [] { return repeat("*a **a ", n / 2); },
         [](const ParsedWindow& w) { EXPECT_EQ(w.spans.size(), 2u); }},
        {"one opener, many closers", coreEngine(), [] { return "*" + repeat("a* ", n); },
         [](const ParsedWindow& w) { EXPECT_EQ(countOf(w, MarkdownKind::emphasis), 1u); }},
        {"tilde opener of another length", coreEngine(), [] { return "~~" + repeat("a~ ", n); },
         [](const ParsedWindow& w) { EXPECT_EQ(countOf(w, MarkdownKind::strikethrough), 0u); }},
        {"many pairs", coreEngine(), [] { return repeat("*a* ", n / 2); },
         [](const ParsedWindow& w) { EXPECT_EQ(countOf(w, MarkdownKind::emphasis), static_cast<std::size_t>(n / 2)); }},
        {"brackets", coreEngine(), [] { return repeat("[", n) + repeat("]", n); },
         [](const ParsedWindow& w) { EXPECT_EQ(w.spans.size(), 2u); }},
        {"backtick runs of growing length", coreEngine(),
         [] {
             std::string text;
             // No two runs have the same length, and a code span closes only on a run as long as
             // its opener, so none can form.
             for (int length = 1; length <= 150; ++length) {
                 text += repeat("`", length) + "a";
             }
             return text;
         },
         [](const ParsedWindow& w) { EXPECT_EQ(countOf(w, MarkdownKind::inlineCode), 0u); }},
        {"unclosed backticks", coreEngine(), [] { return repeat("`a ", n); },
         [](const ParsedWindow& w) { EXPECT_EQ(countOf(w, MarkdownKind::inlineCode), static_cast<std::size_t>(n / 2)); }},
        {"64 nested quotes", containers, [] { return repeat(repeat(">", 64) + " a\n", 100); },
         [](const ParsedWindow& w) {
             // One span per level although the input has 100 lines: each line continues the quotes
             // opened by the first.
             EXPECT_EQ(countOf(w, MarkdownKind::blockQuote), 64u);
             EXPECT_TRUE(w.limitNotices.empty());
         }},
        // Quoted paragraphs split at the leaf's line cap, inline markup on
        // every line: each paragraph's span stands before its lines' quote
        // markers and the emphasis between them, all in document order.
        {"quoted paragraphs past the line cap", containers,
         [] { return repeat(">>>> *a* b\n", 2 * static_cast<int>(LeafBoundary::maximumLines) + 10); },
         [](const ParsedWindow& w) {
             // Twice the cap plus 10 lines makes two full paragraphs and one of 10 lines, all
             // inside the same four quotes, with one emphasis per line.
             EXPECT_EQ(countOf(w, MarkdownKind::blockQuote), 4u);
             EXPECT_EQ(countOf(w, MarkdownKind::paragraph), 3u);
             EXPECT_EQ(countOf(w, MarkdownKind::emphasis), static_cast<std::size_t>(2 * LeafBoundary::maximumLines + 10));
             // Asks that no span precedes the one before it, so equal neighbours are allowed. The
             // assertion leaves the check at the first break in order, which avoids thousands of
             // repeated failures.
             for (std::size_t index = 1; index < w.spans.size(); ++index) {
                 ASSERT_FALSE(SpanOrder::precedes(w.spans[index], w.spans[index - 1])) << index;
             }
             for (std::size_t index = 1; index < w.spans.size(); ++index) {
                 const SyntaxSpan& span = w.spans[index];
                 if (span.kind != MarkdownKind::paragraph || span.role) {
                     continue;
                 }
                 // The span before it: the innermost quote marker of its first line.
                 EXPECT_EQ(span.range.lowerBound % 11, 5u);
                 EXPECT_EQ(describe(w.spans[index - 1]),
                           "blockQuote [" + std::to_string(span.range.lowerBound - 2) + "," +
                               std::to_string(span.range.lowerBound - 1) + ") 4 r8");
             }
         }},
        {"deep lists stop at the nesting limit", containers,
         [] {
             std::string text;
             // Each level is indented two more spaces, so the 1000 lines add up to 1,003,000
             // bytes.
             for (int depth = 0; depth < 1000; ++depth) {
                 text += std::string(static_cast<std::size_t>(2 * depth), ' ') + "- a\n";
             }
             return text;
         },
         [](const ParsedWindow& w) {
             // One notice is expected for the whole input, not one per level beyond the limit. The
             // assertion also guards front(), which needs a non-empty vector.
             ASSERT_EQ(w.limitNotices.size(), 1u);
             EXPECT_EQ(w.limitNotices.front().code, "KX-LIM-003");
             EXPECT_EQ(countOf(w, MarkdownKind::listItem), 64u);
         }},
        {"200,000-byte lines", coreEngine(), [] { return repeat(repeat("abcd ", 40000) + "\n", 3); },
         [](const ParsedWindow& w) { EXPECT_EQ(countOf(w, MarkdownKind::paragraph), 1u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.check(parseText(c.generate(), c.engine));
    }
}

} // namespace
} // namespace velto::testing
