/*
 * The HTML parser's tree is printed in a compact text form and compared with the expected form.
 * The parser builds only what the tags say: it closes no paragraph on its own, leaves character
 * references unresolved in text, and puts everything under a root element. A null root means the
 * input was refused, either for markup that does not end or for too many start tags or open
 * elements. The tests cover the tree first, then end tags, refusals and limits.
 */
#include "editor/clipboard/ClipboardHTMLParser.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velto {
namespace {

// The tree in a compact form: an element as name(attributes: children), a
// text in quotes.
std::string shape(const ClipboardHTMLNode& node) {
    // A node is either a text or an element. Text nodes have to return here, because the tag is
    // dereferenced below.
    if (node.text) {
        return "'" + *node.text + "'";
    }
    std::string out = *node.tag;
    if (!node.attributes.empty() || !node.children.empty()) {
        out += "(";
        // One flag serves both loops. After attributes it is already false, so the first child
        // gets a space behind the colon, as in "a(href=x: 't')".
        bool first = true;
        // The attributes come in the order of their container, not of the source: "src alt two" in
        // the tag is printed as "alt src two".
        for (const auto& [name, value] : node.attributes) {
            out += (first ? "" : " ") + name + "=" + value;
            first = false;
        }
        if (!node.attributes.empty() && !node.children.empty()) {
            out += ":";
        }
        for (const auto& child : node.children) {
            out += (first ? "" : " ") + shape(*child);
            first = false;
        }
        out += ")";
    }
    return out;
}

std::optional<std::string> parsed(std::string_view html, const EditorClipboardLimits& limits = EditorClipboardLimits::standard()) {
    const std::unique_ptr<ClipboardHTMLNode> root = ClipboardHTMLParser(html, limits).parse();
    // An empty input still has a root and prints as "root", so an empty optional can only mean a
    // refusal.
    if (!root) {
        return std::nullopt;
    }
    return shape(*root);
}

// A few rows show the rules for odd input. An end tag without a matching open element is ignored,
// and one that matches an outer element closes the inner ones with it. The later of two equal
// attributes wins. A script's content is parsed like other markup, so "a < b" inside it makes an
// element. A byte that is not valid UTF-8 becomes U+FFFD in text.
TEST(ClipboardHTMLParser, BuildsTheTreeWithoutImpliedTags) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "root"},
        {"a &lt; b", "root('a &lt; b')"},
        {"<p>one<p>two", "root(p('one' p('two')))"},
        {"<b>x</i>y</b>", "root(b('x' 'y'))"},
        {"<div><span>a</div>b", "root(div(span('a')) 'b')"},
        {"<br/><br><BR>", "root(br br br)"},
        {"<p/>x", "root(p 'x')"},
        {"</br>x", "root('x')"},
        {"<a href=x title='a>b'>t</a>", "root(a(href=x title=a>b: 't'))"},
        {"<img src=a.png alt=one two>", "root(img(alt=one src=a.png two=))"},
        {"<a HREF='u' href='v'>", "root(a(href=v))"},
        {"<a title=x\ny>", "root(a(title=x\ny))"},
        {"<a b = \"c\" / d>", "root(a(b=c d=))"},
        {"<a x' title='v>", "root(a(title=v x=))"},
        {"<!-- x -->y<!---->", "root('y')"},
        {"<!DOCTYPE html><?xml version='1.0'?>", "root"},
        {"<>< >x</>< /p>", "root('x')"},
        {"<=a>t", "root('t')"},
        {"<o:p>w</o:p><My-Element>", "root(o:p('w') my-element)"},
        {"<input>a<p>b", "root(input('a' p('b')))"},
        {"<script>if (a < b) {}</script>", "root(script('if (a ' b(script=)))"},
        {"x\xFFy<p \xFE=1>", "root('x\xEF\xBF\xBDy' p(1=))"},
        {"a > b", "root('a > b')"},
    };
    for (const auto& [html, tree] : cases) {
        EXPECT_EQ(parsed(html), std::optional<std::string>(tree)) << html;
    }
}

TEST(ClipboardHTMLParser, EndTagsStopAboveTheRoot) {
    // A pasted "</root>" closes a pasted root element at most; the fragment
    // itself stays open, so nothing after it is lost.
    EXPECT_EQ(parsed("a</root><p>b</p>c"), "root('a' p('b') 'c')");
    // The pasted element has the same name as the fragment's own root. The end tag closes the
    // pasted one, and "b" lands beside it.
    EXPECT_EQ(parsed("<root>a</root>b"), "root(root('a') 'b')");
    // End tag names are matched without regard to case.
    EXPECT_EQ(parsed("<div><root>a</ROOT></div>b"), "root(div(root('a')) 'b')");
}

// A "<" opens markup wherever it stands, so "a < b" is a tag that never ends. "<!-->" and "<!--->"
// are refused because the closing "-->" may not share hyphens with the opening "<!--"; "<!---->"
// is the shortest comment.
TEST(ClipboardHTMLParser, RefusesUnterminatedMarkup) {
    for (const char* html : {"a < b", "<", "x<", "<a title='x>", "<a title=\"open>", "<!--x", "<!--", "<!-->", "<!--->", "<!-- a --"}) {
        EXPECT_EQ(parsed(html), std::nullopt) << html;
    }
}

TEST(ClipboardHTMLParser, CountsStartTagsAndOpenElements) {
    std::string tags;
    // Each turn adds exactly one start tag, 256 times <b> and 256 times <br/>, which makes 512.
    for (int i = 0; i < 512; ++i) {
        tags += i % 2 == 0 ? "<b></b>" : "<br/><!--c--><!x>";
    }
    EXPECT_TRUE(parsed(tags).has_value()) << "512 start tags; end tags, comments and declarations not counted";
    EXPECT_FALSE(parsed(tags + "<=>").has_value()) << "a nameless start tag counts too";

    std::string nested;
    // The root counts as an open element too, so 63 nested ones reach the limit of 64.
    for (int i = 0; i < 63; ++i) {
        nested += "<div>";
    }
    EXPECT_TRUE(parsed(nested).has_value()) << "63 open elements below the root";
    EXPECT_TRUE(parsed(nested + "<br><img><hr><meta><p/>").has_value()) << "never pushed";
    EXPECT_FALSE(parsed(nested + "<span>").has_value());
    // The limit is on depth and not on the total: closing one element makes room for the next.
    EXPECT_TRUE(parsed(nested + "</div><span>").has_value());

    EXPECT_FALSE(parsed("<b>", {100, 100, 0, 64}).has_value());
    // A depth of 1 is used up by the root alone. A <br> still passes below, since it is never
    // opened.
    EXPECT_FALSE(parsed("<b>", {100, 100, 10, 1}).has_value());
    EXPECT_TRUE(parsed("<br>", {100, 100, 10, 1}).has_value());
}

} // namespace
} // namespace velto
