/*
 * Markdown is parsed and written as the HTML body of a clipboard fragment, and the exact bytes are
 * compared. Most cases go from Markdown text to body through the shared helper. Two tests call
 * writeHTML on single nodes with a ClipboardTextWriter, to reach node shapes the parser does not
 * make and to see where writing stops when space runs out. The last test covers safeClipboardURL,
 * which decides whether a link destination is kept.
 */
#include "editor/clipboard/ClipboardHTMLWriter.hpp"
#include "editor/clipboard/ClipboardURLFilter.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "editor/tests/clipboard/ClipboardTestSupport.hpp"

namespace velto {
namespace {

using ClipboardTestSupport::htmlBodyOf;

// One row of a table test: the name is printed on failure, and the body is what stands between the
// head and the tail of the HTML fragment.
struct HTMLCase {
    const char* name;
    std::string markdown;
    std::string body;
};

// EXPECT_EQ and not ASSERT_EQ, so one wrong row does not hide the rows after it.
void expectBodies(std::span<const HTMLCase> cases) {
    for (const HTMLCase& c : cases) {
        EXPECT_EQ(htmlBodyOf(c.markdown), c.body) << c.name;
    }
}

// A refused destination costs the link only its href; the <a> element and its text remain. Code is
// taken literally: "&amp;" inside it is not resolved, so its ampersand is escaped again to
// "&amp;amp;", while in running text a reference is resolved once before escaping. Quotes are
// escaped in attributes and left alone in text. An image keeps its alt text but neither its source
// nor its title.
TEST(ClipboardHTMLFragment, WritesBareElements) {
    const HTMLCase cases[] = {
        {"inline runs in a paragraph", "**a** b *c*", "<p><strong>a</strong> b <em>c</em></p>\n"},
        {"heading", "### T", "<h3>T</h3>\n"},
        {"text escape keeps quotes", "a < b & \"c\"", "<p>a &lt; b &amp; \"c\"</p>\n"},
        {"reference resolved once, then escaped", "&amp;lt;", "<p>&amp;lt;</p>\n"},
        {"ordered list has no start attribute", "7. a\n8. b\n", "<ol>\n<li><p>a</p>\n</li>\n<li><p>b</p>\n</li>\n</ol>\n"},
        {"loose item keeps its paragraphs", "- a\n\n  b\n", "<ul>\n<li><p>a</p>\n<p>b</p>\n</li>\n</ul>\n"},
        {"link with destination", "[t](http://x.org/a?b=1&c=\"2\")",
         "<p><a href=\"http://x.org/a?b=1&amp;c=&quot;2&quot;\">t</a></p>\n"},
        {"javascript link loses its href", "[t](JavaScript:alert(1))", "<p><a>t</a></p>\n"},
        {"user name in the URL loses the href", "[t](http://me@x.org/)", "<p><a>t</a></p>\n"},
        {"password in the URL loses the href", "[t](https://me:pw@x.org/)", "<p><a>t</a></p>\n"},
        {"fragment keeps its href", "[t](#part)", "<p><a href=\"#part\">t</a></p>\n"},
        {"relative path keeps its href", "[t](../a%20b.md)", "<p><a href=\"../a%20b.md\">t</a></p>\n"},
        {"reference link finds its definition's destination", "[t][r]\n\n[r]: http://u\n",
         "<p><a href=\"http://u\">t</a></p>\n"},
        {"reference link without a definition in the text", "[t][r]\n", "<p><a>t</a></p>\n"},
        {"image is one alt attribute", "![a <b> & \"q\"](x.png \"title\")",
         "<p><img alt=\"a &lt;b&gt; &amp; &quot;q&quot;\"></p>\n"},
        {"superscript, subscript and underline stay inline", "a <sup>2</sup> <sub>i</sub> <ins>u</ins>",
         "<p>a <sup>2</sup> <sub>i</sub> <u>u</u></p>\n"},
        {"inline math as its source in code", "a $x<y$ b", "<p>a <code>$x&lt;y$</code> b</p>\n"},
        {"hard and soft breaks", "a  \nb\nc", "<p>a<br>\nb c</p>\n"},
        {"table rows on one line each", "| a | b |\n|---|---|\n| c | d |\n",
         "<table>\n<thead>\n<tr><th>a</th><th>b</th></tr>\n</thead>\n<tr><td>c</td><td>d</td></tr>\n</table>\n"},
        {"fenced code", "```js\n<x>\n\n&amp;\n```\n", "<pre><code class=\"language-js\">&lt;x&gt;\n\n&amp;amp;</code></pre>\n"},
        {"inline code is literal", "`a &amp; <b>`", "<p><code>a &amp;amp; &lt;b&gt;</code></p>\n"},
        {"thematic break", "---\n", "<hr>\n"},
        {"callout as a quote", "> [!NOTE]\n> body\n", "<blockquote><p>body</p>\n</blockquote>\n"},
        {"highlight and strikethrough", "==h== ~~s~~", "<p><mark>h</mark> <del>s</del></p>\n"},
    };
    expectBodies(cases);
}

// Each construct is written as what it is: no block element inside a
// paragraph, no construct shown as code that is not code, nothing of a
// task's state, a column's alignment or a block's language lost.
TEST(ClipboardHTMLFragment, WritesEachConstructAsWhatItIs) {
    // Only the first word of a code block's info string names the language, so "c++ {.x}" gives
    // "language-c++". The nested task row guards the search for a box: looking through all
    // descendants of the outer item would give it the box of its child. The removed comment leaves
    // the spaces on both sides of it, hence two in "a  b".
    const HTMLCase cases[] = {
        {"footnote reference raised in its paragraph", "a[^1] b\n", "<p>a<sup>1</sup> b</p>\n"},
        {"footnote definition a paragraph led by its label", "[^1]: a *note*\n",
         "<p><sup>1</sup> a <em>note</em></p>\n"},
        {"task items keep their boxes", "- [x] done\n- [ ] open\n",
         "<ul>\n<li><p><input type=\"checkbox\" disabled checked> done</p>\n</li>\n"
         "<li><p><input type=\"checkbox\" disabled> open</p>\n</li>\n</ul>\n"},
        {"a nested task's box is not its parent's", "- a\n  - [X] b\n",
         "<ul>\n<li><p>a</p>\n<ul>\n<li><p><input type=\"checkbox\" disabled checked> b</p>\n</li>\n</ul>\n</li>\n</ul>\n"},
        {"table cells keep their column's alignment", "| a | b | c | d |\n|:--|:-:|--:|---|\n| 1 | 2 | 3 | 4 |\n",
         "<table>\n<thead>\n<tr><th align=\"left\">a</th><th align=\"center\">b</th><th align=\"right\">c</th>"
         "<th>d</th></tr>\n</thead>\n<tr><td align=\"left\">1</td><td align=\"center\">2</td>"
         "<td align=\"right\">3</td><td>4</td></tr>\n</table>\n"},
        {"code keeps its language", "```c++ {.x}\nx\n```\n", "<pre><code class=\"language-c++\">x</code></pre>\n"},
        {"a language is an escaped attribute", "~~~a\"<b\nx\n~~~\n",
         "<pre><code class=\"language-a&quot;&lt;b\">x</code></pre>\n"},
        {"code without a language", "```\nx\n```\n", "<pre><code>x</code></pre>\n"},
        {"an inline comment is not shown", "a <!-- c --> b", "<p>a  b</p>\n"},
    };
    expectBodies(cases);
}

// A reference label is matched on its content: the container prefixes of
// the lines it runs over are not part of it, at any depth.
TEST(ClipboardHTMLFragment, ReferenceLabelsMatchWithoutContainerPrefixes) {
    // In the first row the label's source runs over "a", a line feed, the "> " prefix and "b".
    // Without the prefix the line break counts as a space and the label equals "a b" of the
    // definition. With it left in, nothing would match and the link would lose its href.
    const HTMLCase cases[] = {
        {"collapsed reference over two quoted lines", "> [a\n> b][]\n\n[a b]: /u\n",
         "<blockquote><p><a href=\"/u\">a b</a></p>\n</blockquote>\n"},
        {"full reference over two quoted lines", "> [t][a\n> b]\n\n[a b]: /u\n",
         "<blockquote><p><a href=\"/u\">t</a></p>\n</blockquote>\n"},
        {"in a list in a quote", "> - [a\n>   b][]\n\n[a b]: /u\n",
         "<blockquote><ul>\n<li><p><a href=\"/u\">a b</a></p>\n</li>\n</ul>\n</blockquote>\n"},
        {"in a quote in a list", "- > [a\n  > b][]\n\n[a b]: /u\n",
         "<ul>\n<li><blockquote><p><a href=\"/u\">a b</a></p>\n</blockquote>\n</li>\n</ul>\n"},
    };
    expectBodies(cases);
}

TEST(ClipboardHTMLFragment, HeadingLevelIsClampedAndCellsOutsideATable) {
    // Nodes the parser does not make: a heading of level 9 and of level 0, and
    // a header row reached without its table.
    const ClipboardParse parse = EditorClipboard::parse("x", EditorClipboardLimits::standard());
    // A node holds a byte range and no text of its own. The writer reads the characters from the
    // parse, so ranges of {0, 1} stand for the "x" parsed above.
    const auto node = [](MarkdownKind kind, ByteRange range) {
        auto made = std::make_unique<ClipboardNode>();
        made->span = SyntaxSpan{range, kind, std::nullopt, 0};
        return made;
    };
    // Levels above 6 become h6 and levels below 1 become h1, so no tag such as <h9> or <h-3> can
    // come out.
    for (const auto& [level, tag] : std::vector<std::pair<int, std::string>>{{9, "h6"}, {0, "h1"}, {-3, "h1"}}) {
        auto heading = node(MarkdownKind::heading(level), {0, 1});
        heading->children.push_back(node(MarkdownKind::text, {0, 1}));
        ClipboardTextWriter writer(1000);
        ASSERT_TRUE(writeHTML(*heading, writer, std::nullopt, parse));
        EXPECT_EQ(writer.text, "<" + tag + ">x</" + tag + ">\n") << level;
    }
    // The header row is written without a table as its parent, so there are no column alignments
    // to look up.
    auto header = node(MarkdownKind::tableHeader, {0, 1});
    header->children.push_back(node(MarkdownKind::tableCell, {0, 1}));
    header->children.back()->children.push_back(node(MarkdownKind::text, {0, 1}));
    ClipboardTextWriter writer(1000);
    ASSERT_TRUE(writeHTML(*header, writer, std::nullopt, parse));
    // With no table around it the row gets neither <thead> nor <tr>, but its cell is still a <th>.
    EXPECT_EQ(writer.text, "<th>x</th>\n");
}

// The writer takes a piece whole or not at all, and a failed piece ends the writing of all nodes
// around it. The false result tells the caller that the text is incomplete.
TEST(ClipboardHTMLFragment, StopsAtTheFirstPieceThatDoesNotFit) {
    const ClipboardParse parse = EditorClipboard::parse("**bold** text", EditorClipboardLimits::standard());
    const ClipboardNodes roots = ClipboardNode::tree(parse.spans);
    // The calls below use only the first root, so a second one would go unwritten and the byte
    // counts would be wrong.
    ASSERT_EQ(roots.size(), 1u);
    // "<p><strong>bold</strong> text</p>\n" is 34 bytes.
    ClipboardTextWriter exact(34);
    EXPECT_TRUE(writeHTML(*roots.front(), exact, std::nullopt, parse));
    // The text so far is 29 bytes and the last piece, "</p>\n", is 5. That makes 34, one more than
    // the limit, so the whole piece is left out and 29 bytes remain.
    ClipboardTextWriter shorter(33);
    EXPECT_FALSE(writeHTML(*roots.front(), shorter, std::nullopt, parse));
    EXPECT_EQ(shorter.text, "<p><strong>bold</strong> text");
    // "<p>" takes 3 of the 5 bytes, and "<strong>" needs 8 more.
    ClipboardTextWriter tiny(5);
    EXPECT_FALSE(writeHTML(*roots.front(), tiny, std::nullopt, parse));
    EXPECT_EQ(tiny.text, "<p>") << "no closing tag after a failed child";
}

// The filter returns the cleaned destination and not just a verdict: white space is trimmed at
// both ends, including the Unicode spaces of the last row, and character references are resolved.
TEST(ClipboardURLFilter, RefusesUnsafeDestinations) {
    // References are resolved before the scheme is read, because "&#106;avascript:" is
    // "javascript:" to whatever opens the link. A control character inside the destination refuses
    // it altogether, as with the tab in "java\tscript:x". An @ counts as a user name only in the
    // host part of a URL, so the mailto address passes. Scheme names are compared without regard
    // to case.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"http://x.org/", "http://x.org/"},
        {"  https://x.org/a b  ", "https://x.org/a b"},
        {"", std::nullopt},
        {" \t\n", std::nullopt},
        {"java\tscript:x", std::nullopt},
        {"a\x7f", std::nullopt},
        {"JAVASCRIPT:alert(1)", std::nullopt},
        {"&#106;avascript:alert(1)", std::nullopt},
        {"&#x20;javascript:x", std::nullopt},
        {"data:text/html,x", std::nullopt},
        {"VBScript:x", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"http://user@host/", std::nullopt},
        {"http://user:pw@host/", std::nullopt},
        {"http://:pw@host/", std::nullopt},
        {"mailto:me@x.org", "mailto:me@x.org"},
        {"../docs/a.md", "../docs/a.md"},
        {"#top", "#top"},
        {"x&amp;y", "x&y"},
        {"\xE2\x80\x83https://x.org\xE2\x80\xA8", "https://x.org"},
    };
    // Each row compares the whole optional, so a refusal and an empty string would not be taken
    // for each other.
    for (const auto& [destination, expected] : cases) {
        EXPECT_EQ(safeClipboardURL(destination), expected) << destination;
    }
}

} // namespace
} // namespace velto
