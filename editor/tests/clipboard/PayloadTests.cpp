/*
 * Copied Markdown is turned into four flavours, the Markdown itself, plain text, HTML and RTF, and
 * their sizes are held against the limits. The input limit is checked on the Markdown's UTF-8
 * bytes, the output limit on the finished flavours with their frames. If one flavour does not fit,
 * the whole payload is refused, and so is a conversion to plain text alone. The last test builds
 * the flavours straight from a parse.
 */
#include "editor/clipboard/EditorClipboard.hpp"

#include <gtest/gtest.h>

#include <string>

#include "editor/tests/clipboard/ClipboardTestSupport.hpp"

namespace velto {
namespace {

using ClipboardTestSupport::copied;

// Only the byte limits vary in these tests; 512 start tags and 64 open elements matter for pasted
// HTML.
EditorClipboardLimits withBytes(int64_t input, int64_t output) { return {input, output, 512, 64}; }

TEST(ClipboardPayload, EmptyTextGivesTheFramesAlone) {
    const EditorClipboardPayload payload = copied("");
    EXPECT_EQ(payload.markdown, "");
    EXPECT_EQ(payload.plainText, "");
    EXPECT_EQ(payload.html, std::string(EditorClipboard::htmlFragmentHead) + std::string(EditorClipboard::htmlFragmentTail));
    // The sizes are written out because the limit tests below count on them: 99 bytes of HTML
    // frame, and 67 of RTF, which are the 66 of the header and the closing brace.
    EXPECT_EQ(payload.html.size(), 99u);
    EXPECT_EQ(std::string(payload.rtf.begin(), payload.rtf.end()), std::string(EditorClipboard::rtfHeader) + "}");
    EXPECT_EQ(payload.rtf.size(), 67u);
}

// The Markdown flavour keeps the CR LF, the trailing spaces and the outer blank lines, so pasting
// it back gives the same bytes. The plain text is the rendered content without them.
TEST(ClipboardPayload, MarkdownFlavourIsTheTextUnchanged) {
    const std::string text = "\n\n  # T  \r\nline  \r\n\n";
    const EditorClipboardPayload payload = copied(text);
    EXPECT_EQ(payload.markdown, text);
    EXPECT_EQ(payload.plainText, "T\n\nline");
}

TEST(ClipboardPayload, InputLimitCountsUTF8Bytes) {
    const std::string euros = "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"; // three characters, nine bytes
    EXPECT_TRUE(EditorClipboard::payload(euros, withBytes(9, 1000)).has_value());
    EXPECT_FALSE(EditorClipboard::payload(euros, withBytes(8, 1000)).has_value());
    EXPECT_TRUE(EditorClipboard::plainTextFromMarkdown(euros, withBytes(9, 1000)).has_value());
    EXPECT_FALSE(EditorClipboard::plainTextFromMarkdown(euros, withBytes(8, 1000)).has_value());
    // An empty text needs no input bytes, so even a limit of 0 lets it through.
    EXPECT_TRUE(EditorClipboard::payload("", withBytes(0, 1000)).has_value());
    EXPECT_FALSE(EditorClipboard::payload("a", withBytes(0, 1000)).has_value());
}

TEST(ClipboardPayload, OutputLimitAppliesToEveryFlavour) {
    // "abc" gives the body "<p>abc</p>\n" (11 bytes): the HTML needs 110, the
    // RTF 66 + 8 + 1 = 75 and the plain text 3.
    EXPECT_TRUE(EditorClipboard::payload("abc", withBytes(100, 110)).has_value());
    // The body's 11 bytes and the frame's 99 make 110. The RTF and the plain text would fit in
    // 109, but the HTML does not, so no payload is returned.
    EXPECT_FALSE(EditorClipboard::payload("abc", withBytes(100, 109)).has_value());
    EXPECT_FALSE(EditorClipboard::payload("", withBytes(100, 98)).has_value()) << "the HTML frame alone is 99 bytes";
    EXPECT_TRUE(EditorClipboard::payload("", withBytes(100, 99)).has_value());
    // The plain text fits but the framed HTML does not: the plain-text
    // conversion fails too.
    EXPECT_FALSE(EditorClipboard::plainTextFromMarkdown("abc", withBytes(100, 109)).has_value());
    EXPECT_EQ(EditorClipboard::plainTextFromMarkdown("abc", withBytes(100, 110)), "abc");
    // The RTF is the largest flavour here: a heading of escaped characters.
    std::string heading = "# ";
    // Each é is two bytes in the source and a longer escape in RTF. The heading is 42 bytes, well
    // inside the input limit of 100, so only the output limit decides below.
    for (int i = 0; i < 20; ++i) {
        heading += "\xC3\xA9";
    }
    const EditorClipboardPayload payload = copied(heading);
    // Without this the last two checks would prove nothing about RTF: a larger HTML flavour would
    // then set the limit.
    ASSERT_GT(payload.rtf.size(), payload.html.size());
    const auto rtfSize = static_cast<int64_t>(payload.rtf.size());
    EXPECT_TRUE(EditorClipboard::payload(heading, withBytes(100, rtfSize)).has_value());
    EXPECT_FALSE(EditorClipboard::payload(heading, withBytes(100, rtfSize - 1)).has_value());
}

TEST(ClipboardPayload, NegativeLimitsRefuseEverythingButTheEmptyInput) {
    const EditorClipboardLimits zero(-5, -5, -5, -5);
    // The empty input has nothing to refuse on the input side; the 99 bytes of HTML frame are what
    // does not fit.
    EXPECT_FALSE(EditorClipboard::payload("", zero).has_value()) << "no room for the frames";
    EXPECT_FALSE(EditorClipboard::plainTextFromMarkdown("a", zero).has_value());
}

TEST(ClipboardPayload, FlavoursOfOneParse) {
    // flavours takes no limits of its own, so they are given to the parse.
    const ClipboardParse parse = EditorClipboard::parse("*a*", EditorClipboardLimits::standard());
    const std::optional<EditorClipboard::Flavours> flavours = EditorClipboard::flavours(parse);
    ASSERT_TRUE(flavours.has_value());
    EXPECT_EQ(flavours->plainText, "a");
    EXPECT_EQ(flavours->html, std::string(EditorClipboard::htmlFragmentHead) + "<p><em>a</em></p>\n" +
                                  std::string(EditorClipboard::htmlFragmentTail));
    // In RTF the space after a control word ends that word and is not text, so "\i a\i0 " holds
    // the letter alone.
    EXPECT_EQ(std::string(flavours->rtf.begin(), flavours->rtf.end()),
              std::string(EditorClipboard::rtfHeader) + "\\i a\\i0 \\par\n}");
}

} // namespace
} // namespace velto
