// The streaming matcher against a plain backtracking matcher over the parsed
// tree, on small seeded random patterns and texts, and the rule for
// iterations that match the empty string.
//
// Empty iterations:
//  - A counted iteration (each of a repetition's minimum, and each optional
//    one of a bounded repetition) may match the empty string; it counts, and
//    the next one may still run at the same position.
//  - An iteration of an unbounded loop that comes back to the loop without
//    consuming ends there. More generally, within one position the stream
//    expands each instruction once, so a new loop iteration that reaches an
//    instruction an earlier-ranked thread already holds joins that thread at
//    its rank. A backtracking matcher refusing empty iterations agrees on
//    loops whose body always consumes, which is all the random cases use; on
//    other loops each engine has its own rule, and the table below pins ours.
#include "editor/find/EditorRegexParser.hpp"
#include "editor/find/EditorRegexStream.hpp"
#include "editor/find/EditorTextFolding.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>

#include "editor/tests/find/FindTestSupport.hpp"
#include "markdown/base/Unicode.hpp"

namespace velto {
namespace {

using FindTestSupport::bytes;
using Node = EditorRegexNode;
using Options = EditorSearchOptions;

// Makes a text readable in a failure trace. Control characters, non-ASCII bytes and the backslash
// become two hex digits: 0xC3 is split into 12 and 3 and printed as \xC3. Escaping the backslash
// too keeps real bytes and escapes apart.
std::string escaped(std::string_view text) {
    std::string result;
    for (const char byte : text) {
        // A plain char may be signed. Without the cast, 0xC3 could be negative and index outside
        // the digit table.
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x20 && value < 0x7F && byte != '\\') {
            result += byte;
        } else {
            static const char digits[] = "0123456789ABCDEF";
            result += {'\\', 'x', digits[value >> 4], digits[value & 15]};
        }
    }
    return result;
}

// One decoded scalar of the text. The folded bytes serve literal comparisons, the raw scalar
// serves classes and assertions, and the range turns token positions back into byte offsets.
struct Token {
    char32_t scalar;
    std::vector<uint8_t> folded;
    ByteRange range;
};

// Combining marks and non-ASCII digits count, so U+0301 and U+0663 from the random texts are word
// characters just like 'a' or '1'.
bool isWord(char32_t scalar) {
    using Unicode::GeneralCategory;
    return scalar == U'_' || Unicode::isLetter(scalar) || Unicode::isMark(scalar) || Unicode::isNumber(scalar) ||
           Unicode::generalCategory(scalar) == GeneralCategory::Pc;
}

// Matches by passing continuations. Each node receives the rest of the match as a function, calls
// it with every position where the node could end, in order of preference, and takes the first
// success. A later failure thus returns into the node, which tries its next way. Positions are
// token indices and become byte offsets when a match is recorded. The step count is not reset, so
// one object serves one search.
class Backtracker {
public:
    // The end is the text's length in bytes, reported for a match that reaches past the last
    // token. Diacritic sensitivity is not kept, because the tokens arrive already folded.
    Backtracker(std::vector<Token> tokens, uint64_t end, Options options)
        : tokens_(std::move(tokens)), end_(end), caseSensitive_(options.contains(Options::caseSensitive)),
          wholeWord_(options.contains(Options::wholeWord)) {}

