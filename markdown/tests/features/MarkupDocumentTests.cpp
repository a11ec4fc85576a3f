/*
 * Parses short documents with all registered features and checks which blocks come out: comments,
 * display math, HTML blocks and the paragraphs around them. Each table row goes through
 * blockSpans, which parses the text, drops text and line break spans and writes the rest as
 * readable strings in the order the parse gives them. The strings are compared as whole lists, so
 * a missing, extra or reordered span fails the row.
 */
#include <gtest/gtest.h>


#include "markdown/tests/features/MarkupTestSupport.hpp"

namespace velto {
namespace {

using markup_testing::show;
using Spans = std::vector<std::string>;

// The block-level spans of a document: no inline content and no text runs.
Spans blockSpans(std::string_view text) {
    const ParsedWindow window = markup_testing::parseDocument(text);
    Spans result;
    for (const SyntaxSpan& span : window.spans) {
        const MarkdownKindCategory category = span.kind.category();
        if (category == MarkdownKindCategory::text || category == MarkdownKindCategory::lineBreak) {
            continue;
        }
        // The span of the whole HTML block has no role and passes. For a div around Hello, the
        // block at depth 0 and the paragraph at depth 1 remain, while spans for the tags
        // themselves go. Markers of comments and math also carry roles but are kept.
        if (category == MarkdownKindCategory::htmlBlock && span.role) {
            continue; // the HTML flow recogniser's markup (its paragraphs stay)
        }
        result.push_back(show(span, text));
    }
    return result;
}

TEST(MarkupDocuments, BlockStructure) {
    struct Case {
        const char* label;
        std::string text;
        Spans spans;
    };
    // In the expected strings a slash stands for a line feed as well as for itself, and the number
    // is the depth. The outer span of a comment, math or HTML block takes in the line feed that
    // ends its last line, so the one-line comment ends in a slash in the first row but not where
    // it closes the text.
    const Case cases[] = {
        {"one-line comment block", "<!-- note -->\ntext",
         {"htmlComment '<!-- note -->/' 0", "htmlComment '<!-- note -->' 1 htmlCommentMarker", "paragraph 'text' 0"}},
        {"comment over lines, blank line inside", "<!-- a\n\nb --> c\nd",
         {"htmlComment '<!-- a//b --> c/' 0", "htmlComment '<!-- a' 1 htmlCommentMarker",
          "htmlComment 'b --> c' 1 htmlCommentMarker", "paragraph 'd' 0"}},
        {"comment interrupts a paragraph", "a\n<!-- x -->",
         {"paragraph 'a/' 0", "htmlComment '<!-- x -->' 0", "htmlComment '<!-- x -->' 1 htmlCommentMarker"}},
        {"display math", "$$\nx^2\n$$\nafter",
         {"mathBlock '$$/x^2/$$/' 0", "mathBlock '$$' 1 mathDelimiter", "mathBlock '$$' 1 mathDelimiter",
          "paragraph 'after' 0"}},
        {"bracket display ignores a dollar line", "\\[\n$$\n\\]",
         {"mathBlock '\\[/$$/\\]' 0", "mathBlock '\\[' 1 mathDelimiter", "mathBlock '\\]' 1 mathDelimiter"}},
        {"one-line display interrupts", "a\n$$x$$\nb",
         {"paragraph 'a/' 0", "mathBlock '$$x$$/' 0", "mathBlock '$$' 1 mathDelimiter",
          "mathBlock '$$' 1 mathDelimiter", "paragraph 'b' 0"}},
        {"unclosed display runs to the end", "$$\na\n\nb", {"mathBlock '$$/a//b' 0", "mathBlock '$$' 1 mathDelimiter"}},
        {"block tag ends before a blank line", "<div>\nHello\n</div>\n\nafter",
         {"htmlBlock '<div>/Hello/</div>/' 0", "paragraph 'Hello' 1", "paragraph 'after' 0"}},
        {"block tag interrupts a paragraph", "a\n<div>\nb",
         {"paragraph 'a/' 0", "htmlBlock '<div>/b' 0", "paragraph 'b' 1"}},
        {"complete tag does not interrupt", "a\n<a href=x>\nb", {"paragraph 'a/<a href=x>/b' 0"}},
        {"complete tag starts a block", "<a href=x>\nb\n\nc", {"htmlBlock '<a href=x>/b/' 0", "paragraph 'c' 0"}},
        {"raw text runs over blank lines", "<pre>\n\nx\n</pre>\ny",
         {"htmlBlock '<pre>//x/</pre>/' 0", "paragraph 'y' 0"}},
        {"declaration is one line", "<!DOCTYPE html>\ntext", {"htmlBlock '<!DOCTYPE html>/' 0", "paragraph '<!DOCTYPE html>' 1", "paragraph 'text' 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(blockSpans(c.text), c.spans);
    }
}

} // namespace
} // namespace velto
