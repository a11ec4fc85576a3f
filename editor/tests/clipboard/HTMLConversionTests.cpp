/*
 * Pasted HTML is turned into Markdown here and compared byte for byte, from single tags up to
 * whole pages. The calls go through EditorClipboard::markdownFromHTML, which also takes the plain
 * text that came with the HTML and the size limits. An empty optional means the input was refused,
 * while an empty string is a conversion that succeeded and left no text. Later tests take the
 * result on to plain text and call the whitespace, code span and escaping helpers directly.
 */
#include "editor/clipboard/ClipboardHTMLConverter.hpp"
#include "editor/clipboard/ClipboardMarkdownText.hpp"
#include "editor/clipboard/EditorClipboard.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velto {
namespace {

// Without a plain text there is nothing to compare line breaks with, so the tests that leave the
// default see the converter's Markdown alone.
std::optional<std::string> markdownOf(std::string_view html, std::optional<std::string> plain = std::nullopt,
                                      const EditorClipboardLimits& limits = EditorClipboardLimits::standard()) {
    return EditorClipboard::markdownFromHTML(html, plain, limits);
}

// Trailing line feeds are part of what is checked. Inline content alone ends without any, as in
// "**bold** text", while a paragraph ends with a blank line, so text pasted into the middle of a
// line is not split.
TEST(ClipboardHTMLConversion, ConvertsBlocksAndInlines) {
    // Some rows fix a choice that is easy to undo. An ordered list is numbered from 1 even with
    // start=5. The first table row sets the column count: with two header cells, a row of three
    // loses its third and a row of one is filled with an empty cell. A link with a javascript
    // destination keeps its text and loses only the link, and a link without text gives nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"<p>Hello <b>world</b></p>", "Hello **world**\n\n"},
        {"<b>bold</b> text", "**bold** text"},
        {"<h2> Title </h2><p>x</p>", "## Title\n\nx\n\n"},
        {"<h1></h1>", "# \n\n"},
        {"<p class=MsoTitle>T</p>", "# T\n\n"},
        {"<p style='mso-outline-level:3'>T</p>", "### T\n\n"},
        {"<p class='Heading 2'>T</p>", "## T\n\n"},
        {"<p></p>", "\n\n"},
        {"<p><br></p>", "\n"},
        {"<p>a</p><p><br></p>", "a\n\n\n"},
        {"<div>x</div><div> <span><br></span> </div>", "x\n\n"},
        {"<div>a<br><br><br>b</div>", "a\n\n\nb"},
        {"<div>a<br>b</div>", "a\\\nb"},
        {"<p>* _ # [ | ~ ` &gt; \\ ]</p>", "\\* \\_ \\# \\[ \\| \\~ \\` \\> \\\\ \\]\n\n"},
        {"<p>&amp; &lt;</p>", "& \\<\n\n"},
        {"<span style='font-weight:700'>b</span>", "**b**"},
        {"<span style='Font-Weight: Bold; font-style: italic'>b</span>", "**b**"},
        {"<span style='font-style:italic'>i</span>", "*i*"},
        {"<span style='text-decoration: line-through'>s</span>", "~~s~~"},
        {"<span style='font-weight:bold'></span>x", "x"},
        {"<em>e</em><i>i</i><del>d</del><s>s</s><strike>t</strike><b></b>", "*e**i*~~d~~~~s~~~~t~~"},
        {"<a href='javascript:x()'>go</a>", "go"},
        {"<a href='a)b\\c'>go</a>", "[go](a\\)b\\\\c)"},
        {"<a href='http://x.org'></a>", ""},
        {"<a>text</a>", "text"},
        {"<a href=' &#104;ttp://x.org '>go</a>", "[go](http://x.org)"},
        {"<img alt='a*b' src='x.png'>", "a\\*b"},
        {"<code>x</code>", "`x`"},
        {"<p><code>a`b</code></p>", "``a\\`b``\n\n"},
        {"<div><code>x</code></div>", "```x```\n\n"},
        {"<pre>  a\n    b</pre>", "```\n  a\n    b\n```\n\n"},
        {"<pre>\n\nx &lt;y&gt;\n\n</pre>", "```\nx <y>\n```\n\n"},
        {"<hr><p>x</p>", "---\n\nx\n\n"},
        {"<ol start=5><li>a</li><li>b</li></ol>", "1. a\n2. b\n\n"},
        {"<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>", "- a\n  - b\n\n- c\n\n"},
        {"<ul></ul>", "\n"},
        {"<ul> <li> a <b>b</b> </li> text <p>x</p></ul>", "- a **b**\n\n"},
        {"<blockquote><p>a</p><p>b</p></blockquote>", "> a\n> \n> b\n\n"},
        {"<blockquote><blockquote>a</blockquote></blockquote>", "> > a\n\n"},
        {"<blockquote></blockquote>", "> \n\n"},
        {"<script>x</script><p>y</p>", "y\n\n"},
        {"<style>p{}</style>", ""},
        {"<table><tr><th>a</th><th>b|c</th></tr><tr><td>1</td><td>2</td><td>3</td></tr><tr><td>x<br>y</td></tr></table>",
         "| a | b\\|c |\n| --- | --- |\n| 1 | 2 |\n| xy |  |\n\n"},
        {"<table><thead><tr><td> h </td></tr></thead><tbody><tr><td><table><tr><td>in</td></tr></table></td></tr></tbody></table>",
         "| h |\n| --- |\n| in |\n\n"},
        {"<table><tr></tr></table><p>x</p>", "x\n\n"},
        {"<table><tr><td>a\n b</td></tr></table>", "| a b |\n| --- |\n\n"},
        {"<li>item</li>", "item\n\n"},
        {"<video>v</video><p>a</p>", "a\n\n"},
        {"<html><head><title>t</title></head><body><p>a</p><p>b</p></body></html>", "a\n\nb\n\n"},
        {"<html><body><b>x</b> y</body></html>", "**x** y"},
        {"<html>\n<body>\n<p>a</p>\n</body>\n</html>", "a\n\n"},
        {"<!DOCTYPE html>\n<html><body><!--StartFragment--><i>x</i><!--EndFragment--></body></html>", "*x*"},
        {"<html><p>a</p><p>b</p></html>", "a\n\nb\n\n"},
        {"<body><b>x</b></body>", "**x**\n\n"},
        {"a</root><p>b</p>", "ab\n\n"},
    };
    // The expected text is wrapped in an optional, so a refused conversion differs from it even
    // where the expected Markdown is empty.
    for (const auto& [html, markdown] : cases) {
        EXPECT_EQ(markdownOf(html), std::optional<std::string>(markdown)) << html;
    }
}