    // Every match in order, the way a search walks the text; none when the
    // walk needs more than a fixed number of steps (exponential backtracking).
    std::optional<std::vector<ByteRange>> findAll(const Node& root) {
        std::vector<ByteRange> found;
        const std::size_t n = tokens_.size();
        std::size_t from = 0;
        for (;;) {
            std::optional<std::pair<std::size_t, std::size_t>> match;
            // Includes the position after the last token, where an empty match or an end anchor
            // can still succeed.
            for (std::size_t start = from; start <= n && !match; ++start) {
                // In whole-word mode a match may not start right after a word character.
                if (wholeWord_ && wordAt(start, -1)) {
                    continue;
                }
                const auto accept = [&](std::size_t stop) -> std::optional<std::size_t> {
                    // Refusing the end here, inside the continuation, makes the matcher back up
                    // and look for another end from the same start. Checking after the run would
                    // lose a shorter or longer match that does fit.
                    if (wholeWord_ && wordAt(stop, 0)) {
                        return std::nullopt;
                    }
                    return stop;
                };
                if (auto stop = run(root, start, accept)) {
                    match = {start, *stop};
                }
                // Checked even when a match was found. Once the budget is gone every further run
                // fails, but a repetition can still leave its loop and reach the accept, which
                // would yield a wrong match.
                if (steps_ > stepBudget) {
                    return std::nullopt;
                }
            }
            if (!match) {
                return found;
            }
            found.push_back({offset(match->first), offset(match->second)});
            // An empty match would be found again at the same place, so the walk moves on by one
            // token, or ends if it is already at the end. After a non-empty match it resumes at
            // the stop, where an empty match may follow: "(?:|a)*" on "aa" gives {0, 2} and then
            // {2, 2}.
            if (match->first == match->second) {
                if (match->first == n) {
                    return found;
                }
                from = match->first + 1;
            } else {
                from = match->second;
            }
        }
    }

private:
    using Continuation = std::function<std::optional<std::size_t>(std::size_t)>;

    uint64_t offset(std::size_t index) const { return index < tokens_.size() ? tokens_[index].range.lowerBound : end_; }
    // The index is signed so that callers can ask for the scalar before position 0. Either side of
    // the text gives an empty result.
    std::optional<char32_t> scalar(std::ptrdiff_t index) const {
        if (index < 0 || index >= static_cast<std::ptrdiff_t>(tokens_.size())) {
            return std::nullopt;
        }
        return tokens_[static_cast<std::size_t>(index)].scalar;
    }
    // Whether the scalar at index + delta is a word character.
    bool wordAt(std::size_t index, std::ptrdiff_t delta) const {
        const auto found = scalar(static_cast<std::ptrdiff_t>(index) + delta);
        // Beyond the text counts as no word character, so a boundary holds before a leading letter
        // and after a trailing one.
        return found && isWord(*found);
    }

    bool holds(EditorRegexAssertion assertion, std::size_t index) const {
        const auto before = scalar(static_cast<std::ptrdiff_t>(index) - 1);
        const auto here = scalar(static_cast<std::ptrdiff_t>(index));
        switch (assertion) {
        case EditorRegexAssertion::lineStart:
            // A carriage return with its line feed is one break. In "\r\n" no line starts at 1,
            // between the two, but one starts at 2. At the end of the text there is no next
            // scalar, which differs from a line feed, so a line also starts after a final lone
            // "\r".
            return !before || *before == U'\n' || (*before == U'\r' && here != U'\n');
        case EditorRegexAssertion::lineEnd:
            // Mirrors the rule above: in "\r\n" the line ends at 0, before the pair, and not at 1.
            return !here || *here == U'\r' || (*here == U'\n' && before != U'\r');
        case EditorRegexAssertion::documentStart:
            return index == 0;
        case EditorRegexAssertion::documentEnd:
            return !here;
        case EditorRegexAssertion::wordBoundary:
            return wordAt(index, -1) != wordAt(index, 0);
        case EditorRegexAssertion::notWordBoundary:
            return wordAt(index, -1) == wordAt(index, 0);
        }
        return false;
    }

    bool term(const EditorRegexClassTerm& term, const Token& token) const {
        switch (term.kind) {
        case EditorRegexClassTerm::Kind::literal:
            return term.bytes == token.folded;
        case EditorRegexClassTerm::Kind::scalarRange: {
            // The parser lowers range ends when case is ignored, so an ASCII capital in the text
            // has to be lowered as well: 'Q' (0x51) becomes 'q' (0x71) and falls within a to z.
            // Other scalars are compared unfolded, even when diacritics are ignored.
            const char32_t value = !caseSensitive_ && token.scalar >= U'A' && token.scalar <= U'Z' ? token.scalar + 32
                                                                                                  : token.scalar;
            return term.lower <= value && value <= term.upper;
        }
        case EditorRegexClassTerm::Kind::digit:
            return Unicode::generalCategory(token.scalar) == Unicode::GeneralCategory::Nd;
        case EditorRegexClassTerm::Kind::space:
            return Unicode::isWhiteSpace(token.scalar);
        case EditorRegexClassTerm::Kind::word:
            return isWord(token.scalar);
        }
        return false;
    }

