/*
 * Runs Markdown through the clipboard code and compares the plain text that comes out with a
 * written expectation, character for character. The tables go through the helper plainOf. The list
 * number test works a level lower: it parses, builds the node tree from the spans and asks for the
 * number of the first root. The large copy takes the full payload call instead, so it can look at
 * the HTML of the same input as well.
 */
#include "editor/clipboard/ClipboardPlainTextWriter.hpp"

#include <gtest/gtest.h>

#include <string>

#include "editor/tests/clipboard/ClipboardTestSupport.hpp"

namespace velto {
namespace {

using ClipboardTestSupport::plainOf;

// The name only labels a failure. The plain text is matched exactly, so a missing or extra newline
// at its end counts as a difference.
struct PlainCase {
    const char* name;
    std::string markdown;
    std::string plain;
};

TEST(ClipboardPlainText, WritesTextWithoutMarkup) {
    // Some odd-looking values are exact: three newlines follow a nested list before "2. d", and
    // four follow a quote before "after". References are resolved once only, so "&amp;lt;" gives
    // "&lt;" and is not decoded again to "<".
    const PlainCase cases[] = {
        {"two paragraphs", "one\n\ntwo\n", "one\n\ntwo"},
        {"heading without number signs", "## Title *x*\n\nbody", "Title x\n\nbody"},
        {"ordered list keeps its start", "3. a\n4. b\n", "3. a\n4. b"},
        {"unordered list has no markers", "- a\n- b\n", "a\nb"},
        {"nested list", "1. a\n   - b\n   - c\n2. d\n", "1. a\nb\nc\n\n\n2. d"},
        {"two paragraphs of one item run together", "- a\n\n  b\n", "ab"},
        {"table cells by tabs", "| a | b |\n|---|---|\n| c | d |\n", "a\tb\nc\td"},
        {"link text only", "see [the site](http://x.org \"t\")", "see the site"},
        {"image alternative text only", "![a *cat*](cat.png)", "a cat"},
        {"hard and soft breaks", "a  \nb\nc", "a\nb c"},
        {"references resolved in text", "a &lt; b &amp;lt;", "a < b &lt;"},
        {"references kept in math and superscript", "$&lt;$ <sup>&lt;</sup>", "$&lt;$ <sup>&lt;</sup>"},
        {"references kept in code spans", "`&lt;`", "&lt;"},
        {"escapes dropped", "\\*not\\* emphasis", "*not* emphasis"},
        {"emoji shortcode kept as written", "hi :smile: there", "hi :smile: there"},
        {"thematic break", "a\n\n---\n\nb", "a\n\n---\n\nb"},
        {"blank lines around trimmed", "\n\n\nx\n\n\n", "x"},
        {"fenced code keeps its lines", "```\nx\n\n  y\n```\n", "x\n\n  y"},
        {"indented code keeps its lines", "    x\n    y\n", "x\ny"},
        {"empty fenced block keeps its fences", "```\n```\n", "```\n```"},
        {"strikethrough, highlight, emphasis", "~~s~~ ==h== *e* **b**", "s h e b"},
        {"callout title on its own line", "> [!TIP] Title *x*\n> body\n", "Title x\nbody"},
        {"callout without title", "> [!NOTE]\n> body\n", "body"},
        {"block quote adds its own break", "> q\n\nafter", "q\n\n\n\nafter"},
        {"footnote reference as source", "a[^1]\n\n[^1]: note", "a[^1]\n\n[^1]: note"},
    };
    for (const PlainCase& c : cases) {
        EXPECT_EQ(plainOf(c.markdown), c.plain) << c.name;
    }
}

// A line that opens with a tab is indented code in Markdown, so the tab counts as block markup and
// is absent from the result.
TEST(ClipboardPlainText, TrimsOnlyNewlinesAtTheEnds) {
    // Leading spaces of the first line are not newlines and stay.
    EXPECT_EQ(plainOf("\n\n\ta b\n\n"), "a b");
    // A CRLF goes as a whole; no carriage return may be left behind.
    EXPECT_EQ(plainOf("x\r\n"), "x");
}

TEST(ClipboardPlainText, ListStartNumberComesFromTheFirstItem) {
    const EditorClipboardLimits limits = EditorClipboardLimits::standard();
    // Nine digits is the longest list number CommonMark allows. A bulleted list has no number of
    // its own and answers 1.
    for (const auto& [markdown, start] : std::vector<std::pair<std::string, uint64_t>>{
             {"7. a\n8. b\n", 7}, {"1) a\n", 1}, {"123456789. a\n", 123456789}, {"- a\n", 1}}) {
        const ClipboardParse parse = EditorClipboard::parse(markdown, limits);
        const ClipboardNodes roots = ClipboardNode::tree(parse.spans);
        // Must stop the test here, since front() below needs an element.
        ASSERT_FALSE(roots.empty()) << markdown;
        EXPECT_EQ(listStartNumber(*roots.front(), parse), start) << markdown;
    }
}

TEST(ClipboardPlainText, ManyListsAndLinksInOneLargeCopy) {
    // Each list and link looks up its own tokens; a scan of every span per
    // lookup would make a copy of this size take minutes.
    std::string markdown;
    std::string expected;
    // The unindented "para" ends the list before it, so the input holds 20000 separate lists,
    // numbered 2 to 20001. Starting at 2 keeps the answer 1, which a list without a number gives,
    // from passing by chance.
    for (int i = 0; i < 20000; ++i) {
        markdown += std::to_string(i + 2) + ". [l" + std::to_string(i) + "](u" + std::to_string(i) + ")\n\npara\n\n";
        expected += std::to_string(i + 2) + ". l" + std::to_string(i) + "\n\npara\n\n";
    }
    const std::optional<EditorClipboardPayload> payload =
        EditorClipboard::payload(markdown, EditorClipboardLimits::standard());
    ASSERT_TRUE(payload.has_value());
    // The loop leaves a blank line after the last "para", but the writer trims newlines at the
    // end, so the expectation has to lose them too.
    while (expected.ends_with('\n')) {
        expected.pop_back();
    }
    EXPECT_EQ(payload->plainText, expected);
    // Finding the last link shows that the HTML reaches the end of the input.
    EXPECT_NE(payload->html.find("<a href=\"u19999\">l19999</a>"), std::string::npos);
}

} // namespace
} // namespace velto
