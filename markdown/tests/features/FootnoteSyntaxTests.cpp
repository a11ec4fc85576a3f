/*
 * Tests footnotes first as pure syntax and then through a small engine. The syntax tests call the
 * matchers on one reference or one line and compare byte ranges; the reference tests also pass a
 * reader that fails when asked for a byte at or past the bound. The feature tests parse whole
 * texts with only the footnote and paragraph features, so other constructs cannot claim the
 * brackets.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "markdown/features/FootnoteFeature.hpp"
#include "markdown/features/FootnoteSyntax.hpp"
#include "markdown/features/ParagraphFeature.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"
#include "markdown/source/ByteScanner.hpp"
#include "markdown/tests/features/HookLine.hpp"

namespace velto {
namespace {

using Line = testing::HookLine;

TEST(FootnoteSyntax, References) {
    using Match = FootnoteSyntax::ReferenceMatch;
    // The limit counts label bytes without the brackets and caret: 999 fill 2..1001 and the match
    // ends at 1002, while one more byte gives no match.
    const std::string longest = "[^" + std::string(999, 'x') + "]";
    const std::string tooLong = "[^" + std::string(1000, 'x') + "]";
    const struct {
        std::string label;
        std::string text;
        std::optional<Match> match;
    } cases[] = {
        {"simple", "[^a]", Match{{2, 3}, 4}},
        {"followed by text", "[^note] more", Match{{2, 6}, 7}},
        {"backslash is a label byte", "[^a\\]", Match{{2, 4}, 5}},
        {"unicode label", "[^é]", Match{{2, 4}, 5}},
        {"999 bytes", longest, Match{{2, 1001}, 1002}},
        {"1000 bytes", tooLong, std::nullopt},
        {"empty label", "[^]", std::nullopt},
        {"leading space", "[^ a]", std::nullopt},
        {"inner space", "[^a b]", std::nullopt},
        {"inner tab", "[^a\tb]", std::nullopt},
        {"inner line feed", "[^a\nb]", std::nullopt},
        {"opening bracket", "[^a[b]", std::nullopt},
        {"unclosed", "[^a", std::nullopt},
        {"no caret", "[a]", std::nullopt},
        {"link", "[x](y)", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The matcher sees the text only through this reader, which turns a read past the end into
        // a test failure.
        const auto byte = [&](uint64_t offset) {
            EXPECT_LT(offset, c.text.size()) << "read at or past the bound";
            return static_cast<uint8_t>(c.text[offset]);
        };
        EXPECT_EQ(FootnoteSyntax::matchReference(0, c.text.size(), byte), c.match);
    }
}

// Cuts the six-byte text at each shorter bound. With to = 5 the matcher sees "[^abc" and must give
// up without peeking at the bracket at offset 5, although the text does hold it.
TEST(FootnoteSyntax, ReferenceNeverReadsAtTheBound) {
    const std::string text = "[^abc]";
    for (uint64_t to = 0; to < text.size(); ++to) {
        SCOPED_TRACE(to);
        const auto byte = [&](uint64_t offset) {
            EXPECT_LT(offset, to);
            return static_cast<uint8_t>(text[offset]);
        };
        EXPECT_EQ(FootnoteSyntax::matchReference(0, to, byte), std::nullopt);
    }
}

// A match holds the opening marker, the label, the closing marker with its colon, and the offset
// where content starts. Blanks after the colon are skipped: "[^a]: text" starts its content at 6,
// "[^a]:text" at 5, and with only blanks the offset is the line's end, 8. Up to three spaces of
// indentation shift every range; four, or a tab, refuse the line.
TEST(FootnoteSyntax, Definitions) {
    using Match = FootnoteSyntax::DefinitionMatch;
    const struct {
        std::string label;
        std::string text;
        std::optional<Match> match;
    } cases[] = {
        {"simple", "[^a]: text", Match{{0, 2}, {2, 3}, {3, 5}, 6}},
        {"no space after the colon", "[^a]:text", Match{{0, 2}, {2, 3}, {3, 5}, 5}},
        {"empty content", "[^a]:", Match{{0, 2}, {2, 3}, {3, 5}, 5}},
        {"only spaces after the colon", "[^a]: \t ", Match{{0, 2}, {2, 3}, {3, 5}, 8}},
        {"three spaces of indentation", "   [^a]: x", Match{{3, 5}, {5, 6}, {6, 8}, 9}},
        {"four spaces of indentation", "    [^a]: x", std::nullopt},
        {"tab indentation", "\t[^a]: x", std::nullopt},
        {"space before the colon", "[^a] : x", std::nullopt},
        {"no colon", "[^a] x", std::nullopt},
        {"reference alone", "[^a]", std::nullopt},
        {"empty label", "[^]: x", std::nullopt},
        {"space in label", "[^a b]: x", std::nullopt},
        {"text before", "x [^a]: y", std::nullopt},
        {"blank", "   ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Line line(c.text);
        EXPECT_EQ(FootnoteSyntax::parseDefinition(line.facts, line.window), c.match);
    }
}

// "Straße" becoming "strasse" needs full case folding; plain lowercasing would keep the ß. The
// string and byte overloads must agree, or the same label read in two ways would not match itself.
TEST(FootnoteSyntax, LabelsNormalizeLikeLinkLabels) {
    EXPECT_EQ(FootnoteSyntax::normalized(std::string_view("Note")), FootnoteSyntax::normalized(std::string_view("note")));
    EXPECT_EQ(FootnoteSyntax::normalized(std::string_view("Straße")), "strasse");
    const std::vector<uint8_t> bytes{'N', 'O', 'T', 'E'};
    EXPECT_EQ(FootnoteSyntax::normalized(std::span<const uint8_t>(bytes)), "note");
}

std::vector<SyntaxSpan> parse(const std::string& text) {
    // The features are declared before the engine, so they are built before it and destroyed after
    // it. Being static, both serve every call.
    static const std::vector<MarkdownFeature> features{FootnoteFeature::feature(), ParagraphFeature::feature()};
    static const ContainerEngine engine(features);
    BufferMarkdownSource source(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return engine.parse(source, ByteRange{0, source.byteCount()}, ParseContext::documentStart()).spans;
}

// The role-less spans of footnote definitions and paragraphs.
std::vector<std::pair<MarkdownKind, ByteRange>> blocks(const std::string& text) {
    std::vector<std::pair<MarkdownKind, ByteRange>> result;
    for (const SyntaxSpan& span : parse(text)) {
        // Text spans have no role either; the depth test drops them, as they sit one level inside
        // their definition or paragraph.
        if (!span.role && span.depth == 0) {
            result.emplace_back(span.kind, span.range);
        }
    }
    return result;
}

// The block's range includes the line feed, 0..10, but its text stops before it at 9. The space at
// byte 5 belongs to no span.
TEST(FootnoteFeature, DefinitionSpans) {
    using R = MarkdownTokenRole;
    const std::string text = "[^a]: one\n";
    const std::vector<SyntaxSpan> expected{
        {{0, 10}, MarkdownKind::footnoteDefinition, std::nullopt, 0},
        {{0, 2}, MarkdownKind::footnoteDefinition, R::footnoteMarker, 1},
        {{2, 3}, MarkdownKind::footnoteDefinition, R::footnoteLabel, 1},
        {{3, 5}, MarkdownKind::footnoteDefinition, R::footnoteMarker, 1},
        {{6, 9}, MarkdownKind::text, std::nullopt, 1},
    };
    EXPECT_EQ(parse(text), expected);
}

// Content needs four columns of indentation, which a single tab also reaches; three columns fall
// short. In the first row the lines take 8, 9, 1 and 10 bytes, so the definition ends at 28, blank
// line included. Directly after paragraph text a definition does not open, and both lines form one
// paragraph 0..13.
TEST(FootnoteFeature, Continuation) {
    const MarkdownKind definition = MarkdownKind::footnoteDefinition;
    const MarkdownKind paragraph = MarkdownKind::paragraph;
    using Blocks = std::vector<std::pair<MarkdownKind, ByteRange>>;
    const struct {
        std::string label;
        std::string text;
        Blocks blocks;
    } cases[] = {
        {"indented lines and blank lines belong to it", "[^a]: x\n    more\n\n\tand more\nafter\n",
         Blocks{{definition, {0, 28}}, {paragraph, {28, 34}}}},
        {"unindented line ends it", "[^a]: x\nlazy\n", Blocks{{definition, {0, 8}}, {paragraph, {8, 13}}}},
        {"three columns end it", "[^a]: x\n   y\n", Blocks{{definition, {0, 8}}, {paragraph, {8, 13}}}},
        {"no interruption of a paragraph", "para\n[^a]: x\n", Blocks{{paragraph, {0, 13}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(blocks(c.text), c.blocks);
    }
}

// Failed brackets do not split the text: everything after the reference, from 8 to 19, is a single
// span. With no final line feed, the paragraph and its last text end at the same offset.
TEST(FootnoteFeature, ReferencesInText) {
    using R = MarkdownTokenRole;
    const MarkdownKind reference = MarkdownKind::footnoteReference;
    // Without the link feature a bracket that opens no reference stays text.
    const std::string text = "See [^a] [x] [^b c]";
    const std::vector<SyntaxSpan> expected{
        {{0, 19}, MarkdownKind::paragraph, std::nullopt, 0},
        {{0, 4}, MarkdownKind::text, std::nullopt, 1},
        {{4, 8}, reference, std::nullopt, 1},
        {{4, 6}, reference, R::footnoteMarker, 2},
        {{6, 7}, reference, R::footnoteLabel, 2},
        {{7, 8}, reference, R::footnoteMarker, 2},
        {{8, 19}, MarkdownKind::text, std::nullopt, 1},
    };
    EXPECT_EQ(parse(text), expected);
}

} // namespace
} // namespace velto
