/*
 * Parses whole documents and checks the complete span list, inline content included, for
 * references, shortcodes, formulas, comments, tags, autolinks and HTML blocks. Most tests fill a
 * table of cases and hand it to check, which parses each text and compares the spans as strings.
 * Depth shows the nesting: the paragraph is at 0, its inline content at 1, and the markers and
 * content of a construct at 2 or deeper. The last test works on the spans directly, because its
 * lines are too long to write out as strings.
 */
#include <gtest/gtest.h>

#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/tests/features/MarkupTestSupport.hpp"

namespace velto {
namespace {

using markup_testing::show;
using Spans = std::vector<std::string>;

// The same text goes to the parser and to show, because span ranges are byte offsets into it.
Spans parsed(std::string_view text) { return show(markup_testing::parseDocument(text).spans, text); }

struct Case {
    const char* label;
    std::string text;
    Spans spans;
};

// A mismatch does not stop the loop, so one run reports each failing row under its label.
void check(std::span<const Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(parsed(c.text), c.spans);
    }
}

TEST(MarkupInlineDocuments, ReferencesEmojiAndEscapes) {
    // A construct that fails leaves its bytes in the surrounding text instead of a span of its
    // own, as with the capitalised shortcode. In the row of two shortcodes each colon belongs to
    // one of them: bytes 0 to 4 are the first and 4 to 8 the second. The tilde after lineBreak
    // marks a soft break.
    const Case cases[] = {
        {"reference among text", "AT&T &amp; x",
         {"paragraph 'AT&T &amp; x' 0", "text 'AT&T ' 1", "text '&amp;' 1 characterReference", "text ' x' 1"}},
        {"numeric reference", "&#X41;", {"paragraph '&#X41;' 0", "text '&#X41;' 1 characterReference"}},
        {"shortcodes", ":smile: :Smile:",
         {"paragraph ':smile: :Smile:' 0", "text ':smile:' 1 emojiShortcode", "text ' :Smile:' 1"}},
        {"two shortcodes in a row", ":+1::-1:",
         {"paragraph ':+1::-1:' 0", "text ':+1:' 1 emojiShortcode", "text ':-1:' 1 emojiShortcode"}},
        {"escaped ampersand", "\\&amp;", {"paragraph '\\&amp;' 0", "text '\\' 1 escapeMarker", "text '&amp;' 1"}},
        {"reference does not reach the next line", "a &amp\n; b",
         {"paragraph 'a &amp/; b' 0", "text 'a &amp' 1", "lineBreak~ '/' 1", "text '; b' 1"}},
    };
    check(cases);
}

TEST(MarkupInlineDocuments, InlineMath) {
    // In the first row the formula closes at the second dollar, and the prices after it stay one
    // text span because no later dollar can close the one before the 5. Formula content is a
    // single text span at depth 2, so asterisks inside it make no emphasis.
    const Case cases[] = {
        {"dollar formula and prices", "$x$ and $5 and $10",
         {"paragraph '$x$ and $5 and $10' 0", "mathInline '$x$' 1", "mathInline '$' 2 mathDelimiter", "text 'x' 2",
          "mathInline '$' 2 mathDelimiter", "text ' and $5 and $10' 1"}},
        {"parenthesis formula", "a \\(b\\) c",
         {"paragraph 'a \\(b\\) c' 0", "text 'a ' 1", "mathInline '\\(b\\)' 1", "mathInline '\\(' 2 mathDelimiter",
          "text 'b' 2", "mathInline '\\)' 2 mathDelimiter", "text ' c' 1"}},
        {"formula text is not parsed inline", "$*a*$",
         {"paragraph '$*a*$' 0", "mathInline '$*a*$' 1", "mathInline '$' 2 mathDelimiter", "text '*a*' 2",
          "mathInline '$' 2 mathDelimiter"}},
        {"no formula across lines", "$a\nb$", {"paragraph '$a/b$' 0", "text '$a' 1", "lineBreak~ '/' 1", "text 'b$' 1"}},
    };
    check(cases);
}

TEST(MarkupInlineDocuments, CommentsAndSafeTags) {
    // A comment's marker covers the same bytes as the comment itself, one level deeper, and unlike
    // a formula it may run over a line feed. Tags pair first by name: an opener without its own
    // closer becomes text inside the pair around it. Asterisks pair only within the same tag
    // content, so one outside and one inside the superscript both remain text.
    const Case cases[] = {
        {"inline comment", "a <!-- b --> c",
         {"paragraph 'a <!-- b --> c' 0", "text 'a ' 1", "htmlComment '<!-- b -->' 1",
          "htmlComment '<!-- b -->' 2 htmlCommentMarker", "text ' c' 1"}},
        {"comment closed on the next line", "a <!-- b\n--> c",
         {"paragraph 'a <!-- b/--> c' 0", "text 'a ' 1", "htmlComment '<!-- b/-->' 1",
          "htmlComment '<!-- b/-->' 2 htmlCommentMarker", "text ' c' 1"}},
        {"comment never closed stays text", "a <!-- b\nc",
         {"paragraph 'a <!-- b/c' 0", "text 'a <!-- b' 1", "lineBreak~ '/' 1", "text 'c' 1"}},
        {"subscript", "H<sub>2</sub>O",
         {"paragraph 'H<sub>2</sub>O' 0", "text 'H' 1", "subscripted '<sub>2</sub>' 1",
          "subscripted '<sub>' 2 safeTagMarker", "text '2' 2", "subscripted '</sub>' 2 safeTagMarker", "text 'O' 1"}},
        {"mismatched tags stay text", "<sup>a</sub>", {"paragraph '<sup>a</sub>' 0", "text '<sup>a</sub>' 1"}},
        {"tags are lowercase and bare", "<SUB>x</SUB> <sub >x</sub>",
         {"paragraph '<SUB>x</SUB> <sub >x</sub>' 0", "text '<SUB>x</SUB> <sub >x</sub>' 1"}},
        {"emphasis inside underline", "<ins>*a*</ins>",
         {"paragraph '<ins>*a*</ins>' 0", "underline '<ins>*a*</ins>' 1", "underline '<ins>' 2 safeTagMarker",
          "emphasis '*a*' 2", "emphasis '*' 3 emphasisDelimiter", "text 'a' 3", "emphasis '*' 3 emphasisDelimiter",
          "underline '</ins>' 2 safeTagMarker"}},
        {"inner unclosed tag stays text", "<sub><sup>x</sub>",
         {"paragraph '<sub><sup>x</sub>' 0", "subscripted '<sub><sup>x</sub>' 1", "subscripted '<sub>' 2 safeTagMarker",
          "text '<sup>x' 2", "subscripted '</sub>' 2 safeTagMarker"}},
        {"emphasis cannot pair across a tag", "*a<sup>b*</sup>",
         {"paragraph '*a<sup>b*</sup>' 0", "text '*a' 1", "superscript '<sup>b*</sup>' 1",
          "superscript '<sup>' 2 safeTagMarker", "text 'b*' 2", "superscript '</sup>' 2 safeTagMarker"}},
    };
    check(cases);
}

TEST(MarkupInlineDocuments, Autolinks) {
    // The rows below expect link spans, which an engine without links cannot give, so the test is
    // skipped rather than failed.
    if (!markup_testing::registeredEngine().inlineEngine().config().links) {
        GTEST_SKIP() << "links are not registered";
    }
    // Angle autolinks have a marker for each bracket, while extended ones have none, so there the
    // inner text covers the same bytes as the link. In the row with the trailing dot the link
    // takes bytes 0 to 13 and the dot at byte 13 is left as text. The comment in the last row
    // starts its line and so becomes a block, with no link inside.
    const Case cases[] = {
        {"angle autolink", "x <http://a.b>",
         {"paragraph 'x <http://a.b>' 0", "text 'x ' 1", "link '<http://a.b>' 1", "link '<' 2 linkMarker",
          "text 'http://a.b' 2", "link '>' 2 linkMarker"}},
        {"angle e-mail", "<a@b.c>",
         {"paragraph '<a@b.c>' 0", "link '<a@b.c>' 1", "link '<' 2 linkMarker", "text 'a@b.c' 2",
          "link '>' 2 linkMarker"}},
        {"extended www", "see www.a.b now.",
         {"paragraph 'see www.a.b now.' 0", "text 'see ' 1", "link 'www.a.b' 1", "text 'www.a.b' 2",
          "text ' now.' 1"}},
        {"extended at the start, trailing dot outside", "https://a.b/c.",
         {"paragraph 'https://a.b/c.' 0", "link 'https://a.b/c' 1", "text 'https://a.b/c' 2", "text '.' 1"}},
        {"extended e-mail", "mail a.b@c.d",
         {"paragraph 'mail a.b@c.d' 0", "text 'mail ' 1", "link 'a.b@c.d' 1", "text 'a.b@c.d' 2"}},
        {"not after a letter", "xwww.a.b", {"paragraph 'xwww.a.b' 0", "text 'xwww.a.b' 1"}},
        {"comment wins over autolink", "<!--http://a-->",
         {"htmlComment '<!--http://a-->' 0", "htmlComment '<!--http://a-->' 1 htmlCommentMarker"}},
    };
    check(cases);
}

TEST(MarkupInlineDocuments, HtmlBlocks) {
    // A block within the subset is split into region markers and parsed paragraphs. One element or
    // target outside it turns the whole block into plain text, one span for each line and no line
    // breaks, even for the tags that would pass alone. The reference in the last row stands for a
    // tab inside the scheme name.
    const Case cases[] = {
        {"safe subset", "<div align=center>\nHello\n</div>\n\nafter",
         {"htmlBlock '<div align=center>/Hello/</div>/' 0", "htmlBlock '<div align=center>' 1 htmlCenteredRegionOpen",
          "lineBreak~ '/' 2", "paragraph 'Hello' 1", "text 'Hello' 2", "lineBreak~ '/' 2",
          "htmlBlock '</div>' 1 htmlRegionClose", "paragraph 'after' 0", "text 'after' 1"}},
        {"outside the subset", "<div>\n<span>x</span>\n</div>",
         {"htmlBlock '<div>/<span>x</span>/</div>' 0", "text '<div>' 1", "text '<span>x</span>' 1",
          "text '</div>' 1"}},
        {"script target refused", "<div><a href=\"java&#x09;script:x\">x</a></div>",
         {"htmlBlock '<div><a href=\"java&#x09;script:x\">x</a></div>' 0",
          "text '<div><a href=\"java&#x09;script:x\">x</a></div>' 1"}},
    };
    check(cases);
}

// One long line of openers that never close: each kind is searched once.
TEST(MarkupInlineDocuments, LongLinesOfUnclosedOpeners) {
    struct Row {
        const char* label;
        std::string unit;
    };
    const Row rows[] = {{"dollar prices", "$5 "}, {"comment openers", "<!--a "}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The leading text keeps the first comment opener away from the line start, where it could
        // begin a comment block instead of inline content.
        std::string text = "x ";
        // Whole units are added only while the line stays within 65535 bytes. Both units, of 3 and
        // 6 bytes, stop at 65534.
        while (text.size() + row.unit.size() <= 65535) {
            text += row.unit;
        }
        const ParsedWindow window = markup_testing::parseDocument(text);
        // One paragraph and one text span: no opener may split the text. This has to hold before
        // spans[1] is read.
        ASSERT_EQ(window.spans.size(), 2u);
        // The text ends one byte short of the line, at 65533, because each unit ends in a space
        // and the last one is not part of the text.
        EXPECT_EQ(window.spans[1], (SyntaxSpan{ByteRange{0, text.size() - 1}, MarkdownKind::text, std::nullopt, 1}));
    }
}

} // namespace
} // namespace velto
