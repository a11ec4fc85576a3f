/*
 * Checks the math parser against exact expectations: the tree, node count and glyph count of each
 * accepted formula, and the full diagnostic of each refused one. Most tests are tables handed to
 * expectTrees or expectFailures, which both go through parseWith, where budget and deadline are
 * generous so that only the case's own subject can fail. Scratch budget, cancellation and deadline
 * have tests of their own, with figures chosen to hit the exact step that stops. On failure the
 * parser gives back the source as a text node with one diagnostic.
 */
#include "markdown/math/MathParser.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velto {
namespace {

using N = MathNode;
using namespace std::chrono_literals;

N sym(const char* text) { return N::symbol(text); }
N row(std::vector<N> items) { return N::row(std::move(items)); }

// Large enough to keep the budget out of tests about something else; ScratchBudget passes its own
// small values.
constexpr int64_t generousScratch = 16'777'216;

// Parses with a callback that never cancels and a deadline of ten seconds, so the outcome depends
// on source, limits and scratch alone.
MathParseResult parseWith(std::string_view source, const MarkdownLimits& limits = MarkdownLimits::standard(),
                          int64_t scratch = generousScratch) {
    return MathParser::parse(source, limits, scratch, 10s, [] { return false; });
}

// A formula that must parse, with its tree and the counts reported for it. The counts include
// nodes that do not appear in the final tree, such as the letters read inside \text.
struct TreeCase {
    const char* label;
    std::string source;
    MathNode root;
    int64_t nodeCount;
    int64_t glyphCount;
};

void expectTrees(const std::vector<TreeCase>& cases) {
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.label);
        MathParseResult result = parseWith(c.source);
        // Stops at the first case that fails to parse, because the tree and counts of a failed
        // result would only add misleading mismatches.
        ASSERT_TRUE(result.succeeded()) << (result.diagnostics.empty() ? "" : result.diagnostics.front());
        EXPECT_EQ(result.root, c.root) << result.root.plainText();
        EXPECT_EQ(result.nodeCount, c.nodeCount);
        EXPECT_EQ(result.glyphCount, c.glyphCount);
    }
}

// A row node is made only when there is not exactly one item: "x" is 1 node, "ab" would be 3, and
// an empty formula is 1 empty row. Spaces count as a node and a glyph, so "a b" has 4 nodes and 3
// glyphs. A script marker takes the very next item, even a space: in "x^ 2" the space becomes the
// superscript and the 2 stands after it. Characters are user-perceived ones, so a letter with its
// combining mark is one symbol.
TEST(MathParser, RowsGroupsAndScripts) {
    expectTrees({
        {"empty formula", "", row({}), 1, 0},
        {"one symbol stands alone", "x", sym("x"), 1, 1},
        {"superscript", "x^2", N::superscript(sym("x"), sym("2")), 3, 2},
        {"both scripts", "x_i^2", N::scripts(sym("x"), sym("i"), sym("2")), 4, 3},
        {"scripts in either order", "x^2_i", N::scripts(sym("x"), sym("i"), sym("2")), 4, 3},
        {"space between symbols", "a b", row({sym("a"), N::space(), sym("b")}), 4, 3},
        {"a whitespace run is one space", "a \t\n b", row({sym("a"), N::space(), sym("b")}), 4, 3},
        {"no whitespace skipped before a script", "x^ 2",
         row({N::superscript(sym("x"), N::space()), sym("2")}), 5, 3},
        {"braced script", "x^{ab}", N::superscript(sym("x"), row({sym("a"), sym("b")})), 5, 3},
        {"group of one item is that item", "{x}", sym("x"), 1, 1},
        {"empty group", "{}", row({}), 1, 0},
        {"nested groups", "a{b{c}}", row({sym("a"), row({sym("b"), sym("c")})}), 5, 3},
        {"ASCII punctuation is a symbol", "(a+b)=c'&$|", row({sym("("), sym("a"), sym("+"), sym("b"), sym(")"),
                                                             sym("="), sym("c"), sym("'"), sym("&"), sym("$"),
                                                             sym("|")}),
         12, 11},
        {"letter with a combining mark is one character", "e\u0301", sym("e\u0301"), 1, 1},
        {"letters and digits of any script", "\u03B1\u0663", row({sym("\u03B1"), sym("\u0663")}), 3, 2},
        {"CR LF is one whitespace character", "a\r\nb", row({sym("a"), N::space(), sym("b")}), 4, 3},
    });
}

