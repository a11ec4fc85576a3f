/*
 * Builds math trees by hand through the MathNode factory functions and checks what can be read
 * back from them: plain text, a spoken description, equality, hashing and subtree sharing. The
 * parser takes no part, so a failure here points at the tree types themselves. Further tests cover
 * the mapping between enumeration cases and their names, as strings and as JSON, and how
 * MathParseResult settles the values handed to its constructor. The tests share no state and can
 * run in any order.
 */
#include "markdown/math/MathNode.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_set>
#include <vector>

#include "markdown/math/MathParseResult.hpp"

namespace velto {
namespace {

using N = MathNode;

N sym(const char* text) { return N::symbol(text); }

// One tree with its two expected readings. They differ only where the root has a spoken wording of
// its own, as fractions, radicals, scripts and matrices do.
struct TextCase {
    const char* label;
    MathNode node;
    std::string plainText;
    std::string spoken;
};

TEST(MathNode, PlainTextAndSpokenFormByCase) {
    // The spoken form recurses through some nodes only. A radical speaks its content, so the root
    // of 1/2 gives "square root of fraction, numerator 1, denominator 2", while rows and matrix
    // cells fall back to plain text and a fraction inside them reads "(1)/(2)". Plain text puts
    // parentheses around fraction parts and scripts even when they are one symbol. A matrix does
    // not take its column count from the first row: the rows {} and {a} are announced as 2 rows, 1
    // columns.
    const std::vector<TextCase> cases = {
        {"empty row", N::row({}), "", ""},
        {"row joins children without separators", N::row({sym("x"), sym("+"), sym("1")}), "x+1", "x+1"},
        {"text", N::text("a b"), "a b", "a b"},
        {"fraction at the root", N::fraction(sym("a"), sym("b")), "(a)/(b)", "fraction, numerator a, denominator b"},
        {"fraction inside a row is read as plain text", N::row({N::fraction(sym("a"), sym("b")), sym("c")}),
         "(a)/(b)c", "(a)/(b)c"},
        {"radical", N::radical(sym("x")), "sqrt(x)", "square root of x"},
        {"superscript", N::superscript(sym("x"), sym("2")), "x^(2)", "x, superscript 2"},
        {"subscripted", N::subscripted(sym("x"), sym("i")), "x_(i)", "x, subscript i"},
        {"scripts", N::scripts(sym("x"), sym("i"), sym("2")), "x_(i)^(2)", "x, subscript i, superscript 2"},
        {"spoken form recurses", N::radical(N::fraction(sym("1"), sym("2"))), "sqrt((1)/(2))",
         "square root of fraction, numerator 1, denominator 2"},
        {"styled leaves no mark", N::styled(MathStyle::bold, sym("v")), "v", "v"},
        {"operator name flag leaves no mark", N::operatorName("lim", true), "lim", "lim"},
        {"accent, overline and underline leave no mark",
         N::row({N::accent(MathAccent::vector, sym("v")), N::overline(sym("a")), N::underline(sym("b"))}), "vab",
         "vab"},
        {"overUnder with neither part", N::overUnder(sym("x"), std::nullopt, std::nullopt), "x", "x"},
        {"overUnder puts under first", N::overUnder(sym("x"), sym("o"), sym("u")), "x_(u)^(o)", "x_(u)^(o)"},
        {"overUnder over only", N::overUnder(sym("="), sym("!"), std::nullopt), "=^(!)", "=^(!)"},
        {"delimited", N::delimited("(", sym("x"), ""), "(x", "(x"},
        {"pmatrix", N::matrix(MathEnvironment::pmatrix, {{sym("a"), sym("b")}, {sym("c"), sym("d")}}),
         "[a, b; c, d]", "pmatrix, 2 rows, 2 columns, [a, b; c, d]"},
        {"cases has no closing brace", N::matrix(MathEnvironment::cases, {{sym("x"), sym("y")}}), "cases { x, y",
         "cases, 1 rows, 2 columns, cases { x, y"},
        {"aligned uses brackets", N::matrix(MathEnvironment::aligned, {{sym("x")}}), "[x]",
         "aligned, 1 rows, 1 columns, [x]"},
        {"matrix without rows", N::matrix(MathEnvironment::matrix, {}), "[]", "matrix, 0 rows, 0 columns, []"},
        {"empty row contributes nothing", N::matrix(MathEnvironment::matrix, {{}, {sym("a")}}), "[; a]",
         "matrix, 2 rows, 1 columns, [; a]"},
        {"matrix reads its cells as plain text",
         N::matrix(MathEnvironment::bmatrix, {{N::fraction(sym("1"), sym("2"))}}), "[(1)/(2)]",
         "bmatrix, 1 rows, 1 columns, [(1)/(2)]"},
        {"negative thin space is empty", N::spacing(MathSpacing::negativeThin), "", ""},
        {"quad is one space", N::spacing(MathSpacing::quad), " ", " "},
        {"space", N::space(), " ", " "},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.node.plainText(), c.plainText);
        EXPECT_EQ(c.node.accessibilityDescription(), c.spoken);
    }
}

TEST(MathNode, EqualityAndHashingFollowStructure) {
    // The two trees are built separately, so their equality has to come from comparing contents,
    // not from a shared subtree.
    N left = N::scripts(sym("x"), N::row({sym("i"), sym("j")}), N::overUnder(sym("a"), sym("b"), std::nullopt));
    N same = N::scripts(sym("x"), N::row({sym("i"), sym("j")}), N::overUnder(sym("a"), sym("b"), std::nullopt));
    EXPECT_EQ(left, same);
    EXPECT_EQ(std::hash<MathNode>{}(left), std::hash<MathNode>{}(same));

    // Near neighbours that must stay apart: one letter as symbol, text and operator name; an
    // operator name with and without its flag, though both read alike; a part placed over or under
    // the base; and a matrix with an extra empty row.
    const std::vector<N> distinct = {
        N::row({}),
        N::symbol("x"),
        N::text("x"),
        N::operatorName("x", false),
        N::operatorName("x", true),
        N::overUnder(sym("a"), sym("b"), std::nullopt),
        N::overUnder(sym("a"), std::nullopt, sym("b")),
        N::matrix(MathEnvironment::bmatrix, {{sym("a")}}),
        N::matrix(MathEnvironment::Bmatrix, {{sym("a")}}),
        N::matrix(MathEnvironment::matrix, {{sym("a")}, {}}),
        N::matrix(MathEnvironment::matrix, {{sym("a")}}),
        N::spacing(MathSpacing::thin),
        N::space(),
    };
    // The set drops a node only if it equals one already held, so a hash collision alone would not
    // shrink it.
    std::unordered_set<MathNode> set(distinct.begin(), distinct.end());
    EXPECT_EQ(set.size(), distinct.size());
    // Covers both orders of each pair, and each node against itself.
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        for (std::size_t j = 0; j < distinct.size(); ++j) {
            EXPECT_EQ(distinct[i] == distinct[j], i == j) << i << " vs " << j;
        }
    }
    // A default-constructed node is an empty row, so N() can serve as the root of an empty
    // formula.
    EXPECT_EQ(N(), N::row({}));
    EXPECT_EQ(N::fraction(sym("a"), sym("b")).kind(), MathNode::Kind::fraction);
}

