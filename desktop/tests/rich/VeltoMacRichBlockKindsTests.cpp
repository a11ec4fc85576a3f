/*
 * Checks which parsed blocks VeltoMacRichBlocks recognises as mermaid diagrams, formulas or
 * pictures, and what source, alt text, document URL and size hint it takes from them. Most tests
 * parse a short Markdown text with ParsedBlock, assert that the expected block is there and
 * compare the detected kind with one written out by hand. The last test covers equality and
 * hashing of the kinds themselves.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "desktop/tests/rich/RichBlocksTestSupport.hpp"

namespace velto {
namespace {

using testing::ParsedBlock;
using Kind = VeltoMacRichBlocks::Kind;
using Category = MarkdownKindCategory;

TEST(VeltoMacRichBlockKindsTest, FencesSelectMermaidByTheirFirstWord) {
    struct Case {
        const char* label;
        const char* text;
        bool mermaid;
    };
    // The first word of the info string has to be mermaid in any letter case, after leading spaces
    // are skipped. Only a space ends the word: a hyphen, a comma or a tab stays part of it, so
    // those fences remain plain code.
    const Case cases[] = {
        {"capitalised with a second word", "```Mermaid flow\ngraph TD\nA-->B\n```\n", true},
        {"preceded by spaces", "```  mermaid\ngraph TD\n```\n", true},
        {"upper case", "```MERMAID\ngraph TD\n```\n", true},
        {"run on with a hyphen", "```mermaid-js\ngraph TD\n```\n", false},
        {"trailing comma", "```mermaid,\ngraph TD\n```\n", false},
        {"a tab does not separate", "```mermaid\tflow\ngraph TD\n```\n", false},
        {"no info string", "```\ngraph TD\n```\n", false},
        {"another language", "```swift\nlet a = 1\n```\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ParsedBlock parsed(c.text);
        // Without this, a text that did not parse as a fence would pass the negative cases for the
        // wrong reason.
        ASSERT_TRUE(parsed.block(Category::fencedCodeBlock).has_value());
        const auto kind = parsed.kind(Category::fencedCodeBlock);
        EXPECT_EQ(kind.has_value(), c.mermaid);
        if (kind) {
            EXPECT_EQ(kind->kind, Kind::Case::mermaid);
        }
    }
    const auto kind = ParsedBlock("```mermaid\ngraph TD\nA-->B\n```\n").kind(Category::fencedCodeBlock);
    ASSERT_TRUE(kind.has_value());
    // The fence lines and the line feed before the closing fence are not part of the source, while
    // the inner line feed is kept.
    EXPECT_EQ(kind->source.written(), "graph TD\nA-->B");
}

TEST(VeltoMacRichBlockKindsTest, MathBlocksJoinTheirTextByLineFeeds) {
    const auto twoLines = ParsedBlock("$$\na\nb\n$$\n").kind(Category::mathBlock);
    ASSERT_TRUE(twoLines.has_value());
    EXPECT_EQ(*twoLines, testing::mathKind("a\nb"));

    const auto empty = ParsedBlock("$$\n$$\n").kind(Category::mathBlock);
    ASSERT_TRUE(empty.has_value());
    // An empty formula is still detected as math, with an empty source.
    EXPECT_EQ(*empty, testing::mathKind(""));

    // Without spans a math block is still math, and a paragraph nothing.
    const BufferMarkdownSource source(Utf8::bytesOf("$$x$$"));
    const auto& blocks = *VeltoMacRichBlocks::standard();
    // The span covers all five bytes of the source, but the formula's text is collected from the
    // span list. With an empty list the x is not found and the source is empty.
    const SyntaxSpan math{{0, 5}, MarkdownKind::mathBlock, std::nullopt, 0};
    const SyntaxSpan paragraph{{0, 5}, MarkdownKind::paragraph, std::nullopt, 0};
    EXPECT_EQ(blocks.detectKind(math, {}, source, std::nullopt), testing::mathKind(""));
    EXPECT_EQ(blocks.detectKind(paragraph, {}, source, std::nullopt), std::nullopt);
}

TEST(VeltoMacRichBlockKindsTest, ParagraphsOfOneImageAreImages) {
    const std::string url = "file:///docs/a.md";
    // Sizes are held in units of 1/65536, so 120 becomes 7864320. The product has to fit in 32
    // bits, which limits these arguments to 32767.
    const auto hint = [](std::optional<int32_t> width, std::optional<int32_t> height) {
        return EditorImageSizeHint{width ? std::optional<int32_t>(*width * 65536) : std::nullopt,
                                   height ? std::optional<int32_t>(*height * 65536) : std::nullopt};
    };
    struct Case {
        const char* label;
        const char* text;
        std::optional<Kind> expected;
    };
    const Kind plain{Kind::Case::image, "pics/cat.png", "a cat", url, std::nullopt};
    // White space and line breaks around the image are ignored, but any other text, a second image
    // or a surrounding emphasis or link rules the picture out. The break cases end in a no-break
    // space because Markdown does not count it as blank, so the second line stays in the
    // paragraph. A percentage gives no size: with width=120 only the width is kept, and with
    // width=0 beside it there is no hint at all.
    const Case cases[] = {
        {"image alone", "![a cat](pics/cat.png)", plain},
        {"no-break spaces and a tab around", "\u00A0![a cat](pics/cat.png)\t\u00A0", plain},
        {"hard line break", "![a cat](pics/cat.png)  \n\u00A0", plain},
        {"soft line break", "![a cat](pics/cat.png)\n\u00A0", plain},
        {"word before", "see ![a cat](pics/cat.png)", std::nullopt},
        {"word after", "![a cat](pics/cat.png) here", std::nullopt},
        {"two images", "![a](a.png) ![b](b.png)", std::nullopt},
        {"two images across a line break", "![a](a.png)\n![b](b.png)", std::nullopt},
        {"inside emphasis", "*![a](a.png)*", std::nullopt},
        {"inside a link", "[![a](a.png)](https://example.com)", std::nullopt},
        {"empty destination", "![a]()", std::nullopt},
        {"alt text around emphasis", "![a *b* c](x.png)", Kind{Kind::Case::image, "x.png", "a b c", url, std::nullopt}},
        {"width and a percentage height", "<img src=x.png alt=cat width=120 height=50%>",
         Kind{Kind::Case::image, "x.png", "cat", url, hint(120, std::nullopt)}},
        {"attributes without a value", "<img src=x.png width=0 height=5%>",
         Kind{Kind::Case::image, "x.png", "", url, std::nullopt}},
        {"height alone", "<img src=x.png height=30>", Kind{Kind::Case::image, "x.png", "", url, hint(std::nullopt, 30)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ParsedBlock parsed(c.text);
        ASSERT_TRUE(parsed.block(Category::paragraph).has_value());
        EXPECT_EQ(parsed.kind(Category::paragraph, url), c.expected);
    }
    // Without a document the picture is still detected; it merely carries no URL.
    const auto withoutDocument = ParsedBlock("![a cat](pics/cat.png)").kind(Category::paragraph);
    ASSERT_TRUE(withoutDocument.has_value());
    EXPECT_EQ(withoutDocument->documentURL, std::nullopt);
}

TEST(VeltoMacRichBlockKindsTest, CanonicallyEquivalentTextsAreOneKindButKeepTheirBytes) {
    // The same word in two encodings: é as one code point, and as e followed by a combining
    // accent.
    const std::string composed = "\\text{caf\u00E9}";
    const std::string decomposed = "\\text{cafe\u0301}";
    const Kind nfc = testing::mathKind(composed);
    const Kind nfd = testing::mathKind(decomposed);
    EXPECT_EQ(nfc, nfd);
    // Equal kinds must hash alike, or a hashed container would miss an entry stored under the
    // other spelling.
    EXPECT_EQ(std::hash<Kind>{}(nfc), std::hash<Kind>{}(nfd));
    // Equality ignores the spelling, but the text that was given comes back unaltered; the parsed
    // destination below keeps its bytes in the same way.
    EXPECT_EQ(nfd.source.written(), decomposed);
    EXPECT_NE(testing::mathKind("\\text{cafe}"), nfc);
    // Letter case is no equivalence.
    EXPECT_NE(testing::imageKind("Cat.png"), testing::imageKind("cat.png"));

    const auto parsed = ParsedBlock("![x](caf" "e\u0301.png)").kind(Category::paragraph);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->source.written(), "cafe\u0301.png");
}

} // namespace
} // namespace velto