// Counts follow the pieces read. \sum_{i=1}^n has 7 nodes: the operator, three symbols and their
// row, n, and the scripts node; its 5 glyphs are the sum sign, the three symbols and n. \text{a b}
// has 5 nodes, because its three characters and their row are counted besides the text node.
// Radicals, accents and each visible delimiter add one glyph; fractions, overlines and underlines
// add none, and neither does the "." that stands for an invisible delimiter. Explicit spacing is a
// node without a glyph.
TEST(MathParser, ControlWords) {
    expectTrees({
        {"symbol table", "\\alpha", sym("\u03B1"), 1, 1},
        {"epsilon and varepsilon differ", "\\epsilon\\varepsilon", row({sym("\u03B5"), sym("\u03F5")}), 3, 2},
        {"phi and varphi differ", "\\phi\\varphi", row({sym("\u03C6"), sym("\u03D5")}), 3, 2},
        {"emptyset and varnothing agree", "\\emptyset\\varnothing", row({sym("\u2205"), sym("\u2205")}), 3, 2},
        {"digits after a control word are not part of it", "\\alpha2", row({sym("\u03B1"), sym("2")}), 3, 2},
        {"relations, logic and arrows", "\\le\\in\\forall\\to\\longleftarrow",
         row({sym("\u2264"), sym("\u2208"), sym("\u2200"), sym("\u2192"), sym("\u27F5")}), 6, 5},
        {"function name", "\\sin x", row({N::operatorName("sin", false), N::space(), sym("x")}), 4, 5},
        {"large operator with scripts", "\\sum_{i=1}^n",
         N::scripts(N::operatorName("\u2211", true), row({sym("i"), sym("="), sym("1")}), sym("n")), 7, 5},
        {"lim is a large operator", "\\lim", N::operatorName("lim", true), 1, 3},
        {"integral", "\\int", N::operatorName("\u222B", true), 1, 1},
        {"fraction", "\\frac{1}{2}", N::fraction(sym("1"), sym("2")), 3, 2},
        {"dfrac and tfrac build the same node", "\\dfrac{a}{b}\\tfrac {c} {d}",
         row({N::fraction(sym("a"), sym("b")), N::fraction(sym("c"), sym("d"))}), 7, 4},
        {"square root", "\\sqrt{x}", N::radical(sym("x")), 2, 2},
        {"vector accent", "\\vec{v}", N::accent(MathAccent::vector, sym("v")), 2, 2},
        {"double dot accent", "\\ddot{x}", N::accent(MathAccent::doubleDot, sym("x")), 2, 2},
        {"text keeps only plain text", "\\text{a b}", N::text("a b"), 5, 3},
        {"operatorname", "\\operatorname{sgn}", N::operatorName("sgn", false), 5, 3},
        {"style", "\\mathbf{v}", N::styled(MathStyle::bold, sym("v")), 2, 1},
        {"monospaced style", "\\mathtt{x}", N::styled(MathStyle::monospaced, sym("x")), 2, 1},
        {"overline and underline", "\\overline{a}\\underline{b}", row({N::overline(sym("a")), N::underline(sym("b"))}),
         5, 2},
        {"overset", "\\overset{!}{=}", N::overUnder(sym("="), sym("!"), std::nullopt), 3, 2},
        {"underset", "\\underset{k}{\\max}", N::overUnder(N::operatorName("max", true), std::nullopt, sym("k")), 3, 4},
        {"delimiter table as a symbol", "\\langle", sym("\u27E8"), 1, 1},
        {"left and right", "\\left( x \\right)", N::delimited("(", row({N::space(), sym("x"), N::space()}), ")"), 5,
         5},
        {"invisible left side", "\\left.\\frac{a}{b}\\right|",
         N::delimited("", N::fraction(sym("a"), sym("b")), "|"), 4, 3},
        {"table delimiters", "\\left\\langle x \\right\\rangle",
         N::delimited("\u27E8", row({N::space(), sym("x"), N::space()}), "\u27E9"), 5, 5},
        {"thin space", "\\,", N::spacing(MathSpacing::thin), 1, 0},
        {"control symbols", "\\:\\;\\!", row({N::spacing(MathSpacing::medium), N::spacing(MathSpacing::thick),
                                              N::spacing(MathSpacing::negativeThin)}),
         4, 0},
        {"quad and qquad", "\\quad\\qquad", row({N::spacing(MathSpacing::quad), N::spacing(MathSpacing::qquad)}), 3, 0},
        {"Greek question mark is a semicolon", "\\\u037E", N::spacing(MathSpacing::thick), 1, 0},
    });
}

