/*
 * Parses whole Markdown texts and compares the result with expected strings, to pin how links,
 * images, references and link definitions come out of a full parse. The tables go through
 * documentSpans, whose lists hold markers, labels and text too, or through documentStructure,
 * whose lists hold just the enclosing constructs. An entry reads as kind, half-open byte range,
 * depth after the "d" and, for a part of a construct, its role. The last two tests leave the
 * tables: one counts the links of a large input, the other checks the order of the registry and
 * parses with an engine passed explicitly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "markdown/features/LinkFeature.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/tests/features/ConstructsTestSupport.hpp"

namespace velto {
namespace {

using testing::documentSpans;
using testing::documentStructure;
using Strings = std::vector<std::string>;

// Ranges can be checked by counting bytes, with "\n" as one. In the image row '<' is byte 5 and
// '>' byte 9: neither gets a span, so the destination is 6..9, while the title 11..14 keeps its
// quotes. A collapsed or shortcut reference uses its text as its label, so bytes 1..2 appear
// twice, first as text and then as referenceLabel; a full reference has the label in the second
// brackets.
TEST(LinkDocuments, InlineLinksAndImages) {
    const struct {
        const char* label;
        const char* text;
        // A parent stands before its children. Whole vectors are compared, so an extra, missing or
        // reordered span fails the row.
        Strings spans;
    } cases[] = {
        {"inline link", "[a](b)",
         {"paragraph 0..6 d0", "link 0..6 d1", "link 0..1 d2 linkMarker", "text 1..2 d2", "link 2..3 d2 linkMarker",
          "link 3..4 d2 linkMarker", "link 4..5 d2 linkDestination", "link 5..6 d2 linkMarker"}},
        {"image with angle destination and title", "![x](<u v> 't')",
         {"paragraph 0..15 d0", "image 0..15 d1", "image 0..2 d2 linkMarker", "text 2..3 d2",
          "image 3..4 d2 linkMarker", "image 4..5 d2 linkMarker", "image 6..9 d2 linkDestination",
          "image 11..14 d2 linkTitle", "image 14..15 d2 linkMarker"}},
        {"empty suffix", "[a]()",
         {"paragraph 0..5 d0", "link 0..5 d1", "link 0..1 d2 linkMarker", "text 1..2 d2", "link 2..3 d2 linkMarker",
          "link 3..4 d2 linkMarker", "link 4..5 d2 linkMarker"}},
        {"suffix over a line ending", "[a](b\n'c')",
         {"paragraph 0..10 d0", "link 0..10 d1", "link 0..1 d2 linkMarker", "text 1..2 d2",
          "link 2..3 d2 linkMarker", "link 3..4 d2 linkMarker", "link 4..5 d2 linkDestination",
          "link 6..9 d2 linkTitle", "link 9..10 d2 linkMarker"}},
        {"full reference", "[a][B c]",
         {"paragraph 0..8 d0", "link 0..8 d1", "link 0..1 d2 linkMarker", "text 1..2 d2", "link 2..3 d2 linkMarker",
          "link 3..4 d2 linkMarker", "link 4..7 d2 referenceLabel", "link 7..8 d2 linkMarker"}},
        {"collapsed reference", "[a][]",
         {"paragraph 0..5 d0", "link 0..5 d1", "link 0..1 d2 linkMarker", "text 1..2 d2",
          "link 1..2 d2 referenceLabel", "link 2..3 d2 linkMarker", "link 3..4 d2 linkMarker", "link 4..5 d2 linkMarker"}},
        {"shortcut reference", "x [a] y",
         {"paragraph 0..7 d0", "text 0..2 d1", "link 2..5 d1", "link 2..3 d2 linkMarker",
          "text 3..4 d2", "link 3..4 d2 referenceLabel", "link 4..5 d2 linkMarker", "text 5..7 d1"}},
        {"blank brackets stay text", "[ ]", {"paragraph 0..3 d0", "text 0..3 d1"}},
        {"a blank second label leaves a shortcut", "[a][ ]",
         {"paragraph 0..6 d0", "link 0..3 d1", "link 0..1 d2 linkMarker", "text 1..2 d2",
          "link 1..2 d2 referenceLabel", "link 2..3 d2 linkMarker", "text 3..6 d1"}},
        {"a tab is no second label", "[][\t]()",
         {"paragraph 0..7 d0", "text 0..2 d1", "link 2..7 d1", "link 2..3 d2 linkMarker", "text 3..4 d2",
          "link 4..5 d2 linkMarker", "link 5..6 d2 linkMarker", "link 6..7 d2 linkMarker"}},
        {"unclosed suffix falls back to a shortcut", "[a](b",
         {"paragraph 0..5 d0", "link 0..3 d1", "link 0..1 d2 linkMarker", "text 1..2 d2",
          "link 1..2 d2 referenceLabel", "link 2..3 d2 linkMarker", "text 3..5 d1"}},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message. EXPECT_EQ does not end the loop, so one run reports
        // all failing rows.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(documentSpans(c.text), c.spans);
    }
}

// A link may hold an image and an image may hold a link, but with a link inside link text the
// inner one wins and the outer brackets stay text. A failed suffix does not spoil the brackets
// before it: "[a](b c)" still gives the shortcut 0..3. In the quote row the link 2..15 runs across
// the second line's "> " at 9..11, since a span is one unbroken range.
TEST(LinkDocuments, NestingAndEmphasis) {
    const struct {
        const char* label;
        const char* text;
        Strings structure;
    } cases[] = {
        {"no link around a link", "[[a](b)](c)", {"paragraph 0..11 d0", "link 1..7 d1"}},
        {"link inside an image", "![[a](b)](c)", {"paragraph 0..12 d0", "image 0..12 d1", "link 2..8 d2"}},
        {"image inside a link", "[![a](b)](c)", {"paragraph 0..12 d0", "link 0..12 d1", "image 1..8 d2"}},
        {"emphasis inside link text", "[*a*](b)", {"paragraph 0..8 d0", "link 0..8 d1", "emphasis 1..4 d2"}},
        {"emphasis does not pair across the link", "*[a*](b)", {"paragraph 0..8 d0", "link 1..8 d1"}},
        {"space in a plain destination", "[a](b c)", {"paragraph 0..8 d0", "link 0..3 d1"}},
        {"balanced parentheses in a destination", "[a](b(c)d)", {"paragraph 0..10 d0", "link 0..10 d1"}},
        {"destination on the next line", "[a](\n  /u)\nx", {"paragraph 0..12 d0", "link 0..10 d1"}},
        {"suffix over a quote's next line", "> [a](/u\n> 't') x", {"blockQuote 0..17 d0", "paragraph 2..17 d1",
                                                                   "link 2..15 d2"}},
        {"code span wins over the bracket", "[a`]`](b)", {"paragraph 0..9 d0", "link 0..9 d1", "inlineCode 2..5 d2"}},
        // A bare address beside a bracket that never closes is a link; inside
        // link text it is text, and a closing bracket is never taken into it.
        {"bare address after an unclosed bracket", "[see www.a.b", {"paragraph 0..12 d0", "link 5..12 d1"}},
        {"bare address inside link text", "[see www.a.b](c)", {"paragraph 0..16 d0", "link 0..16 d1"}},
        {"bare address inside a reference", "[see www.a.b/]", {"paragraph 0..14 d0", "link 0..14 d1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(documentStructure(c.text), c.structure);
    }
}

TEST(LinkDocuments, Definitions) {
    const struct {
        const char* label;
        const char* text;
        Strings spans;
    } cases[] = {
        {"definition with a title", "[foo]: /u \"t\"\n",
         {"linkDefinition 0..14 d0", "linkDefinition 0..1 d1 linkMarker", "linkDefinition 1..4 d1 referenceLabel",
          "linkDefinition 4..5 d1 linkMarker", "linkDefinition 5..6 d1 linkMarker",
          "linkDefinition 7..9 d1 linkDestination", "linkDefinition 10..13 d1 linkTitle"}},
        {"title on the next line", "[a]: /u\n't'\nx",
         {"linkDefinition 0..12 d0", "linkDefinition 0..1 d1 linkMarker", "linkDefinition 1..2 d1 referenceLabel",
          "linkDefinition 2..3 d1 linkMarker", "linkDefinition 3..4 d1 linkMarker",
          "linkDefinition 5..7 d1 linkDestination", "linkDefinition 8..11 d1 linkTitle", "paragraph 12..13 d0",
          "text 12..13 d1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(documentSpans(c.text), c.spans);
    }
}

// Text after a title has two effects. On the definition's own line it undoes the definition, and
// "[a]" is left as a shortcut in a paragraph. On the next line it costs just the title: the
// definition ends at 12 and that line becomes the paragraph 12..18.
TEST(LinkDocuments, DefinitionBlocks) {
    const struct {
        const char* label;
        const char* text;
        // A definition's range starts at its line's first byte within the container, not at the
        // bracket: the one indented by four spaces is 8..20 although '[' stands at 12.
        Strings structure;
    } cases[] = {
        {"destination on the next line", "[foo]:\n/url\n", {"linkDefinition 0..12 d0"}},
        {"next-line title followed by text", "[foo]: /url\n\"t\" x\n",
         {"linkDefinition 0..12 d0", "paragraph 12..18 d0"}},
        {"no definition inside a paragraph", "p\n[foo]: /u\n", {"paragraph 0..12 d0", "link 2..7 d1"}},
        {"definition in a quote", "> [a]: /b\n", {"blockQuote 0..10 d0", "linkDefinition 2..10 d1"}},
        {"label over a line ending inside a quote: a reference link", "> [a\n> b]: /u\n",
         {"blockQuote 0..14 d0", "paragraph 2..14 d1", "link 2..9 d2"}},
        {"two definitions", "[a]: /a\n[b]: /b\n", {"linkDefinition 0..8 d0", "linkDefinition 8..16 d0"}},
        {"second definition indented as continuation text", "[a]: /a\n    [b]: /b\n",
         {"linkDefinition 0..8 d0", "linkDefinition 8..20 d0"}},
        {"label over a line ending at top level", "[a\nb]: /u\nc\n", {"linkDefinition 0..10 d0", "paragraph 10..12 d0"}},
        {"text after the title", "[a]: /b \"t\" x\n", {"paragraph 0..14 d0", "link 0..3 d1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(documentStructure(c.text), c.structure);
    }
}

// Inline parsing also runs outside paragraphs: the cell and the callout title hold their links
// directly, with no paragraph between, while the list item has one. The table's range 0..13 covers
// the delimiter row, which has no entry of its own.
TEST(LinkDocuments, LinksInCellsAndTitles) {
    const struct {
        const char* label;
        const char* text;
        Strings structure;
    } cases[] = {
        {"link in a table cell", "a|[b](c)\n-|-\n",
         {"table 0..13 d0", "tableHeader 0..8 d1", "tableCell 0..1 d2", "tableCell 2..8 d2", "link 2..8 d3"}},
        {"link in a callout title", "> [!NOTE] See [x](y)\n",
         {"callout.note 0..21 d0", "link 14..20 d1"}},
        {"link in a list item", "- [x](y)\n",
         {"unorderedList 0..9 d0", "listItem 0..9 d1", "paragraph 2..9 d2", "link 2..8 d3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(documentStructure(c.text), c.structure);
    }
}

// A paragraph of "[a](b" repeated: every bracket forms a shortcut reference,
// every suffix fails, and the whole parse stays linear (the destination
// walks share one scan).
TEST(LinkDocuments, RepeatedUnclosedSuffixes) {
    std::string text;
    // Whole units of five bytes are appended, so the loop stops at exactly 50000 bytes, which is
    // 10000 brackets.
    while (text.size() < 50000) {
        text += "[a](b";
    }
    const ParsedWindow window = testing::parseDocument(text);
    // The markers and labels of a link carry the link kind as well; leaving out spans with a role
    // counts each link once.
    const auto links = std::count_if(window.spans.begin(), window.spans.end(), [](const SyntaxSpan& span) {
        return span.kind == MarkdownKind::link && !span.role;
    });
    // One link for each unit. A suffix wrongly accepted would swallow the units after it and lower
    // the count.
    EXPECT_EQ(static_cast<std::size_t>(links), text.size() / 5);
}

TEST(LinkDocuments, RegisteredConstructs) {
    // The constructs of these tests stand in the registry in this relative order.
    const std::vector<std::string> order{"FencedCodeBlock", "Callout", "BlockQuote", "List", "IndentedCodeBlock",
                                         "Table", "Link", "Mermaid"};
    std::vector<std::string> registered;
    for (const MarkdownFeature& feature : FeatureRegistry::registeredFeatures()) {
        // Features outside the list are passed over, so adding one does not disturb the test; a
        // listed one that is absent, registered twice or moved past another listed one does.
        if (std::find(order.begin(), order.end(), feature.name) != order.end()) {
            registered.push_back(feature.name);
        }
    }
    EXPECT_EQ(registered, order);
    const ContainerEngine& engine = testing::registeredConstructEngine();
    EXPECT_TRUE(engine.inlineEngine().config().links);
    // The first line is 9 bytes and the quote marker of the second takes 9..11, so the list starts
    // at 11 and its paragraph at 13, behind "- ".
    EXPECT_EQ(testing::documentStructure("> [!TIP]\n> - [a](b)\n", engine),
              (Strings{"callout.tip 0..20 d0", "unorderedList 11..20 d1", "listItem 11..20 d2", "paragraph 13..20 d3",
                       "link 13..19 d4"}));
}

} // namespace
} // namespace velto
