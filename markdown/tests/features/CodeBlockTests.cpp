/*
 * Checks fenced and indented code blocks, first line by line and then in whole documents. An
 * opening fence is packed into one state word holding its byte, run length and indentation, and
 * that word is all the closing match learns about the opening, so the packing has its own test. A
 * separate matcher finds a plain triple-backtick opening directly in a source, given the bounds of
 * a line. The document tests then show how fences, their content and the surrounding containers
 * share out the bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/features/FencedCodeBlockFeature.hpp"
#include "markdown/features/FencedCodeBlockSyntax.hpp"
#include "markdown/features/IndentedCodeBlockSyntax.hpp"
#include "markdown/features/MermaidFeature.hpp"
#include "markdown/features/MermaidSyntax.hpp"
#include "markdown/syntax/MarkdownLimits.hpp"
#include "markdown/tests/features/ConstructsTestSupport.hpp"

namespace velto {
namespace {

using testing::HookLine;
using testing::documentSpans;
using testing::documentStructure;
using Strings = std::vector<std::string>;
namespace Fence = FencedCodeBlockSyntax;

TEST(FencedCodeBlockSyntax, OpeningFences) {
    using O = Fence::OpenMatch;
    const struct {
        const char* label;
        const char* text;
        // Holds the fence byte, the range of the run, the trimmed info string if there is one, and
        // the state word. Backticks in the info string rule out a backtick fence, since such a
        // line could be inline code; a tilde fence accepts them, as "~~~ a`b~" shows with info
        // 4..8.
        std::optional<O> match;
    } cases[] = {
        {"three backticks", "```", O{'`', {0, 3}, {}, Fence::packState('`', 3, 0)}},
        {"info string trimmed", "```diff  ", O{'`', {0, 3}, ByteRange{3, 7}, Fence::packState('`', 3, 0)}},
        {"info string after spaces", "~~~~  js x ", O{'~', {0, 4}, ByteRange{6, 10}, Fence::packState('~', 4, 0)}},
        {"tilde fence with backticks in its info", "~~~ a`b~", O{'~', {0, 3}, ByteRange{4, 8}, Fence::packState('~', 3, 0)}},
        {"backtick fence with a backtick in its info", "``` a`b", std::nullopt},
        {"indented three", "   ```", O{'`', {3, 6}, {}, Fence::packState('`', 3, 3)}},
        {"indented four", "    ```", std::nullopt},
        {"two backticks", "``", std::nullopt},
        {"two tildes", "~~ x", std::nullopt},
        {"blank", "  ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HookLine line(c.text);
        EXPECT_EQ(Fence::openMatch(line.facts, line.window), c.match);
    }
}

TEST(FencedCodeBlockSyntax, ClosingFences) {
    const uint64_t fourBackticks = Fence::packState('`', 4, 0);
    const uint64_t threeBackticks = Fence::packState('`', 3, 2);
    const uint64_t threeTildes = Fence::packState('~', 3, 0);
    const struct {
        const char* label;
        const char* text;
        uint64_t state;
        // A closing run uses the opening's byte, is at least as long and has only whitespace after
        // it. Its indentation may be up to three columns whatever the opening had: a fence opened
        // at two is closed by one at three, giving 3..6.
        std::optional<ByteRange> closing;
    } cases[] = {
        {"same length", "````", fourBackticks, ByteRange{0, 4}},
        {"longer run", "`````", fourBackticks, ByteRange{0, 5}},
        {"shorter run", "```", fourBackticks, std::nullopt},
        {"tilde fence and backticks", "```", threeTildes, std::nullopt},
        {"trailing spaces", "```   ", threeBackticks, ByteRange{0, 3}},
        {"trailing text", "``` x", threeBackticks, std::nullopt},
        {"indented three, fence opened at two", "   ```", threeBackticks, ByteRange{3, 6}},
        {"indented four", "    ```", threeBackticks, std::nullopt},
        {"tildes", " ~~~~\t", threeTildes, ByteRange{1, 5}},
        {"blank", "", threeTildes, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HookLine line(c.text);
        EXPECT_EQ(Fence::closeMatch(line.facts, line.window, c.state), c.closing);
    }
}

TEST(FencedCodeBlockSyntax, StateWord) {
    EXPECT_EQ(Fence::unpackState(Fence::packState('`', 3, 2)), (Fence::FenceState{'`', 3, 2}));
    // Values too large for their fields are clamped, not cut off; otherwise the surplus bits of
    // the length would run into the indentation.
    EXPECT_EQ(Fence::unpackState(Fence::packState('~', 70000, 300)), (Fence::FenceState{'~', 65535, 255}));
    // A negative indentation is stored as zero.
    EXPECT_EQ(Fence::unpackState(Fence::packState('~', 5, -1)), (Fence::FenceState{'~', 5, 0}));
    // The layout is the byte in bits 0 to 7, the run length in the next 16 and the indentation
    // from bit 24 on. Other code that reads the word relies on packState and unpackState agreeing
    // on this.
    EXPECT_EQ(Fence::packState('`', 3, 1), uint64_t{0x60} | (uint64_t{3} << 8) | (uint64_t{1} << 24));

    const std::string longFence(70000, '`');
    const HookLine line(longFence);
    // The opening match must clamp too. Keeping only the low 16 bits of 70000 would leave 4464,
    // and a much shorter run could then close the fence.
    EXPECT_EQ(Fence::unpackState(Fence::openMatch(line.facts, line.window)->stateWord).runLength, 65535u);
}

TEST(FencedCodeBlockSyntax, ExactTripleBacktickOpening) {
    using T = Fence::TripleBacktickOpening;
    const struct {
        const char* label;
        std::string text;
        uint64_t lineStart;
        // The end excludes the newline but may include a carriage return, as in the case with
        // bounds 0 and 4. Bytes at or after it must not affect the result, so a backtick on the
        // next line does no harm.
        uint64_t lineEnd;
        // Holds the range of the indentation and that of the three backticks. Four backticks,
        // tildes, tabs before the fence and bounds that are inverted or exceed the source give no
        // value.
        std::optional<T> opening;
    } cases[] = {
        {"alone", "```", 0, 3, T{{0, 0}, {0, 3}}},
        {"three spaces and a word", "   ```js", 0, 8, T{{0, 3}, {3, 6}}},
        {"carriage return ends the line", "```\r\n", 0, 4, T{{0, 0}, {0, 3}}},
        {"later line", "x\n```\n", 2, 5, T{{2, 2}, {2, 5}}},
        {"backtick on the next line", "```\n`", 0, 3, T{{0, 0}, {0, 3}}},
        {"four spaces", "    ```", 0, 7, std::nullopt},
        {"tab", "\t```", 0, 4, std::nullopt},
        {"four backticks", "````", 0, 4, std::nullopt},
        {"fourth backtick past the line end", "```\n", 0, 3, T{{0, 0}, {0, 3}}},
        {"backtick in the text", "``` a`b", 0, 7, std::nullopt},
        {"two backticks", "``", 0, 2, std::nullopt},
        {"line past the source", "```", 0, 4, std::nullopt},
        {"inverted line", "```", 2, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BufferMarkdownSource source(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()));
        EXPECT_EQ(Fence::exactTripleBacktickOpening(c.lineStart, c.lineEnd, source), c.opening);
    }
}

TEST(FencedCodeBlockSyntax, ExactTripleBacktickOpeningRefusesOverlongLines) {
    std::string text = "```";
    text.append(static_cast<std::size_t>(MarkdownLimits::standard().maximumLineBytes), 'a');
    BufferMarkdownSource source(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    EXPECT_FALSE(Fence::exactTripleBacktickOpening(0, text.size(), source));
    // The limit itself is still accepted: dropping the three surplus bytes leaves a line of
    // exactly maximumLineBytes.
    EXPECT_TRUE(Fence::exactTripleBacktickOpening(0, text.size() - 3, source));
}

TEST(IndentedCodeBlockSyntax, Content) {
    const struct {
        const char* label;
        const char* text;
        bool matches;
        // Four columns are removed, not four bytes: in "  \tcode " the tab fills columns 2 and 3,
        // so the content starts at offset 3 and keeps its trailing space. A fifth space is kept,
        // but a tab right after the four columns is skipped.
        ByteRange content;
    } cases[] = {
        {"four spaces", "    code", true, {4, 8}},
        {"tab", "\tcode", true, {1, 5}},
        {"five spaces keep one", "     code", true, {4, 9}},
        {"tab right after four columns is skipped", "    \tcode", true, {5, 9}},
        {"two spaces and a tab", "  \tcode ", true, {3, 8}},
        {"three spaces", "   code", false, {}},
        {"blank", "      ", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HookLine line(c.text);
        EXPECT_EQ(IndentedCodeBlockSyntax::matches(line.facts), c.matches);
        // The range is asked for only on lines that match, since the other cases define no
        // content.
        if (c.matches) {
            EXPECT_EQ(IndentedCodeBlockSyntax::contentRange(line.facts, line.window), c.content);
        }
    }
}

TEST(CodeBlockFeatures, Records) {
    const MarkdownFeature& mermaid = MermaidFeature::feature();
    EXPECT_EQ(mermaid.name, "Mermaid");
    // Mermaid claims no kinds and no hooks of its own; a fence is parsed as a fenced code block
    // whatever its info word.
    EXPECT_TRUE(mermaid.kinds.isEmpty());
    EXPECT_FALSE(mermaid.blockHooks || mermaid.inlineHooks);
    EXPECT_EQ(MermaidSyntax::infoWord, "mermaid");
    EXPECT_EQ(&FencedCodeBlockFeature::feature(), &FencedCodeBlockFeature::feature());
}

TEST(CodeBlockDocuments, Spans) {
    const struct {
        const char* label;
        const char* text;
        // Each content line gives its own text span without the newline, and an empty line gives
        // none. Indentation is kept even when the fence is indented: after " ```" the line "   x"
        // yields 5..9, from its first space on. Blank lines between indented code lines belong to
        // the block, but the one after the last does not, so that block ends at 10.
        Strings spans;
    } cases[] = {
        {"fence with info string", "```js\ncode\n```\n",
         {"fencedCodeBlock 0..15 d0", "fencedCodeBlock 0..3 d1 codeFenceMarker",
          "fencedCodeBlock 3..5 d1 codeInfoString", "text 6..10 d1", "fencedCodeBlock 11..14 d1 codeFenceMarker"}},
        {"empty line yields nothing, spaces a text", "~~~\n\n  \n~~~",
         {"fencedCodeBlock 0..11 d0", "fencedCodeBlock 0..3 d1 codeFenceMarker", "text 5..7 d1",
          "fencedCodeBlock 8..11 d1 codeFenceMarker"}},
        {"unclosed fence runs to the end", "```\na\n\n# b\n",
         {"fencedCodeBlock 0..11 d0", "fencedCodeBlock 0..3 d1 codeFenceMarker", "text 4..5 d1", "text 7..10 d1"}},
        {"shorter run is content", "````\n```\n````",
         {"fencedCodeBlock 0..13 d0", "fencedCodeBlock 0..4 d1 codeFenceMarker", "text 5..8 d1",
          "fencedCodeBlock 9..13 d1 codeFenceMarker"}},
        {"content keeps its indentation", " ```\n   x\n ```",
         {"fencedCodeBlock 0..14 d0", "fencedCodeBlock 1..4 d1 codeFenceMarker", "text 5..9 d1",
          "fencedCodeBlock 11..14 d1 codeFenceMarker"}},
        {"indented code with blank lines", "    a\n\n\tb\n\nc",
         {"indentedCodeBlock 0..10 d0", "text 4..5 d1", "text 8..9 d1", "paragraph 11..12 d0", "text 11..12 d1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(documentSpans(c.text), c.spans);
    }
}

TEST(CodeBlockDocuments, Structure) {
    const struct {
        const char* label;
        const char* text;
        // Code has no lazy continuation: 'y' without '>' ends both the quote and its open fence at
        // 10 and starts a paragraph. An indented line after paragraph text is no code either, but
        // extends the paragraph. Inside a quote the marker takes its space first, so ">   ```"
        // leaves an indentation of two and closes the fence.
        Strings structure;
    } cases[] = {
        {"fence interrupts a paragraph", "a\n```\nb\n```\n", {"paragraph 0..2 d0", "fencedCodeBlock 2..12 d0"}},
        {"indented line continues a paragraph", "a\n    b\n", {"paragraph 0..8 d0"}},
        {"fence inside a quote", "> ```\n> x\n> ```\n",
         {"blockQuote 0..16 d0", "fencedCodeBlock 2..16 d1"}},
        {"unclosed fence ends with its quote", "> ```\n> x\ny\n",
         {"blockQuote 0..10 d0", "fencedCodeBlock 2..10 d1", "paragraph 10..12 d0"}},
        {"indented closing fence inside a quote", ">```\n>   ```\n>x\n",
         {"blockQuote 0..16 d0", "fencedCodeBlock 1..13 d1", "paragraph 14..16 d1"}},
        {"indented code ends at an unindented line", "    a\nb\n", {"indentedCodeBlock 0..6 d0", "paragraph 6..8 d0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(documentStructure(c.text), c.structure);
    }
}

} // namespace
} // namespace velto