// Whitespace at the start of a cell is skipped, but at its end it is kept: " a " becomes a row of
// a and a space. That gives the pmatrix case 7 nodes: two symbols, two spaces, two rows and the
// matrix. A separator directly before \end opens no further row or cell, while an empty cell
// between two ampersands is kept as an empty row. Inside braces an ampersand is an ordinary
// symbol, so it does not split the cell. The fences of a pmatrix add no glyph.
TEST(MathParser, Environments) {
    expectTrees({
        {"two by two", "\\begin{matrix}a&b\\\\c&d\\end{matrix}",
         N::matrix(MathEnvironment::matrix, {{sym("a"), sym("b")}, {sym("c"), sym("d")}}), 5, 4},
        {"cases", "\\begin{cases}x&y\\end{cases}", N::matrix(MathEnvironment::cases, {{sym("x"), sym("y")}}), 3, 2},
        {"empty environment", "\\begin{matrix}\\end{matrix}", N::matrix(MathEnvironment::matrix, {}), 1, 0},
        {"row separator before end adds no row", "\\begin{matrix}a\\\\\\end{matrix}",
         N::matrix(MathEnvironment::matrix, {{sym("a")}}), 2, 1},
        {"ampersand before end adds no cell", "\\begin{matrix}a&\\end{matrix}",
         N::matrix(MathEnvironment::matrix, {{sym("a")}}), 2, 1},
        {"empty middle cell", "\\begin{matrix}a&&b\\end{matrix}",
         N::matrix(MathEnvironment::matrix, {{sym("a"), row({}), sym("b")}}), 4, 2},
        {"trailing whitespace belongs to the cell", "\\begin{pmatrix} a & b \\end{pmatrix}",
         N::matrix(MathEnvironment::pmatrix, {{row({sym("a"), N::space()}), row({sym("b"), N::space()})}}), 7, 4},
        {"whitespace before the name", "\\begin {Vmatrix}x\\end {Vmatrix}",
         N::matrix(MathEnvironment::Vmatrix, {{sym("x")}}), 2, 1},
        {"ampersand inside a group is a symbol", "\\begin{matrix}{a&b}\\end{matrix}",
         N::matrix(MathEnvironment::matrix, {{row({sym("a"), sym("&"), sym("b")})}}), 5, 3},
        {"nested environment", "\\begin{bmatrix}\\begin{matrix}a\\end{matrix}&b\\end{bmatrix}",
         N::matrix(MathEnvironment::bmatrix, {{N::matrix(MathEnvironment::matrix, {{sym("a")}}), sym("b")}}), 4, 2},
        {"aligned rows of different lengths", "\\begin{aligned}x&=1\\\\y\\end{aligned}",
         N::matrix(MathEnvironment::aligned, {{sym("x"), row({sym("="), sym("1")})}, {sym("y")}}), 6, 4},
    });
}

