/*
 * Feeds small RTF documents to the reader and compares the Markdown it returns, where an empty
 * optional means the input was refused. Most tests go through the local read helper, which calls
 * the reader directly; the later ones use the EditorClipboard entry points, which also take a
 * plain text to compare with and can return plain text. The last test reads back RTF that the
 * editor wrote itself, tying the reader to the copy side.
 */
#include "editor/clipboard/ClipboardRTFReader.hpp"
#include "editor/clipboard/EditorClipboard.hpp"

#include <gtest/gtest.h>

#include <string>

#include "editor/tests/clipboard/ClipboardTestSupport.hpp"

namespace velto {
namespace {

using ClipboardTestSupport::bytesOf;

// The bytes sit in a named local so that they outlive the reader built over them.
std::optional<std::string> read(std::string_view rtf, const EditorClipboardLimits& limits = EditorClipboardLimits::standard()) {
    const std::vector<uint8_t> bytes = bytesOf(rtf);
    return ClipboardRTFReader(bytes, limits).read();
}

// An empty string and no value differ: "{\rtf1}" is a valid document without text, while a leading
// space or "\RTF1" is refused. Control words inside the document are looser, as "\B" and "\I" work
// like their lower-case forms.
TEST(ClipboardRTFReader, ReadsStyledText) {
    // Stray closing braces and unclosed groups are tolerated, but a broken hex escape refuses the
    // document even inside a skipped group. "\bin3 abcd" drops the three bytes after the delimiter
    // and leaves "d". Raw line ends are ignored, while "\'0a" breaks the line. A parameter too
    // large for an integer still switches bold on.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"{\\rtf1 Hello}", "Hello\n"},
        {"{\\rtf1}", ""},
        {" {\\rtf1 x}", std::nullopt},
        {"{\\RTF1 x}", std::nullopt},
        {"{\\rt", std::nullopt},
        {"{\\rtf1 a\\b b\\b0  c}", "a**b** c\n"},
        {"{\\rtf1 {\\i x}y}", "*x*y\n"},
        {"{\\rtf1 \\B x\\b0\\I y\\i0\\strike z\\strike0 w}", "**x***y*~~z~~w\n"},
        {"{\\rtf1 \\b\\i x\\plain y}", "***x***y\n"},
        {"{\\rtf1 \\b\\strike x}", "**~~x~~**\n"},
        {"{\\rtf1 \\b\\f1 x\\f0 y}", "**`x`****y**\n"},
        {"{\\rtf1 {\\fonttbl{\\f0 Helvetica;}{\\f1 Courier New;}}{\\f1 code}}", "`code`\n"},
        {"{\\rtf1 {\\f1 a`b}}", "``a\\`b``\n"},
        {"{\\rtf1 {\\*\\generator X;}text}", "text\n"},
        {"{\\rtf1 {\\colortbl;\\red0;}{\\stylesheet{x}}{\\info{\\title t}}{\\pict 0102}{\\header h}ok}", "ok\n"},
        {"{\\rtf1 a\\par b\\line c\\tab d}", "a\nb\nc\td\n"},
        {"{\\rtf1 \\emdash\\endash\\bullet}", "\xE2\x80\x94\xE2\x80\x93\xE2\x80\xA2\n"},
        {"{\\rtf1 a\\\\b\\{c\\}}", "a\\\\b{c}\n"},
        {"{\\rtf1 1*2_3}", "1\\*2\\_3\n"},
        {"{\\rtf1 a\\~b\\_c\\-d\\ e}", "a\\~b\\_cde\n"},
        {"{\\rtf1 a\\'4}", std::nullopt},
        {"{\\rtf1 a\\'zz}", std::nullopt},
        {"{\\rtf1 {\\*\\x \\'zz}}", std::nullopt},
        {"{\\rtf1 a\\", std::nullopt},
        {"{\\rtf1 \\bin3 abcd}", "d\n"},
        {"{\\rtf1 \\bin-3 ab}", "ab\n"},
        {"{\\rtf1 \\par}", "\n"},
        {"{\\rtf1 \r\na\r\n\\'0ab}", "a\nb\n"},
        {"{\\rtf1 a}}}b", "ab\n"},
        {"{\\rtf1 {{{a", "a\n"},
        {"{\\rtf1 &amp; x}", "& x\n"},
        {"{\\rtf1 \\unknownword12 x\\ul y\\ulnone z\\pard w}", "xyzw\n"},
        {"{\\rtf1 \\b99999999999999999999999999 x}", "**x**\n"},
    };
    for (const auto& [rtf, markdown] : cases) {
        EXPECT_EQ(read(rtf), markdown) << rtf;
    }
}

TEST(ClipboardRTFReader, UnicodeEscapesAndFallbackCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"{\\rtf1 \\u8364?x}", "\xE2\x82\xAC" "x\n"},
        {"{\\rtf1 \\u-3913?}", "\xEF\x82\xB7\n"},
        {"{\\rtf1 \\u55357?x}", "x\n"},
        {"{\\rtf1 \\u-70000?x}", "x\n"},
        {"{\\rtf1 \\u1114112?x}", "x\n"},
        // A surrogate pair gives its character; a lone half gives nothing.
        {"{\\rtf1 \\u-10179?\\u-8704?}", "\xF0\x9F\x98\x80\n"},
        {"{\\rtf1 \\uc0\\u-10179\\u-8704 x}", "\xF0\x9F\x98\x80x\n"},
        {"{\\rtf1 \\u-10179?a\\u-8704?b}", "ab\n"},
        {"{\\rtf1 \\u-8704?\\u-10179?c}", "c\n"},
        {"{\\rtf1 \\u-10179?{\\u-8704?}d}", "d\n"},
        // One fallback character by default, raw or as a hex escape.
        {"{\\rtf1 \\u8364\\'80}", "\xE2\x82\xAC\n"},
        {"{\\rtf1 \\u8364 Ex}", "\xE2\x82\xAC" "x\n"},
        {"{\\rtf1 \\uc0\\u8364?}", "\xE2\x82\xAC?\n"},
        {"{\\rtf1 \\uc2\\u8364\\'80\\'80x}", "\xE2\x82\xAC" "x\n"},
        {"{\\rtf1 \\uc2\\u8364?}x", "\xE2\x82\xAC" "x\n"},
        // The count belongs to the group.
        {"{\\rtf1 {\\uc0 \\u233?}\\u233?}", "\xC3\xA9?\xC3\xA9\n"},
        // A brace or a control word ends the fallback.
        {"{\\rtf1 \\uc3\\u233{\\b x}}", "\xC3\xA9**x**\n"},
        {"{\\rtf1 \\uc3\\u233\\par x}", "\xC3\xA9\nx\n"},
        {"{\\rtf1 \\uc1\\u233\\\\x}", "\xC3\xA9x\n"},
        {"{\\rtf1 \\u?x}", "x\n"},
    };
    for (const auto& [rtf, markdown] : cases) {
        EXPECT_EQ(read(rtf), std::optional<std::string>(markdown)) << rtf;
    }
}

