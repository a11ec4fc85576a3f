/*
 * Tests the recogniser that turns a whole HTML block into spans when it stays within a supported
 * subset of tags, and refuses it otherwise. The helpers split a text into lines, run the
 * recogniser over a source holding the same bytes and render the spans as strings, so a table row
 * can state the full expected output. An empty optional means the block was refused as a whole,
 * with no partial spans. The later tests probe what leads to refusal: unsupported or badly nested
 * markup, script links in plain or encoded form, and size limits.
 */
#include <gtest/gtest.h>

#include "markdown/features/HtmlFlowSyntax.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"
#include "markdown/tests/features/MarkupTestSupport.hpp"

namespace velto {
namespace {

using markup_testing::show;

// The block's lines as the container engine hands them over.
std::vector<InlineLine> linesOf(std::string_view text) {
    std::vector<InlineLine> lines;
    uint64_t start = 0;
    while (true) {
        const std::size_t newline = text.find('\n', start);
        // The last line has no newline, so its content end and full end coincide. A text ending in
        // '\n' gets an extra empty line here, and an empty text gives one empty line rather than
        // none.
        if (newline == std::string_view::npos) {
            lines.push_back(InlineLine{ByteRange{start, text.size()}, text.size()});
            return lines;
        }
        // The second value lies past the newline and equals the next line's start, so consecutive
        // lines leave no byte of the text uncovered.
        lines.push_back(InlineLine{ByteRange{start, newline}, newline + 1});
        start = newline + 1;
    }
}

std::optional<std::vector<std::string>> recognise(std::string_view text, uint16_t baseDepth = 0) {
    // Source and lines are built from the same text, which makes the line offsets valid source
    // offsets; show also needs that text to print what each span covers.
    BufferMarkdownSource source(testing::bytesOf(text));
    const auto lines = linesOf(text);
    const auto spans = HtmlFlowSyntax::spans(source, lines, baseDepth);
    if (!spans) {
        return std::nullopt;
    }
    return show(*spans, text);
}

// Each expected string gives the kind, the covered text with '/' for a newline, the depth and, if
// there is one, the role. "lineBreak~" comes from a newline in the source and "lineBreak!" from a
// <br>. The lists are compared in order: a paragraph or link follows its contents, while an image
// precedes its parts.
TEST(HtmlFlowSyntax, SpansOfTheSubset) {
    using Spans = std::vector<std::string>;
    struct Case {
        const char* label;
        std::string text;
        // Shifts every depth in the result: with 2, the region tags and the paragraph sit at 2 and
        // the text at 3, where a base of 0 would give 0 and 1.
        uint16_t baseDepth;
        // Tags around a paragraph lie outside its span, but a <p> and its </p> lie within it. A
        // paragraph with nothing between its tags gives only the two tag markers and no paragraph
        // span. For an image, the paragraph is at 0, the image at 1 and its attribute pieces at 2,
        // and those pieces join up to cover the tag from '<' to '>'.
        Spans spans;
    };
    const Case cases[] = {
        {"centred region", "<div align=center>\nHello\n</div>", 0,
         {"htmlBlock '<div align=center>' 0 htmlCenteredRegionOpen", "lineBreak~ '/' 1", "text 'Hello' 1",
          "lineBreak~ '/' 1", "paragraph 'Hello' 0", "htmlBlock '</div>' 0 htmlRegionClose"}},
        {"plain region at depth 2", "<div>\nHi\n</div>", 2,
         {"htmlBlock '<div>' 2 htmlRegionOpen", "lineBreak~ '/' 3", "text 'Hi' 3", "lineBreak~ '/' 3",
          "paragraph 'Hi' 2", "htmlBlock '</div>' 2 htmlRegionClose"}},
        {"centre tag", "<center>x</center>", 0,
         {"htmlBlock '<center>' 0 htmlCenteredRegionOpen", "text 'x' 1", "paragraph 'x' 0",
          "htmlBlock '</center>' 0 htmlRegionClose"}},
        {"centred paragraph", "<p align=Center>Hi</p>", 0,
         {"htmlBlock '<p align=Center>' 1 htmlCenteredTag", "text 'Hi' 1", "htmlBlock '</p>' 1 htmlTagMarker",
          "paragraph '<p align=Center>Hi</p>' 0"}},
        {"'centered' counts", "<p align=' centered'>a</p>", 0,
         {"htmlBlock '<p align=' centered'>' 1 htmlCenteredTag", "text 'a' 1", "htmlBlock '</p>' 1 htmlTagMarker",
          "paragraph '<p align=' centered'>a</p>' 0"}},
        {"empty paragraph", "<p></p>", 0, {"htmlBlock '<p>' 1 htmlTagMarker", "htmlBlock '</p>' 1 htmlTagMarker"}},
        {"image", "<img src=a.png alt=cat width=40>", 0,
         {"image '<img src=a.png alt=cat width=40>' 1", "htmlBlock '<img src=' 2 htmlTagMarker",
          "image 'a.png' 2 linkDestination", "htmlBlock ' alt=' 2 htmlTagMarker", "text 'cat' 2",
          "htmlBlock ' width=' 2 htmlTagMarker", "htmlBlock '40' 2 htmlImageWidth", "htmlBlock '>' 2 htmlTagMarker",
          "paragraph '<img src=a.png alt=cat width=40>' 0"}},
        {"image with quoted height", "<img height=\"9\" src='b'>", 0,
         {"image '<img height=\"9\" src='b'>' 1", "htmlBlock '<img height=\"' 2 htmlTagMarker",
          "htmlBlock '9' 2 htmlImageHeight", "htmlBlock '\" src='' 2 htmlTagMarker", "image 'b' 2 linkDestination",
          "htmlBlock ''>' 2 htmlTagMarker", "paragraph '<img height=\"9\" src='b'>' 0"}},
        {"link", "<a href=page.html>x</a>", 0,
         {"htmlBlock '<a href=' 2 htmlTagMarker", "link 'page.html' 2 linkDestination",
          "htmlBlock '>' 2 htmlTagMarker", "text 'x' 2", "htmlBlock '</a>' 2 htmlTagMarker",
          "link '<a href=page.html>x</a>' 1", "paragraph '<a href=page.html>x</a>' 0"}},
        {"line break in loose text", "a<br>b", 0,
         {"text 'a' 1", "lineBreak! '<br>' 1", "htmlBlock '<br>' 1 htmlTagMarker", "text 'b' 1",
          "paragraph 'a<br>b' 0"}},
        {"picture with sources", "<picture>\n<source srcset=x>\n<img src=y>\n</picture>", 0,
         {"htmlBlock '<picture>' 0 htmlTagMarker", "htmlBlock '<source srcset=x>' 0 htmlTagMarker",
          "image '<img src=y>' 1", "htmlBlock '<img src=' 2 htmlTagMarker", "image 'y' 2 linkDestination",
          "htmlBlock '>' 2 htmlTagMarker", "lineBreak~ '/' 1", "htmlBlock '</picture>' 1 htmlTagMarker",
          "paragraph '<img src=y>' 0"}},
        {"less-than and comment stay text", "<div>\na < b <!-- c -->\n</div>", 0,
         {"htmlBlock '<div>' 0 htmlRegionOpen", "lineBreak~ '/' 1", "text 'a < b <!-- c -->' 1", "lineBreak~ '/' 1",
          "paragraph 'a < b <!-- c -->' 0", "htmlBlock '</div>' 0 htmlRegionClose"}},
        {"references", "<p>&amp; &nope;</p>", 0,
         {"htmlBlock '<p>' 1 htmlTagMarker", "text '&amp;' 1 characterReference", "text ' &nope;' 1",
          "htmlBlock '</p>' 1 htmlTagMarker", "paragraph '<p>&amp; &nope;</p>' 0"}},
        {"break swallows the next line's indentation", "a\n   b", 0,
         {"text 'a' 1", "lineBreak~ '/   ' 1", "text 'b' 1", "paragraph 'a/   b' 0"}},
        {"new paragraph closes the previous", "<p>a\n<p>b</p>", 0,
         {"htmlBlock '<p>' 1 htmlTagMarker", "text 'a' 1", "lineBreak~ '/' 1", "paragraph '<p>a/' 0",
          "htmlBlock '<p>' 1 htmlTagMarker", "text 'b' 1", "htmlBlock '</p>' 1 htmlTagMarker",
          "paragraph '<p>b</p>' 0"}},
        {"a safe link target", "<a href=\"javascripts.html\">x</a>", 0,
         {"htmlBlock '<a href=\"' 2 htmlTagMarker", "link 'javascripts.html' 2 linkDestination",
          "htmlBlock '\">' 2 htmlTagMarker", "text 'x' 2", "htmlBlock '</a>' 2 htmlTagMarker",
          "link '<a href=\"javascripts.html\">x</a>' 1", "paragraph '<a href=\"javascripts.html\">x</a>' 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto spans = recognise(c.text, c.baseDepth);
        // A refusal has to stop the test here, since the next line dereferences the result.
        ASSERT_TRUE(spans);
        EXPECT_EQ(*spans, c.spans);
    }
}

// One offending construct is enough to refuse the entire block, even when the rest of it is in the
// subset.
TEST(HtmlFlowSyntax, Refusals) {
    std::string manyTags;
    // A single <br> is accepted in the table above and 513 of them make only 2052 bytes, far below
    // the size limit, so this text is refused for its number of tags.
    for (int index = 0; index < 513; ++index) {
        manyTags += "<br>";
    }
    struct Case {
        const char* label;
        std::string text;
    };
    // The nesting rows use tags that are accepted elsewhere, so the refusal comes from their
    // arrangement. In the encoded rows the value must be decoded before its scheme is compared:
    // "&#106;" is 'j', and without the ';' the number simply ends at the first non-digit, the 'a'.
    // Tabs and newlines inside the scheme are dropped, whether raw or written as references.
    const Case cases[] = {
        {"tag outside the subset", "<span>x</span>"},
        {"event handler", "<a onclick=f()>x</a>"},
        {"script link", "<a href= JavaScript:x>x</a>"},
        {"script image", "<img src='javascript:x'>"},
        {"region inside a link", "<a href=x><div></div></a>"},
        {"closing paragraph without opener", "</p>"},
        {"unclosed link", "<a href=x>x"},
        {"closing image", "</img>"},
        {"closing break", "</br>"},
        {"too many tags", manyTags},
        {"attribute on a closing tag", "<div></div x>"},
        {"unterminated tag", "<div"},
        {"unterminated quote", "<a href='x>y</a>"},
        {"empty attribute name", "<a =x>y</a>"},
        {"picture inside a picture", "<picture><picture></picture></picture>"},
        {"paragraph inside a picture", "<picture><p></picture>"},
        {"link inside a link", "<a href=x><a href=y>z</a></a>"},
        // Encoded and split forms of the same script scheme.
        {"reference-encoded letter", "<a href=\"&#106;avascript:x\">x</a>"},
        {"decimal reference without ';'", "<a href=\"&#106avascript:x\">x</a>"},
        {"encoded colon", "<a href=\"javascript&colon;x\">x</a>"},
        {"encoded tab inside", "<a href=\"java&#9;script:x\">x</a>"},
        {"raw tab inside", "<a href=\"java\tscript:x\">x</a>"},
        {"split over two lines", "<a href=\"java\nscript:x\">x</a>"},
        {"encoded leading space", "<img src=\"&#32;&#1;javascript:x\">"},
        {"named tab reference", "<a href=\"jav&Tab;ascript:x\">x</a>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(recognise(c.text), std::nullopt);
    }
}

// The two empty cases differ: recognise("") passes one line of length zero, while the direct call
// passes no lines at all.
TEST(HtmlFlowSyntax, RegionLimits) {
    EXPECT_EQ(recognise(""), std::nullopt) << "empty region";
    BufferMarkdownSource source(testing::bytesOf("x"));
    EXPECT_EQ(HtmlFlowSyntax::spans(source, {}, 0), std::nullopt) << "no lines";
    // One byte over the limit. Removing it leaves 65536, which is accepted, so the limit itself is
    // still allowed.
    std::string large(65537, 'a');
    EXPECT_EQ(recognise(large), std::nullopt);
    large.pop_back();
    EXPECT_TRUE(recognise(large));
    // Lines reaching past the source's end give a short read.
    const std::vector<InlineLine> lines{InlineLine{ByteRange{0, 5}, 5}};
    // The source holds one byte but the line claims five, and the short read leads to a refusal
    // instead of spans over bytes that don't exist.
    EXPECT_EQ(HtmlFlowSyntax::spans(source, lines, 0), std::nullopt);
}

// Calls the URL check directly, without a tag around the value. It ignores case, skips leading
// blanks, drops tabs and line breaks inside the scheme and decodes references first, in line with
// how browsers read a URL.
TEST(HtmlFlowSyntax, ScriptUrls) {
    struct Case {
        const char* label;
        std::string value;
        bool script;
    };
    // The false rows mark where the check stops. "javascript.html" lacks the colon, a space inside
    // the scheme isn't dropped as a tab would be, and "&#0;" isn't skipped as a leading blank, so
    // the name after it doesn't count. Leading zeros don't matter: "&#0000106;" is still 106, the
    // letter 'j'.
    const Case cases[] = {
        {"plain", "javascript:x", true},
        {"upper case after blanks", " \n\tJaVaScRiPt:x", true},
        {"decimal reference with leading zeros", "&#0000106;avascript:x", true},
        {"reference for the colon", "javascript&#58;x", true},
        {"carriage return inside", "javas\rcript:x", true},
        {"a relative page", "javascript.html", false},
        {"another scheme", "https://x", false},
        {"zero reference is not a blank", "&#0;javascript:x", false},
        {"scheme split by a space", "java script:x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A view into c.value without a copy, valid because the table outlives the call.
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(c.value.data()), c.value.size());
        EXPECT_EQ(HtmlFlowSyntax::isScriptUrl(bytes), c.script);
    }
}

} // namespace
} // namespace velto