// A source that must be refused, with the one diagnostic expected. location and length count UTF-8
// bytes of the source, not characters, and a length of 0 marks a position, usually the end of the
// source. observed and allowed stay empty for syntax errors and are filled for exceeded limits.
struct FailureCase {
    const char* label;
    std::string source;
    const char* code;
    std::string message;
    int64_t location;
    int64_t length;
    std::optional<int64_t> observed = std::nullopt;
    std::optional<int64_t> allowed = std::nullopt;
    // Changes the standard limits for this case; left empty, the case runs with the standard ones.
    std::function<void(MarkdownLimits&)> adjust = nullptr;
};

void expectFailures(const std::vector<FailureCase>& cases) {
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        MarkdownLimits limits = MarkdownLimits::standard();
        // Calling an empty std::function throws, so cases without an adjustment skip this step.
        if (c.adjust) {
            c.adjust(limits);
        }
        MathParseResult result = parseWith(c.source, limits);
        RichContentDiagnostic expected{c.code, c.message, MarkdownSourceRange(c.location, c.length), c.observed,
                                       c.allowed};
        ASSERT_EQ(result.diagnosticDetails.size(), 1u);
        EXPECT_EQ(result.diagnosticDetails.front(), expected);
        EXPECT_EQ(result.diagnostics, std::vector<std::string>{expected.description()});
        // The whole source comes back, not just the part read so far, so nothing the user wrote is
        // lost. Sources in these tables are well-formed UTF-8; replaced bytes have a test of their
        // own.
        EXPECT_EQ(result.root, N::text(c.source));
        EXPECT_FALSE(result.succeeded());
    }
}

// The range marks where the problem was noticed. A repeated script points at the second marker: in
// "x^2^3" that is byte 3. An unclosed group points at the last character read, not at the brace
// that opened it. Offsets are bytes, so in the case with two Greek letters the second caret is at
// 5, after two letters of 2 bytes and one caret. A brace joined by a combining mark is a different
// character, 3 bytes long, and opens no group.
TEST(MathParser, SyntaxFailuresOfRowsAndScripts) {
    expectFailures({
        {"duplicate superscript", "x^2^3", "KX-SYN-201", "Duplicate superscript", 3, 1},
        {"duplicate subscript", "x_1^2_3", "KX-SYN-201", "Duplicate subscript", 5, 1},
        {"script without base", "^2", "KX-SYN-201", "Script marker has no base", 0, 1},
        {"script marker opening a group", "a{^2}", "KX-SYN-201", "Script marker has no base", 2, 1},
        {"missing script", "x^", "KX-SYN-201", "Missing script after ^ or _", 2, 0},
        {"unclosed group", "{a", "KX-SYN-201", "Unclosed math group", 1, 1},
        {"unclosed braced script", "x^{", "KX-SYN-201", "Unclosed math group", 2, 1},
        {"unexpected closing brace", "a}", "KX-SYN-201", "Unexpected closing brace", 1, 1},
        {"unsupported literal", "\u00D7", "KX-SYN-201", "Unsupported literal math character", 0, 2},
        {"typed relation sign", "a\u2264b", "KX-SYN-201", "Unsupported literal math character", 1, 3},
        {"emoji", "\U0001F600", "KX-SYN-201", "Unsupported literal math character", 0, 4},
        {"unbraced script is one atom", "\u03B1\u03B2^^", "KX-SYN-201", "Unsupported literal math character", 5, 1},
        {"closing brace as a script", "x^}", "KX-SYN-201", "Unsupported literal math character", 2, 1},
        {"brace with a combining mark is no brace", "{\u0301}", "KX-SYN-201", "Unsupported literal math character", 0,
         3},
        {"Greek question mark is no literal symbol", "\u037E", "KX-SYN-201", "Unsupported literal math character", 0,
         2},
    });
}

