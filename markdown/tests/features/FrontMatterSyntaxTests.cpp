/*
 * Tests front matter from single lines up to whole documents. The syntax tests check delimiter,
 * field and list item lines by byte ranges, and the unquoting and flow list helpers by the strings
 * they return. The feature tests parse full texts with an engine that also knows headings,
 * thematic breaks and paragraphs, since those would claim the same lines whenever no front matter
 * block opens. Offsets are bytes and range ends are exclusive.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "markdown/features/FrontMatterFeature.hpp"
#include "markdown/features/FrontMatterSyntax.hpp"
#include "markdown/features/HeadingFeature.hpp"
#include "markdown/features/ParagraphFeature.hpp"
#include "markdown/features/ThematicBreakFeature.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"
#include "markdown/source/ByteScanner.hpp"
#include "markdown/tests/features/HookLine.hpp"

namespace velto {
namespace {

using Line = testing::HookLine;

// A delimiter is exactly three dashes at the very start of the line, followed by nothing but
// spaces, tabs or the line end. A fourth dash or any indentation refuses it.
TEST(FrontMatterSyntax, DelimiterLines) {
    const struct {
        const char* text;
        bool delimiter;
    } cases[] = {
        {"---", true},   {"---  ", true},  {"---\t", true}, {"---\n", true},
        {"----", false}, {" ---", false},  {"--", false},   {"--- x", false},
        {"-- -", false}, {"\t---", false}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Line line(c.text);
        EXPECT_EQ(FrontMatterSyntax::isDelimiterLine(line.facts, line.window), c.delimiter);
    }
}

// The match is the key's range and the value's range, with blanks around the value trimmed: in "k:
// \t v \t" the value is 5..6. A missing value is an empty range, not a failure; it lies after the
// skipped blanks, so "tags:   " gives 8..8.
TEST(FrontMatterSyntax, FieldLines) {
    using Field = FrontMatterSyntax::FieldMatch;
    // Key length is limited to 128 bytes. With the longest key the colon is at 128 and the space
    // at 129, so the value is 130..131.
    const std::string longestKey(128, 'k');
    const std::string tooLongKey(129, 'k');
    const struct {
        std::string label;
        std::string text;
        std::optional<Field> field;
    } cases[] = {
        {"simple", "title: Hello", Field{{0, 5}, {7, 12}}},
        {"no space after colon", "key:value", Field{{0, 3}, {4, 9}}},
        {"spaces trimmed", "k: \t v \t", Field{{0, 1}, {5, 6}}},
        {"empty value", "tags:", Field{{0, 4}, {5, 5}}},
        {"empty value with spaces", "tags:   ", Field{{0, 4}, {8, 8}}},
        {"key bytes", "a-b_C9: x", Field{{0, 6}, {8, 9}}},
        {"longest key", longestKey + ": v", Field{{0, 128}, {130, 131}}},
        {"key too long", tooLongKey + ": v", std::nullopt},
        {"space before colon", "key : value", std::nullopt},
        {"space inside key", "my key: x", std::nullopt},
        {"indented", "  indented: x", std::nullopt},
        {"comment", "# comment", std::nullopt},
        {"no colon", "key", std::nullopt},
        {"colon first", ": v", std::nullopt},
        {"blank", "   ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Line line(c.text);
        EXPECT_EQ(FrontMatterSyntax::fieldLine(line.facts, line.window), c.field);
    }
}

// The dash needs a blank after it, so "- " is an item with the empty range 2..2, while a bare "-"
// is none. Unlike field lines, items may be indented, and their quotes stay in the range: "  -
// \"b\"" gives 4..7.
TEST(FrontMatterSyntax, ListItemLines) {
    const struct {
        const char* text;
        std::optional<ByteRange> item;
    } cases[] = {
        {"- a", ByteRange{2, 3}},       {"  - \"b\"", ByteRange{4, 7}}, {"-\t x ", ByteRange{3, 4}},
        {"- ", ByteRange{2, 2}},        {"-", std::nullopt},            {"-a", std::nullopt},
        {"* a", std::nullopt},          {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Line line(c.text);
        EXPECT_EQ(FrontMatterSyntax::listItemLine(line.facts, line.window), c.item);
    }
}

// One matching outer pair is removed, and quotes further in stay. A single quote character cannot
// be both ends of a pair, so it is returned as it is. In the last row the escape \x81 stops at "x"
// because that is no hex digit; a letter from a to f there would be read as part of it.
TEST(FrontMatterSyntax, Unquoting) {
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"\"Hello\"", "Hello"},      {"'Hello'", "Hello"},    {"\"\"", ""},
        {"\"Hello", "\"Hello"},      {"Hello'", "Hello'"},    {"\"Hello'", "\"Hello'"},
        {"\"", "\""},                {"plain", "plain"},      {"\"a\" and \"b\"", "a\" and \"b"},
        // A quote joined by a combining mark is another character.
        {"\"\xCC\x81x\"", "\"\xCC\x81x\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FrontMatterSyntax::unquoted(c.text), c.result);
    }
}

TEST(FrontMatterSyntax, FlowLists) {
    using Items = std::optional<std::vector<std::string>>;
    // Builds a list of 40 numbers, of which the parser must keep 0 to 31 and drop the rest without
    // refusing the list.
    std::string many = "[";
    for (int index = 0; index < 40; ++index) {
        many += (index ? "," : "") + std::to_string(index);
    }
    many += "]";
    std::vector<std::string> first32;
    for (int index = 0; index < 32; ++index) {
        first32.push_back(std::to_string(index));
    }
    // The empty rows spell out an empty vector to keep a list without items apart from nullopt,
    // which means the text is no list. Commas split before quotes are considered: "[\"x, y\"]"
    // gives two items, each with one unmatched quote that unquoting leaves in place.
    const struct {
        std::string label;
        std::string text;
        Items items;
    } cases[] = {
        {"two items", "[a, b]", Items{{"a", "b"}}},
        {"trailing comma keeps an empty item", "[a, b, ]", Items{{"a", "b", ""}}},
        {"empty", "[]", Items{std::vector<std::string>{}}},
        {"blank interior", "[ \t ]", Items{std::vector<std::string>{}}},
        {"ideographic space is trimmed", "[\xE3\x80\x80x\xE3\x80\x80]", Items{{"x"}}},
        {"quoted items", "[ \"a\" , 'b' ]", Items{{"a", "b"}}},
        {"quoted comma still splits", "[\"x, y\"]", Items{{"\"x", "y\""}}},
        {"nested brackets are text", "[[a], b]", Items{{"[a]", "b"}}},
        {"at most 32 items", many, Items{first32}},
        {"no closing bracket", "[a", std::nullopt},
        {"no brackets", "a, b", std::nullopt},
        {"single bracket", "[", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FrontMatterSyntax::flowListItems(c.text), c.items);
    }
}

// One engine is shared by all calls. The feature list is declared first, so it is destroyed after
// the engine that was built from it.
const ContainerEngine& frontMatterEngine() {
    static const std::vector<MarkdownFeature> features{FrontMatterFeature::feature(), HeadingFeature::feature(),
                                                       ThematicBreakFeature::feature(), ParagraphFeature::feature()};
    static const ContainerEngine engine(features);
    return engine;
}

std::vector<SyntaxSpan> parse(const std::string& text) {
    // The span only views the bytes of text, which stays alive until the call returns.
    BufferMarkdownSource source(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return frontMatterEngine().parse(source, ByteRange{0, source.byteCount()}, ParseContext::documentStart()).spans;
}

std::optional<ByteRange> blockRange(const std::string& text) {
    for (const SyntaxSpan& span : parse(text)) {
        // Delimiter and key spans have the same kind as the block, so the missing role is what
        // tells the block apart.
        if (!span.role && span.kind == MarkdownKind::frontMatter) {
            return span.range;
        }
    }
    return std::nullopt;
}

TEST(FrontMatterFeature, BlockSpans) {
    const std::string text = "---\ntitle: \"Hi\"\n\n# not a heading\nempty:\n---\nbody\n";
    using R = MarkdownTokenRole;
    const std::vector<SyntaxSpan> expected{
        {{0, 44}, MarkdownKind::frontMatter, std::nullopt, 0},
        {{0, 3}, MarkdownKind::frontMatter, R::frontMatterDelimiter, 1},
        {{4, 9}, MarkdownKind::frontMatter, R::frontMatterKey, 1},
        {{11, 15}, MarkdownKind::text, std::nullopt, 1},
        {{17, 32}, MarkdownKind::text, std::nullopt, 1},
        {{33, 38}, MarkdownKind::frontMatter, R::frontMatterKey, 1},
        {{40, 43}, MarkdownKind::frontMatter, R::frontMatterDelimiter, 1},
        {{44, 49}, MarkdownKind::paragraph, std::nullopt, 0},
        {{44, 48}, MarkdownKind::text, std::nullopt, 1},
    };
    EXPECT_EQ(parse(text), expected);
}

TEST(FrontMatterFeature, WhereABlockOpens) {
    std::string closingOnLine128 = "---\n";
    for (int line = 2; line < 128; ++line) {
        closingOnLine128 += "a: b\n";
    }
    // substr(4) drops the first "---" line so that an extra "x" line can be put in after a new
    // one; this pushes the closing line to 129.
    const std::string closingOnLine129 = "---\nx\n" + closingOnLine128.substr(4) + "---\n";
    closingOnLine128 += "---\n";
    // The closing line starts at byte 8191 or 8192.
    const std::string closingAt8191 = "---\n" + std::string(8186, 'x') + "\n---\n";
    // The opening line takes 4 bytes and the filler's line feed 1, so 8187 'x' put the closing
    // line at 8192, one byte too far. With three lines in all, the line limit plays no part.
    const std::string closingAt8192 = "---\n" + std::string(8187, 'x') + "\n---\n";
    const struct {
        std::string label;
        std::string text;
        bool opens;
    } cases[] = {
        {"only delimiters", "---\n---", true},
        {"trailing spaces on the opening", "---  \nk: v\n---\n", true},
        {"crlf lines", "---\r\nk: v\r\n---\r\n", true},
        {"closing on line 128", closingOnLine128, true},
        {"closing on line 129", closingOnLine129, false},
        {"closing starts at byte 8191", closingAt8191, true},
        {"closing starts at byte 8192", closingAt8192, false},
        {"never closed", "---\nk: v\n", false},
        {"closing line of four dashes", "---\nk: v\n----\n", false},
        {"indented closing line", "---\nk: v\n ---\n", false},
        {"after a blank line", "\n---\nk: v\n---\n", false},
        {"after a byte order mark", "\xEF\xBB\xBF---\nk: v\n---\n", false},
        {"four dashes open nothing", "----\nk: v\n---\n", false},
    };
    // Only whether a block opens is checked. The opening line must start at byte 0, so even a
    // blank line or a byte order mark before it prevents the block, and the closing line may be
    // the last one without a line feed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(blockRange(c.text).has_value(), c.opens);
    }
}

// When no closing line is found, the opening line goes back to the other features, and the
// thematic break takes it as 0..4 with its line feed. The emptiness check is fatal because front()
// on an empty vector is undefined.
TEST(FrontMatterFeature, UnclosedBlockLeavesAThematicBreak) {
    const std::vector<SyntaxSpan> spans = parse("---\ntext\n");
    ASSERT_FALSE(spans.empty());
    EXPECT_EQ(spans.front(), (SyntaxSpan{{0, 4}, MarkdownKind::thematicBreak, std::nullopt, 0}));
}

} // namespace
} // namespace velto
