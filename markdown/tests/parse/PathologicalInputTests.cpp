#include <gtest/gtest.h>

#include <functional>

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

std::size_t countOf(const ParsedWindow& window, MarkdownKind kind) {
    return static_cast<std::size_t>(std::count_if(window.spans.begin(), window.spans.end(), [&](const SyntaxSpan& span) {
        return span.kind == kind && !span.role;
    }));
}

// Inputs that make naive inline and block parsing quadratic; the benchmark
// times them at growing sizes, this table pins what they parse into.
TEST(PathologicalInput, ParseIntoTheExpectedShape) {
    static const std::vector<MarkdownFeature> features = testFeatures();
    static const ContainerEngine containers(features);
    constexpr int n = 10000;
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
             EXPECT_EQ(countOf(w, MarkdownKind::blockQuote), 64u);
             EXPECT_TRUE(w.limitNotices.empty());
         }},
        {"deep lists stop at the nesting limit", containers,
         [] {
             std::string text;
             for (int depth = 0; depth < 1000; ++depth) {
                 text += std::string(static_cast<std::size_t>(2 * depth), ' ') + "- a\n";
             }
             return text;
         },
         [](const ParsedWindow& w) {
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