TEST(ClipboardRTFReader, BytesMapThroughTheCodePage) {
    // Without a code page, bytes map as in Windows-1252, and page 932 gives the same result for
    // "\'e9". A byte that the page leaves undefined becomes U+FFFD instead of failing the read.
    // The font's character set does not override the document's page: "\'c0" stays Cyrillic.
    const std::pair<std::string, std::string> cases[] = {
        {"{\\rtf1 \\'80\\'e9\\'a0}", "\xE2\x82\xAC\xC3\xA9\xC2\xA0\n"},
        {"{\\rtf1 caf\xE9}", "caf\xC3\xA9\n"},
        {"{\\rtf1 \\'81}", "\xEF\xBF\xBD\n"},
        {"{\\rtf1\\ansi\\ansicpg1251 \\'c0\\'e1}", "\xD0\x90\xD0\xB1\n"},
        {"{\\rtf1\\ansi\\ansicpg1253 \\'e1}", "\xCE\xB1\n"},
        {"{\\rtf1\\ansi\\ansicpg874 \\'a1\\'db}", "\xE0\xB8\x81\xEF\xBF\xBD\n"},
        {"{\\rtf1\\ansi\\ansicpg1250 \\'8a}", "\xC5\xA0\n"},
        {"{\\rtf1\\ansi\\ansicpg932 \\'e9}", "\xC3\xA9\n"},
        {"{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset238 A;}}\\'c0}", "\xD0\x90\n"},
    };
    for (const auto& [rtf, markdown] : cases) {
        EXPECT_EQ(read(rtf), std::optional<std::string>(markdown)) << rtf;
    }
}