    bool atom(const EditorRegexAtom& atom, const Token& token) const {
        switch (atom.kind) {
        case EditorRegexAtom::Kind::literal:
            return atom.bytes == token.folded;
        case EditorRegexAtom::Kind::digit:
            return term(EditorRegexClassTerm::digit(), token) != atom.negated;
        case EditorRegexAtom::Kind::space:
            return term(EditorRegexClassTerm::space(), token) != atom.negated;
        case EditorRegexAtom::Kind::word:
            return isWord(token.scalar) != atom.negated;
        case EditorRegexAtom::Kind::characterClass: {
            bool member = false;
            for (const auto& each : atom.terms) {
                member = member || term(each, token);
            }
            // Negation applies to the union of the terms, not to each of them. "[^a]" therefore
            // also accepts line breaks, unlike the dot below.
            return member != atom.negated;
        }
        case EditorRegexAtom::Kind::any:
            return token.scalar != U'\n' && token.scalar != U'\r';
        }
        return false;
    }

    // Matches the items from the given one on, each in the continuation of the one before. If a
    // later item fails, control returns into the earlier ones, which then try their other ends.
    std::optional<std::size_t> sequence(const std::vector<Node>& items, std::size_t item, std::size_t index,
                                        const Continuation& next) {
        if (item == items.size()) {
            return next(index);
        }
        return run(items[item], index, [&](std::size_t after) { return sequence(items, item + 1, after, next); });
    }

    // The count is the number of iterations already done. Required iterations come first, then the
    // choice between one more and leaving, whose order is what makes a repetition greedy or lazy.
    std::optional<std::size_t> repeat(const Node& node, int count, std::size_t index, const Continuation& next) {
        const Node& body = node.children.front();
        // No check for an empty iteration here: a required one counts even if it consumes nothing.
        if (count < node.minimum) {
            return run(body, index, [&](std::size_t after) { return repeat(node, count + 1, after, next); });
        }
        if (node.maximum && count >= *node.maximum) {
            return next(index);
        }
        const auto more = [&]() -> std::optional<std::size_t> {
            return run(body, index, [&](std::size_t after) -> std::optional<std::size_t> {
                // Refuses an empty iteration of an unbounded loop, which could otherwise repeat
                // forever. Failing here also sends the body on to its next branch: for "(?:|a)*"
                // on "aa" the empty branch is refused and 'a' is taken instead. Optional
                // iterations with a maximum are exempt, since the count ends them.
                if (!node.maximum && after == index) {
                    return std::nullopt;
                }
                return repeat(node, count + 1, after, next);
            });
        };
        if (node.greedy) {
            if (auto found = more()) {
                return found;
            }
            return next(index);
        }
        // A lazy repetition tries the rest of the pattern first and takes another iteration if
        // that fails.
        if (auto found = next(index)) {
            return found;
        }
        return more();
    }

    std::optional<std::size_t> run(const Node& node, std::size_t index, const Continuation& next) {
        // Each node visit costs one step. Running out looks like an ordinary mismatch to the
        // callers, so findAll has to check the count itself.
        if (++steps_ > stepBudget) {
            return std::nullopt;
        }
        switch (node.kind) {
        case Node::Kind::atom:
            if (index < tokens_.size() && atom(node.atomValue, tokens_[index])) {
                return next(index + 1);
            }
            return std::nullopt;
        case Node::Kind::assertion:
            return holds(node.assertionValue, index) ? next(index) : std::nullopt;
        case Node::Kind::concatenation:
            return sequence(node.children, 0, index, next);
        case Node::Kind::alternation:
            // The first branch that lets the whole rest succeed wins, even if a later one would
            // match more. This is why "(?:|a){2}" matches nothing but empty strings in "aa".
            for (const Node& branch : node.children) {
                if (auto found = run(branch, index, next)) {
                    return found;
                }
            }
            return std::nullopt;
        case Node::Kind::repetition:
            return repeat(node, 0, index, next);
        case Node::Kind::empty:
            return next(index);
        }
        return std::nullopt;
    }

