/*
 * Tests the building blocks of the clipboard export separately: the limits, the bounded writers,
 * the resolving of character references, the node tree and the extraction of code content. The
 * tree tests use hand-made spans where nesting alone matters and parsed Markdown where the
 * parser's spans matter. The code tests parse a snippet, build its tree and walk down to the code
 * node, or build a childless node by hand.
 */
#include "editor/clipboard/ClipboardCharacterReferences.hpp"
#include "editor/clipboard/ClipboardNode.hpp"
#include "editor/clipboard/ClipboardParse.hpp"
#include "editor/clipboard/ClipboardTextWriter.hpp"
#include "editor/clipboard/EditorClipboardLimits.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velto {
namespace {

TEST(ClipboardLimits, NegativeValuesBecomeZero) {
    // Four different negative values show that every argument is clamped, not just the first.
    const EditorClipboardLimits limits(-1, -2, -3, -4);
    EXPECT_EQ(limits, EditorClipboardLimits(0, 0, 0, 0));
    EXPECT_EQ(EditorClipboardLimits::standard(), EditorClipboardLimits(4194304, 8388608, 512, 64));
    // The same numbers in reverse order must hash differently, which a plain sum of the fields
    // would fail.
    EXPECT_NE(std::hash<EditorClipboardLimits>{}(EditorClipboardLimits(1, 2, 3, 4)),
              std::hash<EditorClipboardLimits>{}(EditorClipboardLimits(4, 3, 2, 1)));
}

TEST(ClipboardTextWriter, AppendsWholePiecesWithinTheLimit) {
    // The steps share this writer and its limit of 5, so their order matters: two bytes are used
    // first, then a refusal must leave both the text and the three free bytes untouched for the
    // next piece.
    ClipboardTextWriter writer(5);
    EXPECT_TRUE(writer.append("ab"));
    EXPECT_FALSE(writer.append("\xE2\x82\xAC\x21")) << "four bytes into three left";
    EXPECT_EQ(writer.text, "ab");
    EXPECT_TRUE(writer.append("\xE2\x82\xAC")) << "exactly the room left";
    EXPECT_EQ(writer.byteCount, 5);
    EXPECT_FALSE(writer.append("x"));
    // An empty piece fits even when no room is left.
    EXPECT_TRUE(writer.append(""));
    EXPECT_EQ(writer.text, "ab\xE2\x82\xAC");

    ClipboardRTFWriter rtf(3);
    EXPECT_TRUE(rtf.append("abc"));
    EXPECT_FALSE(rtf.append("d"));
    EXPECT_EQ(rtf.bytes.size(), 3u);
}

TEST(ClipboardCharacterReferences, ResolvesKnownReferencesUpTo128Bytes) {
    // One byte for the ampersand, 126 letters and the semicolon make 128 bytes. The name is
    // unknown, so the text must come back unchanged.
    const std::string longName = "&" + std::string(126, 'a') + ";"; // 128 bytes, unknown
    // Here the semicolon is the 129th byte (4 + 124 + 1), one past the limit, so even a known name
    // stays as written.
    const std::string farSemicolon = "&amp" + std::string(124, ' ') + ";";
    // Pairs of input and expected text. Zero, a surrogate number and a stray invalid byte each
    // become U+FFFD. The doubly escaped case shows that output is not resolved a second time.
    const std::pair<std::string, std::string> cases[] = {
        {"a &amp; b", "a & b"},
        {"&lt;&gt;&quot;&#35;&#x20AC;", "<>\"#\xE2\x82\xAC"},
        {"&#0; &#xD800;", "\xEF\xBF\xBD \xEF\xBF\xBD"},
        {"&nosuchname; & ;", "&nosuchname; & ;"},
        {"&amp;lt;", "&lt;"},
        {longName, longName},
        {farSemicolon, farSemicolon},
        {"a\xFF&amp;", "a\xEF\xBF\xBD&"},
        {"\xFF", "\xEF\xBF\xBD"},
        {"&", "&"},
    };
    for (const auto& [text, resolved] : cases) {
        EXPECT_EQ(resolveCharacterReferences(text), resolved) << text;
    }
}

// A tree from spans given as (start, end, depth, kind); every span without a role.
std::string shape(const ClipboardNodes& nodes) {
    std::string out;
    for (const auto& node : nodes) {
        // Writes each node as its start offset followed by its children in parentheses, so a root
        // at 0 with a child at 2 reads (0(2)).
        out += "(" + std::to_string(node->span.range.lowerBound) + shape(node->children) + ")";
    }
    return out;
}

// Order matters as well as range: in the second case the span 1 to 2 lies inside the first span,
// yet it becomes a root because the span at 6 came in between.
TEST(ClipboardNodeTree, NestsByDepthAndRange) {
    const auto span = [](uint64_t start, uint64_t end, uint16_t depth, std::optional<MarkdownTokenRole> role = {}) {
        return SyntaxSpan{{start, end}, role ? MarkdownKind::paragraph : MarkdownKind::text, role, depth};
    };
    // Same depth: siblings, even when the first encloses the second.
    EXPECT_EQ(shape(ClipboardNode::tree(std::vector{span(0, 10, 0), span(2, 4, 0)})), "(0)(2)");
    // Deeper but outside every open node: a new root.
    EXPECT_EQ(shape(ClipboardNode::tree(std::vector{span(0, 5, 0), span(6, 8, 1), span(1, 2, 1)})), "(0)(6)(1)");
    // Nested, then back out to the enclosing node.
    EXPECT_EQ(shape(ClipboardNode::tree(std::vector{span(0, 10, 0), span(0, 5, 1), span(1, 2, 2), span(6, 9, 1)})),
              "(0(0(1))(6))");
    // Markup tokens are skipped and do not close anything.
    EXPECT_EQ(shape(ClipboardNode::tree(
                  std::vector{span(0, 10, 0), span(0, 1, 1, MarkdownTokenRole::listMarker), span(2, 3, 1)})),
              "(0(2))");
}

TEST(ClipboardNodeTree, ReferencesAndShortcodesInTextBecomeTextNodes) {
    const ClipboardParse parse = ClipboardParse::of("a &amp; :smile: \\*", EditorClipboardLimits::standard());
    const ClipboardNodes roots = ClipboardNode::tree(parse.spans);
    // Stops the test here, since calling front on an empty list would be undefined.
    ASSERT_EQ(roots.size(), 1u);
    std::string texts;
    for (const auto& child : roots.front()->children) {
        EXPECT_EQ(child->category(), MarkdownKindCategory::text);
        // Joins the source text of each child, so the reference appears as written and not as the
        // character it stands for.
        texts += "[" + parse.text(*child) + "]";
    }
    EXPECT_EQ(texts, "[a ][&amp;][ ][:smile:][ ][*]") << "the escape's backslash is markup";
}

TEST(ClipboardCodeContent, TakesTheLinesOfACodeNode) {
    const EditorClipboardLimits limits = EditorClipboardLimits::standard();
    // Fence lines, the four-space indent and quote prefixes must go, while blank lines and deeper
    // indentation stay. Two blank lines between fences are two empty content lines, joined by a
    // single line feed.
    const std::pair<std::string, std::string> cases[] = {
        {"```\ncode\n```\n", "code"},
        {"```\na\n\n\n  b\n```", "a\n\n\n  b"},
        {"    a\n\n    b\n", "a\n\nb"},
        {"> ```\n> a\n>   b\n> ```\n", "a\n  b"},
        {"```\n```\n", ""},
        {"```\n\n\n```\n", "\n"},
        {"```\n&amp;\n```\n", "&amp;"},
        {"`a  b`", "a  b"},
    };
    for (const auto& [markdown, content] : cases) {
        const ClipboardParse parse = ClipboardParse::of(markdown, limits);
        const ClipboardNodes roots = ClipboardNode::tree(parse.spans);
        ASSERT_FALSE(roots.empty()) << markdown;
        const ClipboardNode* code = roots.front().get();
        // Follows first children down to the code node, for example through the quote around a
        // fence. It also stops at a childless node, so the comparison below fails instead of
        // reading past the tree.
        while (code->category() != MarkdownKindCategory::fencedCodeBlock &&
               code->category() != MarkdownKindCategory::indentedCodeBlock &&
               code->category() != MarkdownKindCategory::inlineCode && !code->children.empty()) {
            code = code->children.front().get();
        }
        EXPECT_EQ(codeContent(*code, parse), content) << markdown;
    }
}

TEST(ClipboardCodeContent, ChildlessNodesDropTheirFenceLines) {
    // A node without children, as the writers may meet one: the first and the
    // last line go, one line is kept whole.
    const auto contentOf = [](const std::string& text) {
        const ClipboardParse parse = ClipboardParse::of(text, EditorClipboardLimits::standard());
        ClipboardNode node;
        // The span covers the whole text and is labelled a fenced block whatever the parser found,
        // so the result depends on the lines alone.
        node.span = SyntaxSpan{{0, text.size()}, MarkdownKind::fencedCodeBlock, std::nullopt, 0};
        return codeContent(node, parse);
    };
    EXPECT_EQ(contentOf("```\nx\n```"), "x");
    // A final line feed does not count as another line; otherwise the closing fence would remain
    // in the content.
    EXPECT_EQ(contentOf("```\nx\n```\n"), "x");
    EXPECT_EQ(contentOf("```\n```"), "");
    EXPECT_EQ(contentOf("`one line`"), "`one line`");
    EXPECT_EQ(contentOf("```\r\nx\r\n```"), "```\r\nx\r\n```") << "CR LF is one character and does not split";
}

} // namespace
} // namespace velto