TEST(ClipboardRTFReader, RunLimit) {
    // 8192 runs with the standard limits: alternating bold and plain.
    std::string rtf = "{\\rtf1 ";
    // A pass adds one bold and one plain run, so 4096 passes reach exactly 8192.
    for (int i = 0; i < 4096; ++i) {
        rtf += "\\b x\\b0 y";
    }
    EXPECT_TRUE(read(rtf + "}").has_value());
    EXPECT_FALSE(read(rtf + "\\b z}").has_value()) << "a new run";
    // The "z" follows the last "y" with no change of style and is still refused, so at the limit
    // no further text is accepted at all.
    EXPECT_FALSE(read(rtf + "z}").has_value()) << "even text in the last run's state";
    // The third number is the run limit. With zero, the first letter is already too much, whereas
    // the document below, which has style words but no text, passes.
    EXPECT_TRUE(read("{\\rtf1 a\\b b}", {100, 100, 0, 64}) == std::optional<std::string>()) << "no runs at all";
    EXPECT_TRUE(read("{\\rtf1 \\b\\b0}", {100, 100, 0, 64}) == std::optional<std::string>(""));
}

TEST(ClipboardRTFReader, EntryPointsAndTheirLimits) {
    const std::vector<uint8_t> rtf = bytesOf("{\\rtf1 a\\b b\\b0}"); // 16 bytes, Markdown "a**b**\n"
    // The first two numbers limit the input and output bytes. Both bounds are inclusive: 16 and 7
    // fit exactly, and one less in either place refuses the input.
    EXPECT_EQ(EditorClipboard::markdownFromRTF(rtf, std::nullopt, {16, 7, 512, 64}), "a**b**\n");
    EXPECT_FALSE(EditorClipboard::markdownFromRTF(rtf, std::nullopt, {15, 7, 512, 64}).has_value());
    EXPECT_FALSE(EditorClipboard::markdownFromRTF(rtf, std::nullopt, {16, 6, 512, 64}).has_value());
    // The plain text has neither the bold markers nor the final newline of the Markdown.
    EXPECT_EQ(EditorClipboard::plainTextFromRTF(rtf, EditorClipboardLimits::standard()), "ab");
    // Lines merged by a reader that drops a break come back from the plain text.
    const std::vector<uint8_t> merged = bytesOf("{\\rtf1 {\\b a}{\\b b}}");
    // The RTF has no break between "a" and "b", but the plain text has one. The plain text is then
    // returned as it stands, and the bold is given up for the right lines.
    EXPECT_EQ(EditorClipboard::markdownFromRTF(merged, std::string("a\nb"), EditorClipboardLimits::standard()),
              "a\nb");
    // Malformed RTF gives no value here either, rather than the text read so far.
    EXPECT_FALSE(EditorClipboard::plainTextFromRTF(bytesOf("{\\rtf1 \\'"), EditorClipboardLimits::standard()));
}

TEST(ClipboardRTFReader, ReadsTheEditorsOwnCopy) {
    const std::string markdown = "# Title\n\nSome **bold**, *italic*, ~~gone~~ and `co*de` text.\n\n"
                                 "- one\n- two\n\n\xE2\x82\xAC \xF0\x9F\x98\x80 {braces} \\\\\n";
    const std::vector<uint8_t> rtf = ClipboardTestSupport::copied(markdown).rtf;
    // The round trip keeps the text but not the whole structure: the heading returns as bold, list
    // items as lines with a literal bullet, blank lines between blocks vanish, and the star inside
    // the code span gains a backslash.
    EXPECT_EQ(EditorClipboard::markdownFromRTF(rtf, std::nullopt, EditorClipboardLimits::standard()),
              "**Title**\nSome **bold**, *italic*, ~~gone~~ and `co\\*de` text.\n"
              "\xE2\x80\xA2one\n\xE2\x80\xA2two\n\xE2\x82\xAC \xF0\x9F\x98\x80 {braces} \\\\\n");
}

} // namespace
} // namespace velto