    // Shared by every start position of one search, not granted anew to each.
    static constexpr uint64_t stepBudget = 20'000'000;

    std::vector<Token> tokens_;
    uint64_t steps_ = 0;
    uint64_t end_;
    bool caseSensitive_;
    bool wholeWord_;
};

// Random patterns from a small grammar; unbounded loops only over bodies
// that always consume.
class PatternMaker {
public:
    // Keeps a reference to the caller's generator, which must outlive this object. The texts are
    // drawn from the same generator, so adding or removing a draw here changes the cases that
    // follow.
    explicit PatternMaker(std::mt19937_64& random) : random_(random) {}

    // The four text builders call one another: alternation, sequence, quantified, atom, and back
    // to alternation for a group. The depth drops at each group, which ends the recursion. The
    // flag reports whether the text might match the empty string, which quantified needs to know
    // before it adds an unbounded loop.
    std::string alternation(int depth, bool& nullable) {
        std::string text;
        nullable = false;
        // Integer division makes 0 and 1 give one branch and 2 give two, so about a third of the
        // alternations have a bar.
        const int branches = 1 + pick(3) / 2;
        for (int branch = 0; branch < branches; ++branch) {
            bool branchNullable = false;
            if (branch > 0) {
                text += "|";
            }
            text += sequence(depth, branchNullable);
            // One branch that can be empty is enough for the alternation, whereas a sequence below
            // needs every item to be.
            nullable = nullable || branchNullable;
        }
        return text;
    }

private:
    int pick(int count) { return static_cast<int>(random_() % static_cast<uint64_t>(count)); }

    std::string sequence(int depth, bool& nullable) {
        std::string text;
        // Starts true because a sequence without items, drawn about one time in eight, matches the
        // empty string.
        nullable = true;
        const int items = pick(8) == 0 ? 0 : 1 + pick(3);
        for (int item = 0; item < items; ++item) {
            bool itemNullable = false;
            text += quantified(depth, itemNullable);
            nullable = nullable && itemNullable;
        }
        return text;
    }

    std::string quantified(int depth, bool& nullable) {
        bool atomNullable = false;
        std::string text = atom(depth, atomNullable);
        nullable = atomNullable;
        if (pick(2) == 0) {
            return text;
        }
        int minimum = 0;
        bool unbounded = false;
        switch (pick(6)) {
        case 0:
            text += "*";
            unbounded = true;
            break;
        case 1:
            text += "+";
            minimum = 1;
            unbounded = true;
            break;
        case 2:
            text += "?";
            break;
        case 3:
            minimum = pick(3);
            text += "{" + std::to_string(minimum) + "}";
            break;
        case 4:
            minimum = pick(3);
            text += "{" + std::to_string(minimum) + ",}";
            unbounded = true;
            break;
        default:
            minimum = pick(2);
            // The maximum is the minimum plus 0 to 2, so the bounds are in order and forms such as
            // {0,0} and {1,3} both occur.
            text += "{" + std::to_string(minimum) + "," + std::to_string(minimum + pick(3)) + "}";
            break;
        }
        if (unbounded && atomNullable) {
            // Drops the text built so far and draws a fresh atom without a quantifier. That call
            // also sets the flag, so the result need not be one that consumes.
            return atom(depth, nullable); // no loop over an empty body
        }
        // Makes about a third of the quantifiers lazy, including exact counts, where it does not
        // change what matches.
        if (pick(3) == 0) {
            text += "?";
        }
        // A minimum of zero lets any body be skipped, even one that always consumes.
        nullable = atomNullable || minimum == 0;
        return text;
    }

