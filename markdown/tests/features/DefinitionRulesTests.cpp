/*
 * Parses short Markdown documents and compares the resulting spans, written as strings such as
 * "paragraph 0..3 d0" (kind, byte range with an exclusive end, depth), with expected lists. Three
 * tests are tables handed to expectStructures, which parses each row on its own. The last test
 * calls the engine directly, because it has to choose where the input is cut and compare whole,
 * windowed and streamed parses of one text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/tests/features/ConstructsTestSupport.hpp"
#include "markdown/tests/parse/ParseTestSupport.hpp"

// Link reference definitions against the paragraph they are read from: a
// definition never runs across a line that would end that paragraph, the
// line after it still follows the paragraph's continuation rules, and each
// of its lines carries its own markup wherever a read of the source ends.
namespace velto {
namespace {

using testing::documentSpans;
using testing::documentStructure;
using Strings = std::vector<std::string>;

struct StructureCase {
    const char* label;
    const char* text;
    Strings structure;
};

// The label goes into the trace so that a failing row names itself, and EXPECT lets later rows
// still run. Whole lists are compared, so an extra or reordered span fails too.
void expectStructures(std::initializer_list<StructureCase> cases) {
    for (const StructureCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(documentStructure(c.text), c.structure);
    }
}

// The two title rows differ in where the title starts. On the destination's line, a title that
// cannot close undoes the whole definition; on the next line, the definition 0..8 stands and the
// title's line becomes a paragraph at 8..11. The "link 0..3" rows show that "[a]" yields a link
// span even where no definition was read.
TEST(DefinitionRules, NoPartRunsAcrossALineThatStartsABlock) {
    expectStructures({
        {"label across a quote line", "[a\n> b\n]: /url\n",
         {"paragraph 0..3 d0", "blockQuote 3..15 d0", "paragraph 5..15 d1"}},
        {"label across a heading", "[a\n# b\n]: /url\n", {"paragraph 0..3 d0", "heading1 3..7 d0", "paragraph 7..15 d0"}},
        {"label across a list item", "[a\n- b\n]: /url\n",
         {"paragraph 0..3 d0", "unorderedList 3..15 d0", "listItem 3..15 d1", "paragraph 5..15 d2"}},
        {"label across a setext underline", "[a\n===\n]: /u\n", {"heading1 0..7 d0", "paragraph 7..13 d0"}},
        {"destination line that is a thematic break", "[a]:\n***\n",
         {"paragraph 0..5 d0", "link 0..3 d1", "thematicBreak 5..9 d0"}},
        {"same-line title across a heading: no definition", "[a]: /u \"t\n# x\"\n",
         {"paragraph 0..11 d0", "link 0..3 d1", "heading1 11..16 d0"}},
        {"next-line title across a heading: a definition without it", "[a]: /u\n\"t\n# x\"\n",
         {"linkDefinition 0..8 d0", "paragraph 8..11 d0", "heading1 11..16 d0"}},
        {"label over plain lines stays one definition", "[a\nb\n]: /u\n", {"linkDefinition 0..11 d0"}},
    });
}

// "2. second" cannot interrupt a paragraph, so it becomes one at 8..18, yet after a blank line the
// same text opens a list at 9. "===" and "---" have no paragraph text left to underline and stay
// text, while "- - -" cannot be an underline and is read as a thematic break.
TEST(DefinitionRules, TheLineAfterADefinitionContinuesItsParagraph) {
    expectStructures({
        {"ordered item not starting at 1", "[r]: /u\n2. second\n", {"linkDefinition 0..8 d0", "paragraph 8..18 d0"}},
        {"empty bullet item", "[x]: /url\n*\n", {"linkDefinition 0..10 d0", "paragraph 10..12 d0"}},
        {"indented line", "[a]: /u\n    code\n", {"linkDefinition 0..8 d0", "paragraph 8..17 d0"}},
        {"lone equals signs", "[a]: /u\n===\n", {"linkDefinition 0..8 d0", "paragraph 8..12 d0"}},
        {"dashes that could underline are text", "[a]: /u\n---\n", {"linkDefinition 0..8 d0", "paragraph 8..12 d0"}},
        {"spaced dashes are a thematic break", "[a]: /u\n- - -\n", {"linkDefinition 0..8 d0", "thematicBreak 8..14 d0"}},
        {"lazy line inside the quote", "> [r]: /u\nfoo\n",
         {"blockQuote 0..14 d0", "linkDefinition 2..10 d1", "paragraph 10..14 d1"}},
        {"another definition", "[a]: /u\n[b]: /v\n", {"linkDefinition 0..8 d0", "linkDefinition 8..16 d0"}},
        {"an ordered item from 1 interrupts", "[r]: /u\n1. one\n",
         {"linkDefinition 0..8 d0", "orderedList 8..15 d0", "listItem 8..15 d1", "paragraph 11..15 d2"}},
        {"a heading interrupts", "[a]: /u\n# h\n", {"linkDefinition 0..8 d0", "heading1 8..12 d0"}},
        {"a blank line ends the rules", "[r]: /u\n\n2. second\n",
         {"linkDefinition 0..8 d0", "orderedList 9..19 d0", "listItem 9..19 d1", "paragraph 12..19 d2"}},
    });
}

// Before a space the backslash escapes nothing, so the destination ends there, "b" is no title,
// and only "[a]" at 0..3 is left as a link. An escaped parenthesis opens no pair, so the one at
// byte 7 closes the link 0..8.
TEST(DefinitionRules, BackslashEscapesOnlyPunctuationInDestinations) {
    expectStructures({
        {"inline link with a backslash before a space", "[a](\\ b)\n", {"paragraph 0..9 d0", "link 0..3 d1"}},
        {"definition with a backslash before a space", "[a]: \\ b\n", {"paragraph 0..9 d0", "link 0..3 d1"}},
        {"escaped parenthesis", "[a](\\(b)\n", {"paragraph 0..9 d0", "link 0..8 d1"}},
        {"backslash before a letter is part of the destination", "[a](\\b)\n", {"paragraph 0..8 d0", "link 0..7 d1"}},
    });
}

// The line feed inside a split label or title belongs to neither piece: "lab" is 1..4, byte 4 is
// the line feed, "el" is 5..7. Title pieces keep their quotes.
TEST(DefinitionRules, EachLineCarriesItsOwnMarkup) {
    EXPECT_EQ(documentSpans("[lab\nel]:\n/url\n'ti\ntle'\nafter\n"),
              (Strings{"linkDefinition 0..24 d0", "linkDefinition 0..1 d1 linkMarker",
                       "linkDefinition 1..4 d1 referenceLabel", "linkDefinition 5..7 d1 referenceLabel",
                       "linkDefinition 7..8 d1 linkMarker", "linkDefinition 8..9 d1 linkMarker",
                       "linkDefinition 10..14 d1 linkDestination", "linkDefinition 15..18 d1 linkTitle",
                       "linkDefinition 19..23 d1 linkTitle", "paragraph 24..30 d0", "text 24..29 d1"}));
}

// A definition whose lines cross the end of a 64 KiB read of the source, and
// the same read through a source that hands out 4 KiB windows, give one
// whole definition.
TEST(DefinitionRules, ChunkEndsDoNotChangeADefinition) {
    const std::string definition = "[lab\nel]:\n/url\n'title'\n";
    const ContainerEngine& engine = testing::constructEngine();
    // With 1 the chunk ends right after '[', with 5 after the label's first line, with 9 after the
    // colon, with 16 after the opening quote and with 22 after the closing one. With 40 the
    // 23-byte definition fits before the chunk end, as a control.
    for (uint64_t before : {uint64_t{1}, uint64_t{5}, uint64_t{9}, uint64_t{16}, uint64_t{22}, uint64_t{40}}) {
        SCOPED_TRACE("definition starts " + std::to_string(before) + " bytes before the chunk end");
        std::string text;
        while (text.size() + 64 < ContainerEngine::windowChunkBytes - before) {
            text += std::string(63, 'x') + "\n";
        }
        // Brings the text to exactly windowChunkBytes - before bytes, with a blank line last so
        // that the definition does not continue the filler paragraph. The unsigned count needs at
        // least 2 bytes left over: before = 1 leaves 63 and so 61 'y', but a value such as 63
        // would leave 1 and wrap around.
        text += std::string(ContainerEngine::windowChunkBytes - before - text.size() - 2, 'y') + "\n\n";
        text += definition + "after\n";
        BufferMarkdownSource buffer(testing::bytesOf(text));
        testing::ArenaSource arena(text, 4096);
        const ParsedWindow whole = engine.parse(buffer, {0, text.size()}, ParseContext::documentStart());
        Strings markup;
        for (const SyntaxSpan& span : whole.spans) {
            if (span.kind == MarkdownKind::linkDefinition) {
                markup.push_back(testing::spanText(span));
            }
        }
        EXPECT_EQ(markup.size(), 8u); // the block, '[', the label's two lines, ']', ':', destination, title
        EXPECT_EQ(engine.parse(arena, {0, text.size()}, ParseContext::documentStart()).spans, whole.spans);
        std::vector<SyntaxSpan> streamed;
        engine.stream(buffer, 0, ParserState::documentStart(), nullptr, [&](const ParsedWindow& window) {
            streamed.insert(streamed.end(), window.spans.begin(), window.spans.end());
            return true;
        });
        // Streaming may cut the document into several windows, so the markup spans are looked up
        // one by one instead of comparing the lists. The block's own span has no role and is not
        // looked for.
        for (const SyntaxSpan& span : whole.spans) {
            if (span.role && span.kind == MarkdownKind::linkDefinition) {
                EXPECT_NE(std::find(streamed.begin(), streamed.end(), span), streamed.end()) << testing::spanText(span);
            }
        }
    }
}

} // namespace
} // namespace velto