// The fence is one backtick longer than the longest run in the text and has at least three. A run
// of three therefore gives four.
TEST(ClipboardHTMLConversion, PreformattedFenceOutrunsBackticks) {
    // A fence inside the pasted block cannot end the Markdown block early.
    EXPECT_EQ(markdownOf("<pre>a\n```\nb</pre>"), "````\na\n```\nb\n````\n\n");
    // The longest run is five, so the fence has six.
    EXPECT_EQ(markdownOf("<pre>`````</pre>"), "``````\n`````\n``````\n\n");
    // One backtick would ask for a fence of two, so the minimum of three applies.
    EXPECT_EQ(markdownOf("<pre>a ` b</pre>"), "```\na ` b\n```\n\n");
    // The result parses back as one code block holding the text.
    const std::optional<std::string> markdown = markdownOf("<pre>x\n```\n# not a heading</pre>");
    // The optional is dereferenced next, so the test has to stop here if it is empty.
    ASSERT_TRUE(markdown.has_value());
    EXPECT_EQ(EditorClipboard::plainTextFromMarkdown(*markdown, EditorClipboardLimits::standard()),
              "x\n```\n# not a heading");
}

// The plain text replaces the Markdown only when both hold the same visible characters and the
// Markdown has lost a line break between them. The plain text here has one break, between "a" and
// "b".
TEST(ClipboardHTMLConversion, LineStructureOfThePlainText) {
    const std::string plain = "a\nb";
    // The spans join into "ab", which has the same characters but no break, so the plain text
    // wins.
    EXPECT_EQ(markdownOf("<span>a</span><span>b</span>", plain), plain);
    EXPECT_EQ(markdownOf("<div>a b</div>", plain), plain);
    // Two paragraphs give two line feeds against one in the plain text. More breaks are no loss,
    // so the Markdown stays.
    EXPECT_EQ(markdownOf("<p>a</p><p>b</p>", plain), "a\n\nb\n\n");
    // The asterisks make the Markdown differ from "a\nb" as it stands. Its visible text "a b" does
    // match and lacks the break, so the plain text wins and the bold is given up.
    EXPECT_EQ(markdownOf("<b>a</b> <b>b</b>", plain), plain);
    EXPECT_EQ(markdownOf("<html><body><p>a</p><p>b</p></body></html>", plain), "a\n\nb\n\n");
    // Here "c" stands against "b". The two texts are not the same content, so the missing break
    // says nothing and the styled Markdown stays.
    EXPECT_EQ(markdownOf("<b>a</b> <b>c</b>", plain), "**a** **c**");
}

