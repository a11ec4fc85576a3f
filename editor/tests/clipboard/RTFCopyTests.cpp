/*
 * Checks the RTF written for a copy at two levels. The first test converts whole Markdown snippets
 * and compares the styled body; the second drives the escaping function directly on a writer with
 * a byte limit and looks at the bytes it collected.
 */
#include "editor/clipboard/ClipboardRTFCopy.hpp"

#include <gtest/gtest.h>

#include <string>

#include "editor/tests/clipboard/ClipboardTestSupport.hpp"

namespace velto {
namespace {

using ClipboardTestSupport::rtfBodyOf;

TEST(ClipboardRTFCopy, WritesStyledRuns) {
    // The space after a control word only ends it, so "\b0" followed by two spaces is the
    // delimiter plus one real space. List numbers restart at 1 here, even for a list that begins
    // at 5.
    const std::pair<std::string, std::string> cases[] = {
        {"a **b** c", "a \\b b\\b0  c\\par\n"},
        {"***x***", "\\i \\b x\\b0 \\i0 \\par\n"},
        {"**a *b***", "\\b a \\i b\\i0 \\b0 \\par\n"},
        {"###### H", "{\\b H}\\par\n"},
        {"5. a\n6. b\n", "\\b 1.\\b0 a\\par\n\\b 2.\\b0 b\\par\n"},
        {"- a\n  - b\n", "\\bullet a\\bullet b\\par\n\\par\n"},
        {"| a | b |\n|---|---|\n| c | d |\n", "a\\tab b\\par\nc\\tab d\\par\n"},
        {"```\none\ntwo\n```\n", "{\\f1 one\\line two}\\par\n"},
        {"`x`", "{\\f1 x}\\par\n"},
        {"~~s~~", "\\strike s\\strike0 \\par\n"},
        {"a\tb { } \\\\", "a\\u9?b \\{ \\} \\\\\\par\n"},
        {"==h== $m$", "==h== $m$\\par\n"},
        // Raised and lowered runs and footnotes are written as what they are,
        // not as their markup.
        {"a[^1] <sup>2</sup> <sub>i</sub> <ins>u</ins>", "a{\\super 1} {\\super 2} {\\sub i} {\\ul u}\\par\n"},
        {"[^n]: a *b*\n", "{\\super n} a \\i b\\i0 \\par\n"},
        // A soft break joins the lines of a paragraph; a hard one breaks it.
        {"a\nb  \nc", "a b\\line c\\par\n"},
        {"> one\n> two\n", "one two\\par\n\\par\n"},
        {"[link](http://x) ![alt](y.png)", "link alt\\par\n"},
        {"> [!NOTE] Title\n> body\n", "Title\\line body\\par\n\\par\n"},
        {"***\n", "\\ulnone --------------------------------\\ulnone\\par\n"},
    };
    for (const auto& [markdown, body] : cases) {
        EXPECT_EQ(rtfBodyOf(markdown), body) << markdown;
    }
}

TEST(ClipboardRTFCopy, EscapesScalars) {
    // RTF takes signed 16-bit numbers, so units above 32767 have 65536 subtracted: U+FFFD is 65533
    // and becomes -3. U+1F600 needs two surrogates, 55357 and 56832, written as -10179 and -8704.
    const std::pair<std::string, std::string> cases[] = {
        {"\xC3\xA9", "\\u233?"},
        {"\xE2\x82\xAC", "\\u8364?"},
        {"\xEF\xBF\xBD", "\\u-3?"},
        {"\xF0\x9F\x98\x80", "\\u-10179?\\u-8704?"},
        {"a\r\nb", "a\\line b"},
        {"\x7F", "\\u127?"},
        {"", ""},
    };
    for (const auto& [text, escaped] : cases) {
        ClipboardRTFWriter writer(1000);
        ASSERT_TRUE(appendRTFEscaped(text, writer));
        EXPECT_EQ(std::string(writer.bytes.begin(), writer.bytes.end()), escaped);
    }
    // "ab" takes 2 of the 8 bytes and the euro escape needs 7, so it is refused whole while the
    // text already written stays.
    ClipboardRTFWriter tight(8);
    EXPECT_FALSE(appendRTFEscaped("ab\xE2\x82\xAC", tight));
    EXPECT_EQ(std::string(tight.bytes.begin(), tight.bytes.end()), "ab") << "a scalar's escape is one piece";
}

} // namespace
} // namespace velto
