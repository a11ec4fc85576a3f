/*
 * Checks what the pattern parser returns: a tree for each accepted pattern, and an exact message
 * and offset for each refused one. Short builders spell out the expected trees, which are compared
 * whole, so grouping, folding and nesting all have to agree. Separate tests cover the deepest
 * allowed nesting and the folding of single scalars.
 */
#include "editor/find/EditorRegexParser.hpp"

#include <gtest/gtest.h>

#include <string>

#include "editor/tests/find/FindTestSupport.hpp"

namespace velto {
namespace {

using FindTestSupport::bytes;
using Node = EditorRegexNode;
using Atom = EditorRegexAtom;
using Term = EditorRegexClassTerm;
using Options = EditorSearchOptions;

// A flag that is present means sensitive. With both set, literals keep their typed bytes; a row
// that passes one flag alone is insensitive in the other respect.
const Options sensitive{Options::caseSensitive, Options::diacriticSensitive};

std::expected<Node, EditorRegexCompileFailure> parse(const std::string& pattern, Options options = sensitive) {
    return EditorRegexParser::parse(bytes(pattern), options);
}

// Holds one scalar's folded bytes. The parser makes one atom per scalar, so "ab" is a sequence of
// two of these, not one atom of two letters.
Node lit(const std::string& text) { return Node::atom(Atom::literal(bytes(text))); }
Node seq(std::vector<Node> items) { return Node::concatenation(std::move(items)); }
Node alt(std::vector<Node> branches) { return Node::alternation(std::move(branches)); }
// An empty maximum means no upper bound, so rep(lit("a"), 0, {}) stands for "a*" and rep(lit("a"),
// 0, 1) for "a?".
Node rep(Node node, int minimum, std::optional<int> maximum, bool greedy = true) {
    return Node::repetition(std::move(node), minimum, maximum, greedy);
}
Node cls(std::vector<Term> terms, bool negated = false) {
    return Node::atom(Atom::characterClass(std::move(terms), negated));
}
// A member inside a bracket class, a different type from the atom that lit builds for the same
// letter outside one.
Term tlit(const std::string& text) { return Term::literal(bytes(text)); }

TEST(EditorRegexParser, BuildsTrees) {
    struct Case {
        const char* label;
        std::string pattern;
        Options options;
        Node tree;
    } const cases[] = {
        {"empty pattern", "", sensitive, Node::empty()},
        {"empty last branch", "a|", sensitive, alt({lit("a"), Node::empty()})},
        {"empty first branch", "|a", sensitive, alt({Node::empty(), lit("a")})},
        {"concatenation and alternation", "ab|c", sensitive, alt({seq({lit("a"), lit("b")}), lit("c")})},
        {"plain and non-capturing groups are the same", "(?:a)(a)", sensitive, seq({lit("a"), lit("a")})},
        {"anchors and dot", "^.$", sensitive,
         seq({Node::assertion(EditorRegexAssertion::lineStart), Node::atom(Atom::any()),
              Node::assertion(EditorRegexAssertion::lineEnd)})},
        {"quantifiers", "a*b+?c?", sensitive, seq({rep(lit("a"), 0, {}), rep(lit("b"), 1, {}, false), rep(lit("c"), 0, 1)})},
        {"counted forms", "a{3}a{3,}a{3,5}a{0}", sensitive,
         seq({rep(lit("a"), 3, 3), rep(lit("a"), 3, {}), rep(lit("a"), 3, 5), rep(lit("a"), 0, 0)})},
        {"largest count", "a{4096}", sensitive, rep(lit("a"), 4096, 4096)},
        {"lazy optional", "a??", sensitive, rep(lit("a"), 0, 1, false)},
        {"brace without digits is literal", "a{x}", sensitive, seq({lit("a"), lit("{"), lit("x"), lit("}")})},
        {"brace at the end is literal", "a{", sensitive, seq({lit("a"), lit("{")})},
        {"brace with comma first is literal", "a{,3}", sensitive,
         seq({lit("a"), lit("{"), lit(","), lit("3"), lit("}")})},
        {"leading count is literal", "{3}", sensitive, seq({lit("{"), lit("3"), lit("}")})},
        {"quantified assertion and group", "^*(ab)+", sensitive,
         seq({rep(Node::assertion(EditorRegexAssertion::lineStart), 0, {}), rep(seq({lit("a"), lit("b")}), 1, {})})},
        {"first bracket member may be ]", "[]a]", sensitive, cls({tlit("]"), tlit("a")})},
        {"negated class of ]", "[^]]", sensitive, cls({tlit("]")}, true)},
        {"shorthands and a trailing dash", "[\\d_-]", sensitive, cls({Term::digit(), tlit("_"), tlit("-")})},
        {"leading dash and dot are literal", "[-a.]", sensitive, cls({tlit("-"), tlit("a"), tlit(".")})},
        {"range", "[a-c]", sensitive, cls({Term::scalarRange(U'a', U'c')})},
        {"range lowered when case-insensitive", "[A-Z]", Options::diacriticSensitive,
         cls({Term::scalarRange(U'a', U'z')})},
        {"range across cases when case-sensitive", "[Z-a]", sensitive, cls({Term::scalarRange(U'Z', U'a')})},
        {"backspace-looking escape in a class is the letter", "[\\b]", sensitive, cls({tlit("b")})},
        {"escapes outside a class", "\\b\\B\\A\\z\\w\\W\\s\\S\\d\\D", sensitive,
         seq({Node::assertion(EditorRegexAssertion::wordBoundary),
              Node::assertion(EditorRegexAssertion::notWordBoundary),
              Node::assertion(EditorRegexAssertion::documentStart), Node::assertion(EditorRegexAssertion::documentEnd),
              Node::atom(Atom::word(false)), Node::atom(Atom::word(true)), Node::atom(Atom::space(false)),
              Node::atom(Atom::space(true)), Node::atom(Atom::digit(false)), Node::atom(Atom::digit(true))})},
        {"control escapes", "\\t\\n\\r\\f", sensitive, seq({lit("\t"), lit("\n"), lit("\r"), lit("\f")})},
        {"unknown escapes are literal", "\\x41\\0\\.", sensitive, seq({lit("x"), lit("4"), lit("1"), lit("0"), lit(".")})},
        {"case-insensitive literal", "\xC3\x89", Options::diacriticSensitive, lit("\xC3\xA9")},
        {"diacritic-insensitive literal", "\xC3\xA9", Options::caseSensitive, lit("e")},
        {"escaped letters fold", "\\Q", Options(), lit("q")},
    };
    // A count is read as a quantifier once a digit follows the brace after an expression. "a{x}",
    // "a{,3}" and a leading "{3}" therefore come out as plain letters, while "a{3x}" in the
    // failure table below is an error.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const auto tree = parse(row.pattern, row.options);
        // The message operands are evaluated just when the assertion fails, so the error is read
        // when there is one.
        ASSERT_TRUE(tree) << tree.error().message << " at " << tree.error().offset;
        // Compares the literal bytes after folding. "[A-Z]" without case sensitivity must give the
        // range a to z, and e-acute without diacritic sensitivity must give a plain "e".
        EXPECT_TRUE(*tree == row.tree);
    }
}

TEST(EditorRegexParser, FailsWithExactMessagesAndOffsets) {
    // One level over the limit of 128. The failure is reported at 129, just after the last opening
    // parenthesis.
    const std::string nested129 = std::string(129, '(') + "a" + std::string(129, ')');
    struct Case {
        const char* label;
        std::string pattern;
        Options options;
        // Counts scalars from the pattern's start. Some errors point at the offending character,
        // as in "a**" at 2; others point just past what was read, as in "a{4097}", where the
        // closing brace is at 6 and the offset is 7. Invalid UTF-8 reports 0 wherever the bad byte
        // is, since the pattern has no scalars to count.
        int offset;
        // Compared as exact text, so rewording a message in the parser means changing its rows
        // here.
        std::string message;
    } const cases[] = {
        {"invalid UTF-8", "ab\xFF", sensitive, 0, "Pattern is not valid UTF-8"},
        {"closing parenthesis alone", ")", sensitive, 0, "Unexpected ')'"},
        {"closing parenthesis after text", "ab)c", sensitive, 2, "Unexpected ')'"},
        {"unclosed group", "(a", sensitive, 2, "Unclosed group"},
        {"129 nested groups", nested129, sensitive, 129, "Group nesting exceeds 128"},
        {"lookahead", "(?=a)", sensitive, 2, "Lookaround, named groups, and inline flags are not supported"},
        {"named group", "(?<n>a)", sensitive, 2, "Lookaround, named groups, and inline flags are not supported"},
        {"inline flag", "(?i)", sensitive, 2, "Lookaround, named groups, and inline flags are not supported"},
        {"question mark at the end of a group opener", "(?", sensitive, 2,
         "Lookaround, named groups, and inline flags are not supported"},
        {"star first", "*a", sensitive, 0, "Quantifier has no expression"},
        {"plus after a bar", "a|+", sensitive, 2, "Quantifier has no expression"},
        {"question mark in an empty group", "(?:?)", sensitive, 3, "Quantifier has no expression"},
        {"count without a close", "a{3", sensitive, 3, "Expected ',' or '}' in repetition"},
        {"count followed by a letter", "a{3x}", sensitive, 3, "Expected ',' or '}' in repetition"},
        {"unclosed range count", "a{3,5", sensitive, 5, "Unclosed repetition"},
        {"letter after the comma", "a{3,x}", sensitive, 4, "Unclosed repetition"},
        {"count above the limit", "a{4097}", sensitive, 7, "Counted repetition exceeds 4096"},
        {"overlong count", "a{1,99999999999999999999}", sensitive, 25, "Counted repetition exceeds 4096"},
        {"minimum checked before maximum", "a{5000,1}", sensitive, 9, "Counted repetition exceeds 4096"},
        {"maximum below minimum", "a{5,3}", sensitive, 6, "Repetition maximum is smaller than its minimum"},
        {"double star", "a**", sensitive, 2, "A quantified expression cannot be quantified again"},
        {"lazy then plus", "a*?+", sensitive, 3, "A quantified expression cannot be quantified again"},
        {"plus then count", "a+{2}", sensitive, 2, "A quantified expression cannot be quantified again"},
        {"optional then a literal-looking brace", "a?{", sensitive, 2,
         "A quantified expression cannot be quantified again"},
        {"empty class", "[]", sensitive, 2, "Unclosed character class"},
        {"negated empty class", "[^]", sensitive, 3, "Unclosed character class"},
        {"unclosed class", "[ab", sensitive, 3, "Unclosed character class"},
        {"negated shorthand in a class", "[\\W]", sensitive, 3, "Assertion is not valid inside a character class"},
        {"negated shorthand before a dash", "[\\D-z]", sensitive, 3,
         "Assertion is not valid inside a character class"},
        {"escaped range ends", "[\\t-\\r]", sensitive, 6, "Character-class range endpoints must be literals"},
        {"shorthand range end", "[a-\\d]", sensitive, 5, "Character-class range endpoints must be literals"},
        {"escaped dash as range end", "[a-\\-]", sensitive, 5, "Character-class range endpoints must be literals"},
        {"reversed range", "[c-a]", sensitive, 4, "Reversed character-class range"},
        {"reversed once lowered", "[Z-a]", Options::diacriticSensitive, 4, "Reversed character-class range"},
        {"trailing escape", "ab\\", sensitive, 3, "Trailing escape"},
        {"trailing escape in a class", "[a\\", sensitive, 3, "Trailing escape"},
        {"backreference alone", "\\5", sensitive, 2, "Backreferences are not supported; replacement text is literal"},
        {"backreference", "(a)\\5", sensitive, 5, "Backreferences are not supported; replacement text is literal"},
        {"backreference in a class", "[\\1]", sensitive, 3,
         "Backreferences are not supported; replacement text is literal"},
        {"offsets count scalars, not bytes", "\xC3\xA9\xC3\xA9)", sensitive, 2, "Unexpected ')'"},
    };
    // Several rows fix which error wins. "a{5000,1}" breaks both the limit and the order of its
    // bounds, and the limit is reported. The twenty nines exceed 64 bits, so the parser must
    // notice the excess without letting the number wrap. "[Z-a]" runs from 0x5A to 0x61 and is
    // valid as typed, but lowering turns 'Z' into 0x7A and reverses it.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const auto tree = parse(row.pattern, row.options);
        // Reading the error of a successful result is undefined, so the test stops here if the
        // pattern parsed.
        ASSERT_FALSE(tree);
        EXPECT_EQ(tree.error(), (EditorRegexCompileFailure{row.offset, row.message}));
    }
}