TEST(MathParser, IllFormedUtf8IsOneReplacementCharacter) {
    // The range refers to the original bytes, while root shows the text after replacement, so the
    // two lengths differ: one bad byte has range length 1 but turns into a character of three
    // bytes.
    struct Case {
        const char* label;
        std::string source;
        MarkdownSourceRange range;
        std::string root;
    };
    // Each bad byte here yields its own replacement character: the surrogate's three bytes become
    // three, and only the first is reported. A mark after a bad byte joins it into one character,
    // so that range covers 1 + 2 = 3 bytes.
    const std::vector<Case> cases = {
        {"truncated sequence", "a\xC3(", MarkdownSourceRange(1, 1), "a\uFFFD("},
        {"lone continuation bytes", "\x80\x80x", MarkdownSourceRange(0, 1), "\uFFFD\uFFFDx"},
        {"surrogate encoding", "x\xED\xA0\x80", MarkdownSourceRange(1, 1), "x\uFFFD\uFFFD\uFFFD"},
        {"replacement character joined by a mark", "\xFF\u0301", MarkdownSourceRange(0, 3), "\uFFFD\u0301"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MathParseResult result = parseWith(c.source);
        ASSERT_EQ(result.diagnosticDetails.size(), 1u);
        EXPECT_EQ(result.diagnosticDetails.front().message, "Unsupported literal math character");
        EXPECT_EQ(result.diagnosticDetails.front().range, c.range);
        EXPECT_EQ(result.root, N::text(c.root));
    }
}

// A command name is the longest run of letters after the backslash, so \alphabeta is one unknown
// command and not \alpha followed by letters. Errors about the command itself mark its backslash.
// Errors about a missing argument or a bad delimiter mark the place where it was expected: for
// "\frac12" that is byte 5, and for "\frac{1}" it is the end, byte 8, with length 0. The message
// names the command as typed, so \dfrac does not report as \frac.
TEST(MathParser, SyntaxFailuresOfControlWords) {
    expectFailures({
        {"unknown command", "\\Alpha", "KX-SYN-201", "Unknown math command \\Alpha", 0, 1},
        {"letters run on", "\\alphabeta", "KX-SYN-201", "Unknown math command \\alphabeta", 0, 1},
        {"trailing backslash", "a\\", "KX-SYN-201", "Trailing math control marker", 1, 1},
        {"double backslash outside an environment", "a\\\\b", "KX-SYN-201", "Unsupported math control symbol", 1, 1},
        {"escaped brace", "\\{", "KX-SYN-201", "Unsupported math control symbol", 0, 1},
        {"control space", "\\ ", "KX-SYN-201", "Unsupported math control symbol", 0, 1},
        {"unbraced fraction argument", "\\frac12", "KX-SYN-201", "\\frac requires a braced argument", 5, 1},
        {"missing denominator", "\\frac{1}", "KX-SYN-201", "\\frac requires a braced argument", 8, 0},
        {"dfrac names itself", "\\dfrac x", "KX-SYN-201", "\\dfrac requires a braced argument", 7, 1},
        {"no optional arguments", "\\sqrt[3]{x}", "KX-SYN-201", "\\sqrt requires a braced argument", 5, 1},
        {"accent needs an argument", "\\hat", "KX-SYN-201", "\\hat requires a braced argument", 4, 0},
        {"missing right", "\\left(x", "KX-SYN-201", "Missing matching \\right", 6, 1},
        {"brace is no scalable delimiter", "\\left\\{x\\right)", "KX-SYN-201", "Unsupported scalable math delimiter",
         5, 1},
        {"angle bracket literal is no scalable delimiter", "\\left<x\\right>", "KX-SYN-201",
         "Unsupported scalable math delimiter", 5, 1},
        {"unknown delimiter word", "\\left\\alpha x\\right)", "KX-SYN-201", "Unsupported scalable math delimiter", 5,
         1},
        {"left alone", "\\left", "KX-SYN-201", "\\left requires a delimiter", 0, 1},
        {"right without delimiter", "\\left(x\\right", "KX-SYN-201", "\\right requires a delimiter", 13, 0},
        {"unexpected right", "\\right)", "KX-SYN-201", "Unexpected \\right", 0, 1},
        {"unexpected end", "\\end{matrix}", "KX-SYN-201", "Unexpected \\end", 0, 1},
    });
}

// The name between the braces must match exactly: extra spaces, a star or another case make it
// unsupported, and the error marks the \begin. Where the input ends decides the message. Inside a
// cell it is a malformed environment, reported at the end of the source; after a row separator it
// is an unclosed one, reported at the \begin. A row separator belongs to the environment only at
// cell level, so within a \left body it is an unsupported control symbol.
TEST(MathParser, SyntaxFailuresOfEnvironments) {
    expectFailures({
        {"unknown environment", "\\begin{foo}x\\end{foo}", "KX-SYN-201", "Unsupported math environment", 0, 1},
        {"starred environment", "\\begin{matrix*}x\\end{matrix*}", "KX-SYN-201", "Unsupported math environment", 0, 1},
        {"space inside the braces", "\\begin{ matrix}x\\end{matrix}", "KX-SYN-201", "Unsupported math environment", 0,
         1},
        {"empty name", "\\begin{}", "KX-SYN-201", "Unsupported math environment", 0, 1},
        {"names are case-sensitive", "\\begin{MATRIX}x\\end{MATRIX}", "KX-SYN-201", "Unsupported math environment", 0,
         1},
        {"cell runs to the end", "\\begin{matrix} a", "KX-SYN-201", "Malformed math environment matrix", 16, 0},
        {"unclosed after a separator", "\\begin{matrix} a \\\\", "KX-SYN-201", "Unclosed math environment matrix", 0,
         1},
        {"mismatched end", "\\begin{pmatrix}a\\end{bmatrix}", "KX-SYN-201",
         "Math environment closes with bmatrix, expected pmatrix", 29, 0},
        {"end without a name", "\\begin{matrix}a\\end{}", "KX-SYN-201", "Malformed math environment end", 20, 1},
        {"separator inside a left body", "\\begin{matrix}\\left(a\\\\b\\right)\\end{matrix}", "KX-SYN-201",
         "Unsupported math control symbol", 21, 1},
    });
}

// observed is the value that would have been reached, so it is the first one over the limit. For
// "ab" with 2 nodes allowed, both symbols fit and the row that joins them is the third node, which
// is why the failure lies at the end, (2, 0). Depth is checked after an opening brace has been
// read, so the range marks the character behind it. Matrix limits are reported at the cell that
// goes over: in "a&b&c" that is c at byte 18. Negative limits count as 0 and are reported so.
TEST(MathParser, LimitFailures) {
    // One level more than the 64 that the standard limits allow; atLimit below has exactly 64 and
    // must parse, which pins the bound from both sides.
    std::string deepBraces(65, '{');
    deepBraces += std::string(65, '}');
    expectFailures({
        {"node count", "ab", "KX-LIM-014", "Math node count exceeds the limit", 2, 0, 3, 2,
         [](MarkdownLimits& l) { l.maximumMathNodes = 2; }},
        {"glyph count", "abc", "KX-LIM-014", "Math output glyph count exceeds the limit", 2, 1, 3, 2,
         [](MarkdownLimits& l) { l.maximumMathGlyphs = 2; }},
        {"nesting", deepBraces, "KX-LIM-014", "Math nesting exceeds the limit", 65, 1, 65, 64},
        {"nesting through scripts", "x^{y^{z}}", "KX-LIM-014", "Math nesting exceeds the limit", 6, 1, 2, 1,
         [](MarkdownLimits& l) { l.maximumNestingDepth = 1; }},
        {"nesting through an environment", "\\begin{matrix}a\\end{matrix}", "KX-LIM-014",
         "Math nesting exceeds the limit", 0, 1, 1, 0, [](MarkdownLimits& l) { l.maximumNestingDepth = 0; }},
        {"negative limits count as zero", "x", "KX-LIM-014", "Math node count exceeds the limit", 0, 1, 1, 0,
         [](MarkdownLimits& l) { l.maximumMathNodes = -5; }},
        {"matrix columns", "\\begin{matrix}a&b&c\\end{matrix}", "KX-LIM-014",
         "Math matrix column count exceeds the limit", 18, 1, 3, 2,
         [](MarkdownLimits& l) { l.maximumMathMatrixColumns = 2; }},
        {"matrix rows", "\\begin{matrix}a\\\\b\\end{matrix}", "KX-LIM-014", "Math matrix row count exceeds the limit",
         17, 1, 2, 1, [](MarkdownLimits& l) { l.maximumMathMatrixRows = 1; }},
        {"matrix cells", "\\begin{matrix}a&b\\\\c&d\\end{matrix}", "KX-LIM-014",
         "Math matrix cell count exceeds the limit", 21, 1, 4, 3,
         [](MarkdownLimits& l) { l.maximumMathMatrixCells = 3; }},
        {"byte limit", "abcd", "KX-LIM-014", "Math source exceeds the byte limit", 0, 4, 4, 3,
         [](MarkdownLimits& l) { l.maximumLaTeXBytes = 3; }},
    });

    std::string atLimit(64, '{');
    atLimit += std::string(64, '}');
    EXPECT_TRUE(parseWith(atLimit).succeeded());
}

// A failed result reports what was counted before the stop. In "x^2^3" x and 2 are counted, but
// the node joining them is not, because the second marker fails before it is built.
TEST(MathParser, FailureKeepsTheCountsReached) {
    MathParseResult duplicate = parseWith("x^2^3");
    EXPECT_EQ(duplicate.nodeCount, 2);
    EXPECT_EQ(duplicate.glyphCount, 2);

    MarkdownLimits limits = MarkdownLimits::standard();
    limits.maximumMathNodes = 2;
    MathParseResult nodes = parseWith("ab", limits);
    // The refused third node is not added: the count stays at 2, while the diagnostic for the same
    // input says 3 were observed.
    EXPECT_EQ(nodes.nodeCount, 2);
    EXPECT_EQ(nodes.glyphCount, 2);

    MathParseResult noBase = parseWith("^2");
    EXPECT_EQ(noBase.nodeCount, 0);
    EXPECT_EQ(noBase.glyphCount, 0);
}

// Storage is charged in steps: 4 bytes for each source byte before parsing, then 100 for a
// one-letter symbol, 96 for an empty row and 16 for a matrix cell. The diagnostic gives the total
// the refused charge would have reached.
TEST(MathParser, ScratchBudget) {
    struct Case {
        const char* label;
        std::string source;
        int64_t budget;
        RichContentDiagnostic expected;
    };
    // "abc" needs 3 * 4 = 12 before parsing starts, so a budget of 10 fails with the zero range.
    // The empty formula needs nothing up front and fails on its row node, 96. In the matrix case
    // 27 source bytes take 108 and the symbol 100, which uses up the budget of 208 exactly; the
    // cell's 16 would make 224. A negative budget is reported as 0.
    const std::vector<Case> cases = {
        {"empty formula with no budget", "", 0,
         {"KX-LIM-014", "Math scratch storage exceeds the render budget", MarkdownSourceRange::zero, 96, 0}},
        {"up-front need over the budget", "abc", 10,
         {"KX-LIM-014", "Math scratch storage exceeds the render budget", MarkdownSourceRange::zero, 12, 10}},
        {"negative budget refuses a non-empty source", "a", -1,
         {"KX-LIM-014", "Math scratch storage exceeds the render budget", MarkdownSourceRange::zero, 4, 0}},
        // 4 up front, then 100 for the symbol: 104 held, 100 allowed.
        {"node charge refused", "a", 100,
         {"KX-LIM-014", "Math scratch storage exceeds the render budget", MarkdownSourceRange(0, 1), 104, 100}},
        // 4 * 31 up front, 4 symbols at 100 and the matrix node at 96 fit only
        // without the 16 bytes of each cell: the first cell's charge fails.
        {"cell charge refused", "\\begin{matrix}a\\end{matrix}", 4 * 27 + 100,
         {"KX-LIM-014", "Math scratch storage exceeds the render budget", MarkdownSourceRange(15, 1),
          4 * 27 + 100 + 16, 4 * 27 + 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MathParseResult result = parseWith(c.source, MarkdownLimits::standard(), c.budget);
        ASSERT_EQ(result.diagnosticDetails.size(), 1u);
        EXPECT_EQ(result.diagnosticDetails.front(), c.expected);
        EXPECT_EQ(result.root, N::text(c.source));
    }
    // The refused row node is not counted.
    EXPECT_EQ(parseWith("", MarkdownLimits::standard(), 0).nodeCount, 0);
    // 4 + 100 = 104 fits exactly, so a charge that reaches the budget is still allowed and only
    // one beyond it fails.
    EXPECT_TRUE(parseWith("a", MarkdownLimits::standard(), 104).succeeded());
}

// A clock that advances one tick per reading, so deadlines are counted in readings.
struct TickingClock {
    // Shared, so that the test can read the count after the parser has used the clock.
    std::shared_ptr<uint64_t> readings = std::make_shared<uint64_t>(0);
    // The returned function holds its own pointer to the same counter, so copies of the clock
    // continue one count instead of starting again.
    MonotonicClock clock() const {
        return [readings = readings] { return ++*readings; };
    }
};

// The callback and the deadline are checked at the same points and lead to the same message, so
// the range and the counts tell where the parser stopped. Short formulas meet only the check
// before parsing; the 600 symbols are there to reach the later ones.
TEST(MathParser, CancellationAndDeadline) {
    // The diagnostic for a stop before any input was read: zero range and no figures, since no
    // numeric limit was exceeded.
    const RichContentDiagnostic atOnce{"KX-LIM-014", "Math parse or layout was cancelled or exceeded its deadline",
                                       MarkdownSourceRange::zero, std::nullopt, std::nullopt};

    int calls = 0;
    MathParseResult cancelled = MathParser::parse("x+y", MarkdownLimits::standard(), generousScratch, 10s, [&] {
        ++calls;
        return true;
    });
    EXPECT_EQ(cancelled.diagnosticDetails, std::vector<RichContentDiagnostic>{atOnce});
    // One call only: after the callback has said stop, it is not asked again.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cancelled.nodeCount, 0);

    // A negative duration puts the deadline in the past, so the first check fails. The null
    // callback shows that cancellation is optional.
    MathParseResult late = MathParser::parse("x", MarkdownLimits::standard(), generousScratch, -1s, nullptr);
    EXPECT_EQ(late.diagnosticDetails, std::vector<RichContentDiagnostic>{atOnce});

    // 600 symbols: the callback is asked before parsing and at row steps 256 and 512.
    std::string symbols(600, 'a');
    calls = 0;
    // The first call, before parsing, answers false and the second, at step 256, answers true.
    MathParseResult later = MathParser::parse(symbols, MarkdownLimits::standard(), generousScratch, 10s, [&] {
        return ++calls == 2;
    });
    ASSERT_EQ(later.diagnosticDetails.size(), 1u);
    EXPECT_EQ(later.diagnosticDetails.front().message, atOnce.message);
    // The check comes before the step's symbol is read: 255 symbols are done, and the range marks
    // the 256th, at byte 255.
    EXPECT_EQ(later.diagnosticDetails.front().range, MarkdownSourceRange(255, 1));
    EXPECT_EQ(later.nodeCount, 255);

    calls = 0;
    EXPECT_TRUE(MathParser::parse(symbols, MarkdownLimits::standard(), generousScratch, 10s, [&] {
                    ++calls;
                    return false;
                }).succeeded());
    // With no stop the full schedule is seen: one call before parsing and one each at steps 256
    // and 512, as 600 symbols do not reach 768.
    EXPECT_EQ(calls, 3);

    // With the injected clock: created at reading 1, deadline 2 ticks later;
    // the check before parsing (reading 2) passes, the one at step 256 (reading 3) stops.
    TickingClock ticking;
    MathParseResult timed = MathParser::parse(symbols, MarkdownLimits::standard(), generousScratch,
                                              std::chrono::nanoseconds(2), nullptr, ticking.clock());
    ASSERT_EQ(timed.diagnosticDetails.size(), 1u);
    EXPECT_EQ(timed.diagnosticDetails.front().range, MarkdownSourceRange(255, 1));
    // Exactly three readings: creation, the check before parsing and the one that stops. A fourth
    // would mean the clock was read again after the deadline.
    EXPECT_EQ(*ticking.readings, 3u);
}

} // namespace
} // namespace velto
