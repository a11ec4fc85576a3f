#include <gtest/gtest.h>

#include <string>

#include "editor/tests/html/HTMLExportTestSupport.hpp"

namespace velto {
namespace {

using namespace HTMLExportTestSupport;

TEST(HTMLInlineRendering, TextEscapesAndReferences) {
    const RenderCase cases[] = {
        {"a < b & c > d \"q\"", "<p>a &lt; b &amp; c &gt; d \"q\"</p>\n"},
        {"&amp; &#60; &copy; &bogus;", "<p>&amp; &lt; \xC2\xA9 &amp;bogus;</p>\n"},
        {":smile: :nosuchemoji:", "<p>\xF0\x9F\x98\x84 :nosuchemoji:</p>\n"},
        {"\\*not emphasis\\*", "<p>*not emphasis*</p>\n"},
        {"soft\nbreak", "<p>soft\nbreak</p>\n"},
        {"hard  \nbreak\\\nagain", "<p>hard<br>\nbreak<br>\nagain</p>\n"},
        {"bad \xFF byte", "<p>bad \xEF\xBF\xBD byte</p>\n"},
    };
    expectBodies(cases);
}

TEST(HTMLInlineRendering, ElementsNestInTreeOrder) {
    const RenderCase cases[] = {
        {"*em* **strong** ~~del~~ ==mark==", "<p><em>em</em> <strong>strong</strong> <del>del</del> <mark>mark</mark></p>\n"},
        {"**a *b* c**", "<p><strong>a <em>b</em> c</strong></p>\n"},
        {"<sup>2</sup> <sub>i</sub> <ins>u</ins> <u>v</u>", "<p><sup>2</sup> <sub>i</sub> <u>u</u> &lt;u&gt;v&lt;/u&gt;</p>\n"},
    };
    expectBodies(cases);
}

TEST(HTMLInlineRendering, CodeFootnotesAndMath) {
    const RenderCase cases[] = {
        {"`a < b`", "<p><code>a &lt; b</code></p>\n"},
        {"`` ` ``", "<p><code>`</code></p>\n"},
        {"`  `", "<p><code>  </code></p>\n"},
        {"`a\nb` `c\r\nd`", "<p><code>a b</code> <code>c d</code></p>\n"},
        // A footnote is no code: its reference is its raised label, its
        // definition a paragraph led by the label.
        {"x[^n] and $a<b$\n\n[^n]: a *note*\n    goes on", "<p>x<sup>n</sup> and <code>$a&lt;b$</code></p>\n"
                                                         "<p><sup>n</sup> a <em>note</em>\ngoes on</p>\n"},
        {"- [^a<b]: in a list", "<ul>\n<li><p><sup>a&lt;b</sup> in a list</p>\n</li>\n</ul>\n"},
    };
    expectBodies(cases);
}

TEST(HTMLInlineRendering, InlineStylesComeFromTheTheme) {
    VeltoThemeDefinition theme;
    theme.typography.bodyItalicName = "Serif-Italic";
    theme.warmAccent = VeltoThemeColorToken::fromRGB(0xff0000);
    theme.rhythm.highlightAlpha = 0.5;
    const std::string html = exported("*a* ==b==", ContainerEngine::windowChunkBytes, std::nullopt,
                                      EditorHTMLExportStyle(theme, 100));
    EXPECT_NE(html.find("<em style=\"font-family:'Serif-Italic',sans-serif;font-style:italic\">a</em>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<mark style=\"background:rgba(255,0,0,0.5);color:inherit\">b</mark>"), std::string::npos)
        << html;
}

} // namespace
} // namespace velto