TEST(EditorRegexParser, AcceptsTheDeepestNesting) {
    // Exactly at the limit that the failure table exceeds by one. Raising the limit means changing
    // both strings.
    const std::string nested128 = std::string(128, '(') + "a" + std::string(128, ')');
    const auto tree = parse(nested128);
    ASSERT_TRUE(tree);
    // The 128 groups vanish from the tree and leave the single letter.
    EXPECT_TRUE(*tree == lit("a"));
}

// The arguments are the scalar, case sensitivity and diacritic sensitivity. Pattern literals are
// compared with folded text byte for byte, so both sides need the same folding for a match to be
// found.
TEST(EditorRegexParser, FoldsPatternLiteralsLikeDocumentScalars) {
    // Case-insensitive: both cases of e-acute fold alike.
    EXPECT_EQ(EditorRegexParser::foldedBytes(0xC9, false, true), EditorRegexParser::foldedBytes(0xE9, false, true));
    // Diacritic-insensitive: e-acute folds to e.
    EXPECT_EQ(EditorRegexParser::foldedBytes(0xE9, true, false), bytes("e"));
    // Diacritic insensitivity leaves ASCII alone.
    EXPECT_EQ(EditorRegexParser::foldedBytes(U'E', true, false), bytes("E"));
}

} // namespace
} // namespace velto
