/*
 * Exports short Markdown samples and compares the HTML written for each kind of block. Most tests
 * compare whole bodies with the style attributes removed, through expectBodies or bodyOf. Where
 * the styling is the point, as with task boxes, callout colours, alignment and stripes, they
 * search the full text from exported instead. Two tests use larger or divided input, to show that
 * the result does not depend on where a window ends or how long a block is.
 */
#include <gtest/gtest.h>

#include <string>

#include "editor/tests/html/HTMLExportTestSupport.hpp"

namespace velto {
namespace {

using namespace HTMLExportTestSupport;

// Raw HTML, display maths and front matter are shown as escaped source in a code block, so no
// markup from the document reaches the page as live HTML here. Comments and reference definitions
// leave no output at all.
TEST(HTMLBlockRendering, HeadingsBreaksAndSourceBlocks) {
    const RenderCase cases[] = {
        {"# Title", "<h1>Title</h1>\n"},
        {"###### Six *x*", "<h6>Six <em>x</em></h6>\n"},
        {"***", "<hr>\n"},
        {"<div>x</div>", "<pre><code>&lt;div&gt;x&lt;/div&gt;</code></pre>\n"},
        {"<!-- note -->\n\n[a]: http://x.org", ""},
        {"$$\na < b\n$$", "<pre><code>$$\na &lt; b\n$$</code></pre>\n"},
        {"---\ntitle: x\n---\n\nbody", "<pre><code>---\ntitle: x\n---\n</code></pre>\n<p>body</p>\n"},
    };
    expectBodies(cases);
}

// The start attribute is left out only when the list begins at 1, so 0 and 3 both write it. The
// checkbox comes before the paragraph, inside the list item, and a capital X counts as checked.
TEST(HTMLBlockRendering, ListsAndTaskBoxes) {
    const RenderCase cases[] = {
        {"- [x] done", "<ul>\n<li><input type=\"checkbox\" disabled checked><p>done</p>\n</li>\n</ul>\n"},
        {"- [X] done\n- [ ] open", "<ul>\n<li><input type=\"checkbox\" disabled checked><p>done</p>\n</li>\n"
                                   "<li><input type=\"checkbox\" disabled><p>open</p>\n</li>\n</ul>\n"},
        {"- parent\n  - [x] child", "<ul>\n<li><p>parent</p>\n<ul>\n<li><input type=\"checkbox\" disabled checked>"
                                    "<p>child</p>\n</li>\n</ul>\n</li>\n</ul>\n"},
        {"3. x", "<ol start=\"3\">\n<li><p>x</p>\n</li>\n</ol>\n"},
        {"1. x", "<ol>\n<li><p>x</p>\n</li>\n</ol>\n"},
        {"0. x", "<ol start=\"0\">\n<li><p>x</p>\n</li>\n</ol>\n"},
        {"> a\n> > b", "<blockquote>\n<p>a</p>\n<blockquote>\n<p>b</p>\n</blockquote>\n</blockquote>\n"},
    };
    expectBodies(cases);
}

TEST(HTMLBlockRendering, OnlyTheFirstParagraphOfATaskStandsBesideItsBox) {
    const std::string html = exported("- [ ] a\n\n  second\n- [x]\n- b\n");
    // This is the end of a paragraph's style attribute and its tag, so adding the text finds only
    // a paragraph that is inline and starts with that text.
    const std::string inlineParagraph = "display:inline\">";
    EXPECT_NE(html.find(inlineParagraph + "a</p>"), std::string::npos) << html;
    EXPECT_EQ(html.find(inlineParagraph + "second"), std::string::npos) << html;
    // A box without a paragraph leaves nothing pending for the next item.
    EXPECT_EQ(html.find(inlineParagraph + "b</p>"), std::string::npos) << html;
    EXPECT_NE(html.find("<input type=\"checkbox\" disabled style=\"display:inline-block;margin:0 0.45em 0 0;"
                        "vertical-align:-0.08em;accent-color:#000000;pointer-events:none\">"),
              std::string::npos)
        << html;
}

// The title is the kind's name, then two spaces and the rest of the marker line if there is any.
// Later quoted lines become ordinary blocks below it.
TEST(HTMLBlockRendering, Callouts) {
    const RenderCase cases[] = {
        {"> [!WARNING] Careful", "<aside>\n<strong>Warning  Careful</strong>\n</aside>\n"},
        {"> [!NOTE]", "<aside>\n<strong>Note</strong>\n</aside>\n"},
        {"> [!TIP] a < b\n> body", "<aside>\n<strong>Tip  a &lt; b</strong>\n<p>body</p>\n</aside>\n"},
        {"> [!IMPORTANT]\n> - x", "<aside>\n<strong>Important</strong>\n<ul>\n<li><p>x</p>\n</li>\n</ul>\n</aside>\n"},
    };
    expectBodies(cases);
    VeltoThemeDefinition theme;
    // Values chosen by the test show that the bar and the title both take their colour from the
    // theme; the width of 3 must appear as 3px.
    theme.warmAccent = VeltoThemeColorToken::fromRGB(0xffa000);
    theme.rhythm.calloutBarWidth = 3;
    const std::string html = exported("> [!WARNING] x", ContainerEngine::windowChunkBytes, std::nullopt,
                                      EditorHTMLExportStyle(theme, 100));
    EXPECT_NE(html.find("border-left:3px solid #ffa000"), std::string::npos) << html;
    EXPECT_NE(html.find("margin-bottom:0.35em;color:#ffa000"), std::string::npos) << html;
}

TEST(HTMLBlockRendering, Tables) {
    // The bare markup carries no alignment, as that lives in the styles, so the checks below read
    // the styled text.
    EXPECT_EQ(bodyOf("| a | b |\n|:--|--:|\n| 1 | 2 |\n"),
              "<table>\n<thead><tr><th>a</th><th>b</th></tr></thead>\n<tr><td>1</td><td>2</td></tr>\n</table>\n");
    // The body rows have three, one, one and five cells under four columns. Short rows are not
    // filled up, and the fifth cell of the last row is kept.
    const std::string html = exported("| a | b | c | d |\n|:--|:-:|--:|---|\n| *e* | a < b | 3 |\n| 4 |\n| 5 |\n"
                                      "| 6 | 7 | 8 | 9 | 10 |\n");
    // Alignment by column, in header and body; a missing delimiter is left.
    EXPECT_NE(html.find("text-align:left"), std::string::npos);
    EXPECT_NE(html.find("text-align:center"), std::string::npos);
    EXPECT_NE(html.find("text-align:right"), std::string::npos);
    EXPECT_NE(html.find("><em "), std::string::npos);
    EXPECT_NE(html.find(">a &lt; b</td>"), std::string::npos);
    // Stripes on the second and fourth body rows only.
    const std::string body = withoutStyles(html);
    EXPECT_NE(body.find("<tr><td>4</td></tr>\n"), std::string::npos) << "no cells are added: " << body;
    // A cell beyond the delimiter row's columns is written left-aligned.
    EXPECT_NE(html.find("text-align:left;vertical-align:top;color:#000000;background:rgba(255,255,255,0.025)\">10</td>"),
              std::string::npos);
    // Counts styled cells, not rows, because each cell carries its own background. Nothing else in
    // this export may use the same colour prefix, or the sum would be wrong.
    std::size_t stripes = 0;
    for (std::size_t at = html.find("rgba(255,255,255,"); at != std::string::npos;
         at = html.find("rgba(255,255,255,", at + 1)) {
        ++stripes;
    }
    EXPECT_EQ(stripes, 1u + 5u) << "row 2 has one cell, row 4 five";
}

// A table cut by window boundaries keeps its alignments and stripe count.
TEST(HTMLBlockRendering, TableAcrossWindowsKeepsItsColumnsAndStripes) {
    // Each line is 10 bytes, so a window of 50 leaves only the row with 7 and 8 for the second
    // one. That row is the fourth and needs a stripe: a count restarted at the window would make
    // it the first and leave it plain, and lost columns would drop its right alignment.
    const std::string markdown = "| a | b |\n|:--|--:|\n| 1 | 2 |\n| 3 | 4 |\n| 5 | 6 |\n| 7 | 8 |\n";
    const std::string whole = exported(markdown);
    // The first window holds the header, the delimiter and three body rows.
    const std::string cut = exported(markdown, 50);
    EXPECT_EQ(cut, whole);
}

// The language is the first word after the fence, escaped as an attribute, while quotes in the
// code stay as they are. A fence indented by two spaces takes up to two from each line, so three
// leave one and one leaves none. CRLF becomes LF, an unclosed fence still gives a block, and a
// last line without a newline gets none.
TEST(HTMLBlockRendering, CodeBlocks) {
    const RenderCase cases[] = {
        {"```js\na < b\n```", "<pre><code class=\"language-js\">a &lt; b\n</code></pre>\n"},
        {"```mermaid\ngraph TD\n```", "<pre><code class=\"language-mermaid\">graph TD\n</code></pre>\n"},
        {"~~~ c++ {.x}\ny\n~~~", "<pre><code class=\"language-c++\">y\n</code></pre>\n"},
        {"```a\"<b\ny\n```", "<pre><code class=\"language-a&quot;&lt;b\">y\n</code></pre>\n"},
        {"  ```\n   x\n y\n  ```", "<pre><code> x\ny\n</code></pre>\n"},
        {"    x = 1\n", "<pre><code>x = 1\n</code></pre>\n"},
        {"    x = 1", "<pre><code>x = 1</code></pre>\n"},
        {"```\na\n\nb\n```", "<pre><code>a\n\nb\n</code></pre>\n"},
        {"```\nlast", "<pre><code>last</code></pre>\n"},
        {"```\r\na\r\nb\r\n```\r\n", "<pre><code>a\nb\n</code></pre>\n"},
        {"```\n\"q\" & <t>\n```", "<pre><code>\"q\" &amp; &lt;t&gt;\n</code></pre>\n"},
        {"```", "<pre><code></code></pre>\n"},
    };
    expectBodies(cases);
}

// Long code blocks cost time in proportion to their lines: the lines and the
// text nodes are walked together.
TEST(HTMLBlockRendering, LongCodeBlockKeepsEveryLine) {
    // No time is measured here. Comparing the full text shows that none of the 30000 lines is
    // lost, repeated or moved; the number in each line makes such a slip visible.
    std::string markdown = "```\n";
    std::string expected = "<pre><code>";
    for (int line = 0; line < 30000; ++line) {
        markdown += "line " + std::to_string(line) + "\n";
        expected += "line " + std::to_string(line) + "\n";
    }
    markdown += "```\n";
    expected += "</code></pre>\n";
    EXPECT_EQ(bodyOf(markdown), expected);
}

} // namespace
} // namespace velto
