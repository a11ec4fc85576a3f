/*
 * Checks how fenced code becomes coloured byte ranges in a Markdown source. Every text is parsed
 * into spans first, and the colour table is then built from those spans and the same source. The
 * tests look tokens up by the text they cover or by a byte range, and compare offsets in the whole
 * document rather than in the code block. They also cover blocks that get no colours, a block too
 * large to colour, and the step from token kind to theme colour.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/presentation/SyntaxHighlightColorTable.hpp"
#include "editor/tests/editing/EditingTestSupport.hpp"
#include "editor/tests/editing/TypingTestSupport.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "markdown/highlight/SyntaxHighlightLimits.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto {
namespace {

using K = SyntaxHighlightTokenKind;
using Token = SyntaxHighlightColorTable::Token;

// Members are initialised in the order they are declared: the source reads text, and the table
// reads the source. Reordering them would build one from a member that is not ready yet.
struct Highlighted {
    std::string text;
    BufferMarkdownSource source;
    SyntaxHighlightColorTable table;

    explicit Highlighted(std::string written)
        : text(std::move(written)), source(testing::bytes(text)),
          table(testing::parsedSpans(source), source) {}

    // Gives the first occurrence, so a needle must not appear earlier in the text, for example in
    // the info string.
    uint64_t at(std::string_view needle) const { return text.find(needle); }
    std::optional<K> kindAt(std::string_view needle) const {
        const uint64_t start = at(needle);
        for (const Token& token : table.tokens()) {
            // The token has to cover the needle exactly; one that is longer or shorter gives no
            // kind.
            if (token.range == ByteRange{start, start + needle.size()}) return token.kind;
        }
        return std::nullopt;
    }
};

TEST(SyntaxHighlightColorTableTests, LanguageFromTheFirstWordOfTheInfoString) {
    Highlighted block("``` Python  x\nif a:\n    pass\n```\n");
    EXPECT_EQ(block.kindAt("if"), K::keyword);
    EXPECT_EQ(block.kindAt("pass"), K::keyword);
    for (const Token& token : block.table.tokens()) {
        // The upper bound is exclusive, so the byte before it is the token's last one.
        EXPECT_NE(block.text[token.range.upperBound - 1], '\n');
    }
    EXPECT_TRUE(block.table.limitNotices().empty());

    // A diagram language, a missing language, an empty block, indented code and an empty text give
    // no tokens, and this is not reported as a limit.
    for (const char* text : {"```mermaid\ngraph TD\n```\n", "```\nif a: pass\n```\n", "```python\n```\n",
                             "    if a: pass\n", ""}) {
        Highlighted uncoloured(text);
        EXPECT_TRUE(uncoloured.table.tokens().empty()) << text;
        EXPECT_TRUE(uncoloured.table.limitNotices().empty()) << text;
    }
}

TEST(SyntaxHighlightColorTableTests, TokensMapBackToBytesLineByLine) {
    Highlighted strings("```js\nx = `a\nb`\n```\n");
    // The string over two lines becomes one piece per line, without the line feed.
    const uint64_t first = strings.at("`a");
    // The backquote stands at byte 10, so the operator is 8 to 9 and the string pieces are 10 to
    // 12 and 13 to 15; byte 12 is the line feed left out.
    EXPECT_EQ(strings.table.tokens(), (std::vector<Token>{{{first - 2, first - 1}, K::operatorSymbol},
                                                          {{first, first + 2}, K::string},
                                                          {{first + 3, first + 5}, K::string}}));

    Highlighted block("```python\n\"\xF0\x9F\x98\x80\" and b\n```\n");
    // Four bytes of emoji count two UTF-16 units.
    EXPECT_EQ(block.kindAt("and"), K::keyword);

    for (std::size_t index = 1; index < block.table.tokens().size(); ++index) {
        EXPECT_LE(block.table.tokens()[index - 1].range.upperBound, block.table.tokens()[index].range.lowerBound);
    }
    const uint64_t keyword = block.at("and");
    // A range query cuts the token to the range asked for: the keyword at 17 to 20 comes back as
    // 18 to 19. A range starting at its end, or an empty one, finds nothing.
    EXPECT_EQ(block.table.tokens({keyword + 1, keyword + 2}), (std::vector<Token>{{{keyword + 1, keyword + 2}, K::keyword}}));
    EXPECT_TRUE(block.table.tokens({keyword + 3, keyword + 4}).empty());
    EXPECT_TRUE(block.table.tokens({keyword, keyword}).empty());
}

TEST(SyntaxHighlightColorTableTests, ABlockOverTheLimitStaysUncolouredWithANotice) {
    const int64_t maximum = SyntaxHighlightLimits::screen().maximumSourceBytes;
    std::string code;
    while (static_cast<int64_t>(code.size()) <= maximum) code += "x = 1\n";
    // The code is the first multiple of six bytes above the maximum. The small block after it
    // shows that the limit applies per block.
    Highlighted block("```python\n" + code + "```\n\n```python\nif a: pass\n```\n");
    EXPECT_EQ(block.kindAt("if"), K::keyword);
    ASSERT_EQ(block.table.limitNotices().size(), 1u);
    const VeltoLimitNotice& notice = block.table.limitNotices()[0];
    EXPECT_EQ(notice.code, "KX-LIM-013");
    EXPECT_EQ(notice.message, "Code remains readable without syntax colors after reaching a highlighting limit");
    // Ten bytes of opening fence line and four of closing fence line surround the code, so the
    // notice covers the whole block, while the observed size counts the code alone.
    EXPECT_EQ(notice.range, (ByteRange{0, 10 + code.size() + 4}));
    EXPECT_EQ(notice.observed, static_cast<int64_t>(code.size()));
    EXPECT_EQ(notice.allowed, maximum);
    EXPECT_TRUE(block.table.tokens({0, 10 + code.size()}).empty());
}

// Kinds without a theme colour of their own borrow a related one, such as regex from strings;
// added and deleted lines use the general success and danger colours.
TEST(SyntaxHighlightColorTableTests, ThemeColoursOfTokenKinds) {
    const VeltoThemeDefinition theme = VeltoThemeCatalog::definition(VeltoThemeName::veltoDark);
    EXPECT_EQ(colorToken(K::escape, theme), theme.codeKeyword);
    EXPECT_EQ(colorToken(K::regex, theme), theme.codeString);
    EXPECT_EQ(colorToken(K::key, theme), theme.codeProperty);
    EXPECT_EQ(colorToken(K::parameter, theme), theme.codeVariable);
    EXPECT_EQ(colorToken(K::hunk, theme), theme.codeMetadata);
    EXPECT_EQ(colorToken(K::punctuation, theme), theme.codeOperator);
    EXPECT_EQ(colorToken(K::addition, theme), theme.success);
    EXPECT_EQ(colorToken(K::deletion, theme), theme.danger);
}

} // namespace
} // namespace velto
