#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "editor/html/HTMLLinkText.hpp"
#include "editor/tests/html/HTMLExportTestSupport.hpp"

namespace velto {
namespace {

using namespace HTMLExportTestSupport;

TEST(HTMLURLFilter, AcceptsWebLinksAndRefusesTheRest) {
    struct Case {
        const char* destination;
        std::optional<std::string> link;
        std::optional<std::string> image;
    };
    const std::optional<std::string> refused;
    const Case cases[] = {
        {"https://example.org/a?b=1", "https://example.org/a?b=1", "https://example.org/a?b=1"},
        {"HTTP://Example.org", "HTTP://Example.org", "HTTP://Example.org"},
        {"  http://trimmed.org \n", "http://trimmed.org", "http://trimmed.org"},
        {"mailto:a@b.c", "mailto:a@b.c", refused},
        {"#section", "#section", refused},
        {"pic.png", "pic.png", "pic.png"},
        {"dir/page with space.html", "dir/page with space.html", "dir/page with space.html"},
        {"/absolute/path", refused, refused},
        {"\\\\server\\share", refused, refused},
        {"javascript:alert(1)", refused, refused},
        {"JaVaScRiPt:alert(1)", refused, refused},
        {"&#106;avascript:alert(1)", refused, refused},
        {"data:text/html,x", refused, refused},
        {"file:///etc/passwd", refused, refused},
        {"http://user@example.org", refused, refused},
        {"https://user:pass@example.org", refused, refused},
        {"http://exa\tmple.org", refused, refused},
        {"http://a.org/&#9;x", refused, refused},
        {"", refused, refused},
        {"   ", refused, refused},
        {"vbscript:[bad", refused, refused},
        {"https://[unclosed", "https://[unclosed", "https://[unclosed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(safeURL(c.destination, false), c.link) << "link: " << c.destination;
        EXPECT_EQ(safeURL(c.destination, true), c.image) << "image: " << c.destination;
    }
}

TEST(HTMLLinkText, DecodesEscapesAndReferences) {
    EXPECT_EQ(decodeLinkText("a\\)b\\\\c\\d&amp;&#x41;&nope;"), "a)b\\c\\d&A&nope;");
    EXPECT_EQ(decodeCharacterReferences("a\\)&lt;"), "a\\)<");
    EXPECT_EQ(decodeCharacterReferences("\xFF&amp;"), "\xEF\xBF\xBD&");
}

TEST(HTMLLinkRendering, Links) {
    const RenderCase cases[] = {
        {"[a](http://x.org \"T\\\"q\")", "<p><a href=\"http://x.org\" title=\"T&quot;q\">a</a></p>\n"},
        {"[a](<http://x.org/a b>)", "<p><a href=\"http://x.org/a b\">a</a></p>\n"},
        {"[a](http://x.org/a\\)b)", "<p><a href=\"http://x.org/a)b\">a</a></p>\n"},
        {"[a](#frag)", "<p><a href=\"#frag\">a</a></p>\n"},
        {"[a](http://x.org \"\")", "<p><a href=\"http://x.org\">a</a></p>\n"},
        {"[*a*](javascript:x)", "<p><em>a</em></p>\n"},
        {"[a](/rooted)", "<p>a</p>\n"},
        {"<a@b.org> and x@y.org", "<p><a href=\"mailto:a@b.org\">a@b.org</a> and <a href=\"mailto:x@y.org\">x@y.org</a></p>\n"},
        {"<https://a.org/x\\_y>", "<p><a href=\"https://a.org/x\\_y\">https://a.org/x\\_y</a></p>\n"},
        {"www.example.com", "<p><a href=\"http://www.example.com\">www.example.com</a></p>\n"},
        {"[r][def]\n\n[def]: http://d.org 'Ti'", "<p><a href=\"http://d.org\" title=\"Ti\">r</a></p>\n"},
        {"[r][bad]\n\n[bad]: javascript:x", "<p>r</p>\n"},
        {"[r\\*][none] and [x]", "<p>[r*][none] and [x]</p>\n"},
        {"[a <b>](http://x.org)", "<p><a href=\"http://x.org\">a &lt;b&gt;</a></p>\n"},
    };
    expectBodies(cases);
}

// A reference label is matched on its content: the container prefixes of
// the lines it runs over are not part of it, at any depth; an undefined
// reference is shown as written, without them.
TEST(HTMLLinkRendering, ReferenceLabelsOverContainerLines) {
    const RenderCase cases[] = {
        {"> [a\n> b][]\n\n[a b]: http://u.org", "<blockquote>\n<p><a href=\"http://u.org\">a\nb</a></p>\n</blockquote>\n"},
        {"> [t][a\n> b]\n\n[a b]: http://u.org", "<blockquote>\n<p><a href=\"http://u.org\">t</a></p>\n</blockquote>\n"},
        {"> [zz\n> b][]", "<blockquote>\n<p>[zz\nb][]</p>\n</blockquote>\n"},
        {"> - [a\n>   b][]\n\n[a b]: http://u.org",
         "<blockquote>\n<ul>\n<li><p><a href=\"http://u.org\">a\nb</a></p>\n</li>\n</ul>\n</blockquote>\n"},
        {"- > [a\n  > b][]\n\n[a b]: http://u.org",
         "<ul>\n<li><blockquote>\n<p><a href=\"http://u.org\">a\nb</a></p>\n</blockquote>\n</li>\n</ul>\n"},
        {"- > [zz\n  > b][]", "<ul>\n<li><blockquote>\n<p>[zz\nb][]</p>\n</blockquote>\n</li>\n</ul>\n"},
    };
    expectBodies(cases);
}

TEST(HTMLLinkRendering, Images) {
    const RenderCase cases[] = {
        {"![an *alt* `c`](p.png \"T\")", "<p><img src=\"p.png\" alt=\"an alt c\" title=\"T\"></p>\n"},
        {"![](p.png)", "<p><img src=\"p.png\" alt=\"\"></p>\n"},
        {"![alt](#frag)", "<p>alt</p>\n"},
        {"![alt](mailto:a@b.c)", "<p>alt</p>\n"},
        {"![](javascript:x)", "<p>![](javascript:x)</p>\n"},
        {"![a\nb](p.png)", "<p><img src=\"p.png\" alt=\"a b\"></p>\n"},
        {"[![in](i.png)](http://x.org)", "<p><a href=\"http://x.org\"><img src=\"i.png\" alt=\"in\"></a></p>\n"},
    };
    expectBodies(cases);
}

TEST(HTMLLinkRendering, LinkAndPictureStyles) {
    VeltoThemeDefinition theme;
    theme.link = VeltoThemeColorToken::fromRGB(0x0000ff);
    theme.rhythm.linkUnderlineAlpha = 0.5;
    theme.rhythm.pictureRadius = 4;
    const std::string html = exported("[a](http://x.org) ![b](p.png)", ContainerEngine::windowChunkBytes,
                                      std::nullopt, EditorHTMLExportStyle(theme, 100));
    EXPECT_NE(html.find("<a href=\"http://x.org\" style=\"color:#0000ff;text-decoration-color:rgba(0,0,255,0.5);"
                        "text-underline-offset:0.14em\">a</a>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<img src=\"p.png\" alt=\"b\" style=\"display:inline-block;max-width:100%;height:auto;"
                        "border-radius:4px;vertical-align:middle\">"),
              std::string::npos)
        << html;
}

} // namespace
} // namespace velto