TEST(MathNode, CopiesShareSubtrees) {
    N tree = N::fraction(sym("a"), sym("b"));
    N copy = tree;
    // Equal addresses show that the copy points to the same stored value; a deep copy would pass
    // an equality check but fail this one.
    EXPECT_EQ(&tree.value(), &copy.value());
}

TEST(MathEnumerations, RawValuesAreExactCaseNames) {
    // Matching is exact because case carries meaning: "Bmatrix" and "bmatrix" are two
    // environments. The names are those of the enumeration cases, not of LaTeX commands, so "vec"
    // names no accent.
    EXPECT_EQ(fromRaw<MathEnvironment>("Bmatrix"), MathEnvironment::Bmatrix);
    EXPECT_EQ(fromRaw<MathEnvironment>("bmatrix"), MathEnvironment::bmatrix);
    EXPECT_EQ(fromRaw<MathEnvironment>("BMATRIX"), std::nullopt);
    EXPECT_EQ(fromRaw<MathEnvironment>("matrix "), std::nullopt);
    EXPECT_EQ(fromRaw<MathAccent>("doubleDot"), MathAccent::doubleDot);
    EXPECT_EQ(fromRaw<MathAccent>("vec"), std::nullopt);
    EXPECT_EQ(fromRaw<MathStyle>("sansSerif"), MathStyle::sansSerif);
    EXPECT_EQ(fromRaw<MathSpacing>("negativeThin"), MathSpacing::negativeThin);
    EXPECT_EQ(fromRaw<MathSpacing>(""), std::nullopt);
    // The round trip covers each listed environment, so a case whose name is missing or shared
    // with another fails here.
    for (MathEnvironment environment : allMathEnvironments) {
        EXPECT_EQ(fromRaw<MathEnvironment>(rawValue(environment)), environment);
    }
    EXPECT_EQ(rawValue(MathAccent::wideTilde), "wideTilde");

    EXPECT_EQ(encodeRawValue(MathStyle::monospaced), nlohmann::json("monospaced"));
    // Decoding tells two failures apart: a string that names no case is an invalid value, while
    // JSON of another type, here an array, is a type mismatch.
    EXPECT_EQ(decodeRawValue<MathEnvironment>(nlohmann::json("Vmatrix")), MathEnvironment::Vmatrix);
    EXPECT_EQ(decodeRawValue<MathEnvironment>(nlohmann::json("VMATRIX")),
              std::unexpected(DecodingError::invalidValue));
    EXPECT_EQ(decodeRawValue<MathSpacing>(nlohmann::json::array()),
              std::unexpected(DecodingError::typeMismatch));

}