// The braces hold the input bytes, the output bytes, the number of start tags and the depth of
// open elements, in that order. The byte limits are inclusive: 10 and 5 just fit, and one less of
// either refuses the whole conversion instead of cutting the text short.
TEST(ClipboardHTMLConversion, Limits) {
    const std::string html = "<p>abc</p>"; // 10 bytes, Markdown "abc\n\n"
    EXPECT_TRUE(markdownOf(html, std::nullopt, {10, 5, 512, 64}).has_value());
    EXPECT_FALSE(markdownOf(html, std::nullopt, {9, 5, 512, 64}).has_value());
    EXPECT_FALSE(markdownOf(html, std::nullopt, {10, 4, 512, 64}).has_value());
    // "**abc**" is 7 bytes, so the markers count towards the output limit as well as the text.
    EXPECT_FALSE(markdownOf("<b>abc</b>", std::nullopt, {100, 6, 512, 64}).has_value()) << "inline mode";
    EXPECT_TRUE(markdownOf("<b>abc</b>", std::nullopt, {100, 7, 512, 64}).has_value());
    EXPECT_FALSE(markdownOf("<blockquote>abcdef</blockquote>", std::nullopt, {100, 5, 512, 64}).has_value())
        << "the quote's own writer has the same limit";
    // The first paragraph is complete, yet the open "<b" at the end refuses the whole input. No
    // partial result is returned.
    EXPECT_FALSE(markdownOf("<p>a</p><b").has_value()) << "refused by the parser";
    // Dropping the script leaves no text, which is a success with an empty string and not a
    // refusal.
    EXPECT_EQ(markdownOf("<script>only</script>"), "");
}

// Markup and literal characters must stay apart on the way to plain text: the <b> element leaves
// no asterisks behind, while the asterisks typed around "c" are kept. The blank line that ends the
// last block is gone too.
TEST(ClipboardHTMLConversion, PlainTextThroughMarkdown) {
    const EditorClipboardLimits limits = EditorClipboardLimits::standard();
    EXPECT_EQ(EditorClipboard::plainTextFromHTML("<h1>T</h1><p>a <b>b</b> &amp; *c*</p>", limits), "T\n\na b & *c*");
    EXPECT_EQ(EditorClipboard::plainTextFromHTML("<ol><li>x</li><li>y</li></ol>", limits), "1. x\n2. y");
    EXPECT_FALSE(EditorClipboard::plainTextFromHTML("<p", limits).has_value());
}

TEST(ClipboardHTMLConversion, TextHelpers) {
    using namespace ClipboardMarkdownText;
    // A run of white space becomes one space and is not trimmed away at either end, so a space
    // between two inline elements can survive.
    EXPECT_EQ(collapsedWhitespace(""), "");
    EXPECT_EQ(collapsedWhitespace(" \n\t"), " ");
    EXPECT_EQ(collapsedWhitespace("  a \n b\xC2\xA0"), " a b ");
    // The literal is split because a hex escape takes as many hex digits as follow, and "b" would
    // be read as part of it.
    EXPECT_EQ(collapsedWhitespace("a\xE2\x80\x83" "b"), "a b");
    EXPECT_EQ(collapsedWhitespace(" \xCC\x81x"), " \xCC\x81x") << "a mark makes the space a visible character";
    EXPECT_EQ(inlineCodeSpan(""), "``");
    // The longest run inside is two backticks, so the delimiter has three.
    EXPECT_EQ(inlineCodeSpan("a``b`"), "```a``b````");
    // References are resolved before escaping: "&#42;" first becomes an asterisk, which then needs
    // its backslash. In the other order it would come out as live emphasis.
    EXPECT_EQ(markdownEscaped("&#42;x&nbsp;"), "\\*x\xC2\xA0");
    // A literal no-break space is collapsed; one written as a reference survives.
    EXPECT_EQ(markdownOf("<p>a&nbsp; b\xC2\xA0 c</p>"), "a\xC2\xA0 b c\n\n");
}

} // namespace
} // namespace velto
