#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/features/LinkSyntax.hpp"
#include "markdown/indexes/ReferenceDefinitionIndex.hpp"
#include "markdown/indexes/ReferenceDefinitionScanner.hpp"
#include "markdown/tests/indexes/IndexTestSupport.hpp"

// Reference labels that cross line ends, inside containers too: the label is
// found across the paragraph's lines and normalized from its content bytes
// alone, so the index, and any reader of the spans, resolve it alike.
namespace velto {
namespace {

struct Reference {
    std::string label;       // normalized; empty when the document has no reference
    std::string destination; // of the definition the label resolves to, or "-"
    std::size_t links = 0;   // link constructs in the document
};

Reference firstReference(const std::string& text) {
    const auto source = testing::sourceOf(text);
    const ParsedWindow window =
        testing::indexEngine().parse(*source, ByteRange{0, text.size()}, ParseContext::documentStart());
    Reference reference;
    for (const SyntaxSpan& span : window.spans) {
        if (span.kind == MarkdownKind::link && !span.role) {
            ++reference.links;
        }
        if (reference.label.empty() && span.kind == MarkdownKind::link &&
            span.role == MarkdownTokenRole::referenceLabel) {
            reference.label = LinkSyntax::normalizedLabel(*source, span.range, window.spans).value_or("?");
        }
    }
    ReferenceDefinitionIndex index;
    ReferenceDefinitionScanner().discover({}, *source, testing::indexEngine(), index, nullptr, [] { return true; });
    const auto answer = index.lookup(reference.label);
    const auto* definition = std::get_if<ReferenceDefinitionIndex::Definition>(&answer);
    reference.destination =
        definition ? text.substr(definition->destination.lowerBound, definition->destination.count()) : "-";
    return reference;
}

TEST(ReferenceLabels, AcrossLineEndsAndContainerPrefixes) {
    const struct {
        const char* label;
        std::string text;
        std::string normalized;
        std::string destination;
        std::size_t links;
    } cases[] = {
        {"full reference whose label crosses a line end", "[a][b\nc]\n\n[a]: /v\n[b c]: /u\n", "b c", "/u", 1},
        {"the same in a quote", "> [a][b\n> c]\n\n[b c]: /u\n", "b c", "/u", 1},
        {"collapsed reference over quote lines", "> [a\n> b][]\n\n[a b]: /u\n", "a b", "/u", 1},
        {"shortcut reference in a callout", "> [!NOTE]\n> see [a\n> b]\n\n[a b]: /u\n", "a b", "/u", 1},
        {"collapsed reference in a list item inside a quote", "> - [a\n>   b][]\n\n[a b]: /u\n", "a b", "/u", 1},
        {"definition inside a quote", "> [a b]: /u\n\n[A\nB]\n", "a b", "/u", 1},
        {"label of 999 bytes over two lines", "[a][" + std::string(500, 'x') + "\n" + std::string(498, 'y') + "]\n",
         "x" + std::string(499, 'x') + " " + std::string(498, 'y'), "-", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Reference reference = firstReference(c.text);
        EXPECT_EQ(reference.label, c.normalized);
        EXPECT_EQ(reference.destination, c.destination);
        EXPECT_EQ(reference.links, c.links);
    }
    // One byte more: the second label is no label; "[a]" stays a shortcut.
    const Reference over = firstReference("[a][" + std::string(500, 'x') + "\n" + std::string(499, 'y') + "]\n");
    EXPECT_EQ(over.label, "a");
}

// The text of a range read as it stands without the container prefixes of
// its lines: what an unresolved reference shows.
TEST(ReferenceLabels, TextWithoutContainerPrefixes) {
    const struct {
        std::string text;
        ByteRange range;
        std::string shown;
    } cases[] = {
        {"> [a\n> b][]\n", {2, 11}, "[a\nb][]"},
        {"> - [a\n>   b][]\n", {4, 15}, "[a\nb][]"},
        {"- > [a\n  > b][]\n", {4, 15}, "[a\nb][]"},
        {"[a\nb][]\n", {0, 7}, "[a\nb][]"},
        {"> x\n", {0, 3}, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto source = testing::sourceOf(c.text);
        const ParsedWindow window =
            testing::indexEngine().parse(*source, ByteRange{0, c.text.size()}, ParseContext::documentStart());
        EXPECT_EQ(LinkSyntax::textWithoutContainerPrefixes(*source, c.range, window.spans), c.shown);
    }
}

} // namespace
} // namespace velto