TEST(MathParseResult, ConstructorKeepsItsInvariant) {
    RichContentDiagnostic detail{"KX-LIM-014", "Math node count exceeds the limit", MarkdownSourceRange(2, 0), 3, 2};
    // When details are given, the messages are rebuilt from them and the strings passed in are
    // dropped, so the two lists cannot disagree.
    MathParseResult withDetails(N::text("ab"), {"something else", "and more"}, {detail}, 2, 2);
    EXPECT_EQ(withDetails.diagnostics,
              std::vector<std::string>{"KX-LIM-014: Math node count exceeds the limit (observed 3, allowed 2)."});
    EXPECT_FALSE(withDetails.succeeded());

    // Without details the given messages stay, and one message is enough to make the result a
    // failure. Negative counts become 0.
    MathParseResult messagesOnly(N(), {"note"}, {}, -4, -1);
    EXPECT_EQ(messagesOnly.diagnostics, std::vector<std::string>{"note"});
    EXPECT_EQ(messagesOnly.nodeCount, 0);
    EXPECT_EQ(messagesOnly.glyphCount, 0);
    EXPECT_FALSE(messagesOnly.succeeded());

    MathParseResult clean(N(), {}, {}, 7, 9);
    EXPECT_TRUE(clean.succeeded());
    // The results differ only in glyph count, 9 against 8, so the counts take part in equality.
    EXPECT_NE(clean, MathParseResult(N(), {}, {}, 7, 8));
    EXPECT_EQ(std::hash<MathParseResult>{}(clean), std::hash<MathParseResult>{}(MathParseResult(N(), {}, {}, 7, 9)));
}

} // namespace
} // namespace velto