    std::string atom(int depth, bool& nullable) {
        // Each entry consumes exactly one scalar, which is why the flag stays false for them. An
        // entry that could match nothing would have to set it, or unbounded loops over empty
        // bodies would slip in.
        static const char* const consuming[] = {"a", "b", "A", "\xC3\xA9", "e", "_", " ", "-", "1", ".",
                                                "\\d", "\\w", "\\s", "\\W", "[ab]", "[^a]", "[a-e]",
                                                "[\\w-]", "[A-B\\s]", "\\n"};
        static const char* const assertions[] = {"^", "$", "\\b", "\\B", "\\A", "\\z"};
        nullable = false;
        const int choice = pick(10);
        // At depth 0 the result is one of these whatever was drawn, so no further group opens.
        if (choice < 6 || depth == 0) {
            return consuming[pick(static_cast<int>(std::size(consuming)))];
        }
        if (choice < 8) {
            nullable = true;
            return assertions[pick(static_cast<int>(std::size(assertions)))];
        }
        return (pick(2) == 0 ? "(" : "(?:") + alternation(depth - 1, nullable) + ")";
    }

    std::mt19937_64& random_;
};

// None when the backtracker gives up on the case.
std::optional<std::vector<ByteRange>> referenceMatches(const std::string& pattern, const std::string& text,
                                                       Options options) {
    auto tree = EditorRegexParser::parse(bytes(pattern), options);
    EXPECT_TRUE(tree) << pattern;
    if (!tree) {
        // An empty list rather than no value, because no value tells the caller that the step
        // budget ran out.
        return std::vector<ByteRange>{};
    }
    std::vector<Token> tokens;
    for (const auto& triple : FindTestSupport::decodeAll(text)) {
        // Folds the text with the same flags that the parser was given, so literals can be
        // compared as bytes.
        tokens.push_back({triple.scalar,
                          EditorTextFolding::folded(triple.scalar, options.contains(Options::caseSensitive),
                                                    options.contains(Options::diacriticSensitive)),
                          triple.range});
    }
    return Backtracker(std::move(tokens), text.size(), options).findAll(*tree);
}

TEST(EditorRegexStream, IterationsThatMatchTheEmptyString) {
    const Options sensitive{Options::caseSensitive, Options::diacriticSensitive};
    const Options whole = Options::wholeWord;
    struct Case {
        const char* label;
        std::string pattern;
        Options options;
        std::string text;
        // Byte ranges without their end. In the last whole-word row {1, 4} covers 'a' and the two
        // bytes of U+0663, which is two scalars.
        std::vector<ByteRange> matches;
        // Whether a backtracking matcher that refuses empty loop iterations agrees.
        bool backtrackerAgrees;
    } const cases[] = {
        {"an empty counted iteration counts; the next one consumes", "(?:|a){2}b", sensitive, "ab", {{0, 2}}, true},
        {"counted iterations take a preferred empty branch", "(?:|a){2}", sensitive, "aa",
         {{0, 0}, {1, 1}, {2, 2}}, true},
        {"minimum iterations may be empty, the loop after them may not", "(?:|a){1,}", sensitive, "aa",
         {{0, 2}, {2, 2}}, true},
        {"a loop refuses an empty iteration and takes the next branch", "(?:|a)*", sensitive, "aa",
         {{0, 2}, {2, 2}}, true},
        {"a lazy loop leaves before an empty iteration", "(?:|a)*?b", sensitive, "aab", {{0, 3}}, true},
        {"lazy counted iterations leave before taking one more", "(?:a|a..b){0,2}?b", sensitive, "aabbb",
         {{0, 3}, {3, 4}, {4, 5}}, true},
        {"lazy counted iterations of a nullable body", "(?:^|a){0,2}?b", sensitive, "ab\nb",
         {{0, 2}, {3, 4}}, true},
        {"lazy counted group with an empty branch, whole words",
         "\\zb[^a]{1,}?|${0,1}(\xC3\xA9{0,2}(.)+?|^){0,2}?", Options{Options::diacriticSensitive, Options::wholeWord},
         "1\xFF\xCC\x81\xC3\x89\xFF_b1_", {{0, 1}, {2, 11}}, true},
        {"lazy counted alternation after a lazy loop, whole words", "\\w{0,}?(\\w|(?:.?[^a]+)){0,2}?", whole,
         "\ra\xD9\xA3-\r", {{0, 0}, {1, 4}, {5, 5}, {6, 6}}, true},
        {"a new iteration joins the previous one's lazy inner loop", "(?:.*?)+", sensitive, "ab",
         {{0, 1}, {1, 2}, {2, 2}}, false},
    };
    // Traced for the first row, "(?:|a){2}b" on "ab": two empty iterations leave 'b' facing the
    // 'a' and fail, so the second iteration takes 'a' instead and 'b' completes {0, 2}.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        auto stream = EditorRegexStream::make(bytes(row.pattern), row.options);
        ASSERT_TRUE(stream) << stream.error().message;
        EXPECT_EQ(FindTestSupport::ranges(FindTestSupport::drive(std::move(*stream), row.text)), row.matches);
        const auto reference = referenceMatches(row.pattern, row.text, row.options);
        ASSERT_TRUE(reference);
        if (row.backtrackerAgrees) {
            EXPECT_EQ(*reference, row.matches);
        } else {
            // The difference itself is pinned. For "(?:.*?)+" on "ab" the reference refuses the
            // empty second iteration, goes on to consume both letters and finds {0, 2} and {2, 2},
            // where the stream stops after each letter.
            EXPECT_NE(*reference, row.matches);
        }
    }
}

TEST(EditorRegexStream, AgreesWithABacktrackingMatcherOnRandomCases) {
    std::mt19937_64 random(FindTestSupport::testSeed("EditorRegexStream.Random", 1206));
    // Chosen to stress the rules above: composed and combining accents, both line-break
    // characters, a non-ASCII digit and a byte that is not valid UTF-8.
    static const char* const pieces[] = {"a", "b", "A", "\xC3\xA9", "\xC3\x89", "e", "\xCC\x81", " ", "\n", "\r",
                                         "_", "1", "\xD9\xA3", "-", "\xFF"};
    PatternMaker maker(random);
    int compared = 0;
    for (int round = 0; round < 4000; ++round) {
        bool nullable = false;
        const std::string pattern = maker.alternation(2, nullable);
        std::string text;
        for (uint64_t count = random() % 10; count > 0; --count) {
            text += pieces[random() % std::size(pieces)];
        }
        // Runs through the eight combinations of the three lowest option bits.
        Options options(static_cast<uint32_t>(random() % 8));
        SCOPED_TRACE(::testing::Message() << "round " << round << " pattern /" << pattern << "/ options "
                                          << options.rawValue << " text \"" << escaped(text) << "\"");
        // Parsed separately so that a refused pattern fails the test. The stream also reports
        // parse errors through its result, and the skip below would hide them.
        auto tree = EditorRegexParser::parse(bytes(pattern), options);
        ASSERT_TRUE(tree) << tree.error().message;
        auto stream = EditorRegexStream::make(bytes(pattern), options);
        if (!stream) {
            continue; // too large a program; nothing to compare
        }
        const auto expected = referenceMatches(pattern, text, options);
        if (!expected) {
            continue; // the reference backtracks exponentially on this case
        }
        // The last argument cycles from 1 to 5 with the round number, and the expected ranges do
        // not depend on it. Stopping at the first mismatch leaves one trace to reproduce.
        ASSERT_EQ(FindTestSupport::ranges(FindTestSupport::drive(std::move(*stream), text, 1 + round % 5)),
                  *expected);
        ++compared;
    }
    // Guards against the two skips above swallowing the test: at least 3001 of the 4000 rounds
    // must really have been compared.
    EXPECT_GT(compared, 3000);
}

} // namespace
} // namespace velto
