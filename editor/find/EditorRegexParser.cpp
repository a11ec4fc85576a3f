/*
 * Turns a UTF-8 search pattern into a tree of EditorRegexNode by recursive descent. The bytes are
 * first decoded into an array of scalars, and the parsing methods then share one cursor,
 * `position_`, into that array. Alternations are made of sequences, sequences of quantified items,
 * and a group starts again at alternation. Literals are folded under the search options while
 * parsing, so the tree already carries the case and diacritic choice. The first failure travels up
 * through std::expected and ends the parse, with an offset counted in scalars.
 */
#include "editor/find/EditorRegexParser.hpp"

#include <string>

#include "editor/find/EditorTextFolding.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto {
namespace {

using Failure = EditorRegexCompileFailure;

bool isQuantifierStart(char32_t scalar) {
    return scalar == U'*' || scalar == U'+' || scalar == U'?' || scalar == U'{';
}

// Touches A to Z alone: 'A' (65) becomes 'a' (97), while a scalar outside that range comes back
// unchanged.
char32_t lowerAsciiLetter(char32_t scalar) { return scalar >= U'A' && scalar <= U'Z' ? scalar + 32 : scalar; }

} // namespace

std::expected<EditorRegexParser, EditorRegexCompileFailure> EditorRegexParser::make(std::span<const uint8_t> pattern,
                                                                                    EditorSearchOptions options) {
    // Must come before the decoding loop, which steps by decoded lengths without checking for
    // errors. No scalar index exists yet, so the failure carries offset 0.
    if (!Utf8::isValid(pattern)) {
        return std::unexpected(Failure{0, "Pattern is not valid UTF-8"});
    }
    EditorRegexParser parser;
    parser.caseSensitive_ = options.contains(EditorSearchOptions::caseSensitive);
    parser.diacriticSensitive_ = options.contains(EditorSearchOptions::diacriticSensitive);
    // A scalar takes at least one byte, so the byte count is an upper bound and the loop does not
    // reallocate.
    parser.scalars_.reserve(pattern.size());
    for (std::size_t offset = 0; offset < pattern.size();) {
        const Utf8::DecodedScalar decoded = Utf8::decode(pattern, offset);
        parser.scalars_.push_back(decoded.scalar);
        offset += decoded.length;
    }
    return parser;
}

std::expected<EditorRegexNode, EditorRegexCompileFailure> EditorRegexParser::parse(std::span<const uint8_t> pattern,
                                                                                  EditorSearchOptions options) {
    auto parser = make(pattern, options);
    if (!parser) {
        return std::unexpected(parser.error());
    }
    auto root = parser->parseAlternation();
    if (!root) {
        return root;
    }
    // parseAlternation stops early only at a ')' that no group has claimed, since it consumes each
    // '|' itself. `a)` therefore fails with offset 1 instead of silently dropping the tail.
    if (!parser->atEnd()) {
        std::string text = "Unexpected '";
        Utf8::append(text, *parser->peek());
        text += "'";
        return std::unexpected(parser->failure(parser->position_, std::move(text)));
    }
    return root;
}

std::vector<uint8_t> EditorRegexParser::foldedBytes(char32_t scalar, bool caseSensitive, bool diacriticSensitive) {
    return EditorTextFolding::folded(scalar, caseSensitive, diacriticSensitive);
}

EditorRegexCompileFailure EditorRegexParser::failure(int offset, std::string message) const {
    return Failure{offset, std::move(message)};
}

// A lone sequence is returned as it is, so an alternation node has at least two branches. A branch
// may be empty: `a|` yields `a` and the empty node.
std::expected<EditorRegexNode, EditorRegexCompileFailure> EditorRegexParser::parseAlternation() {
    auto first = parseSequence();
    if (!first || !peekIs(U'|')) {
        return first;
    }
    std::vector<EditorRegexNode> branches;
    branches.push_back(std::move(*first));
    while (peekIs(U'|')) {
        ++position_;
        auto branch = parseSequence();
        if (!branch) {
            return branch;
        }
        branches.push_back(std::move(*branch));
    }
    return EditorRegexNode::alternation(std::move(branches));
}

// Stops at the end, at ')' or at '|' without consuming it, because the caller decides what that
// scalar means. The result is the empty node, the single item itself, or a concatenation of two or
// more.
std::expected<EditorRegexNode, EditorRegexCompileFailure> EditorRegexParser::parseSequence() {
    std::vector<EditorRegexNode> items;
    while (!atEnd()) {
        const char32_t scalar = *peek();
        if (scalar == U')' || scalar == U'|') {
            break;
        }
        std::expected<EditorRegexNode, EditorRegexCompileFailure> atom;
        switch (scalar) {
        case U'(':
            atom = parseGroup();
            break;
        case U'^':
            ++position_;
            atom = EditorRegexNode::assertion(EditorRegexAssertion::lineStart);
            break;
        case U'$':
            ++position_;
            atom = EditorRegexNode::assertion(EditorRegexAssertion::lineEnd);
            break;
        case U'.':
            ++position_;
            atom = EditorRegexNode::atom(EditorRegexAtom::any());
            break;
        // Reached only where no item precedes, as in `*a` or `(+)`, because parseQuantified takes
        // the quantifier after an item. A '{' in this place is not an error: it falls to the
        // default case as a literal.
        case U'*':
        case U'+':
        case U'?':
            return std::unexpected(failure(position_, "Quantifier has no expression"));
        case U'[':
            atom = parseClass();
            break;
        case U'\\': {
            ++position_;
            auto escape = parseEscape(false);
            if (!escape) {
                return std::unexpected(escape.error());
            }
            // Dereferenced without a test because parseEscape fills `node` in each Escape it
            // returns; only `term` can be absent.
            atom = std::move(*escape->node);
            break;
        }
        default:
            ++position_;
            atom = EditorRegexNode::atom(EditorRegexAtom::literal(fold(scalar)));
            break;
        }
        if (!atom) {
            return atom;
        }
        // Binds the quantifier to the latest item alone, so `ab*` repeats just `b`. Assertions and
        // groups pass through here too.
        auto item = parseQuantified(std::move(*atom));
        if (!item) {
            return item;
        }
        items.push_back(std::move(*item));
    }
    if (items.empty()) {
        return EditorRegexNode::empty();
    }
    if (items.size() == 1) {
        return std::move(items.front());
    }
    return EditorRegexNode::concatenation(std::move(items));
}

// Adds no node of its own: `(a)` and `(?:a)` both give the node of `a`, and nothing is captured.
// `depth_` is lowered only on success, since a failure abandons the whole parse.
std::expected<EditorRegexNode, EditorRegexCompileFailure> EditorRegexParser::parseGroup() {
    ++position_; // the '('
    ++depth_;
    // Checked before recursing, so the limit bounds the call stack as well as the depth of the
    // tree.
    if (depth_ > maximumGroupDepth) {
        return std::unexpected(failure(position_, "Group nesting exceeds " + std::to_string(maximumGroupDepth)));
    }
    // After "(?" only ':' is accepted. `(?=a)` fails with offset 2, the scalar after the '?'.
    if (peekIs(U'?')) {
        ++position_;
        if (!peekIs(U':')) {
            return std::unexpected(failure(position_, "Lookaround, named groups, and inline flags are not supported"));
        }
        ++position_;
    }
    auto inner = parseAlternation();
    if (!inner) {
        return inner;
    }
    // The inner parse stops at ')' or at the end, so a missing ')' here means the pattern ran out.
    if (!peekIs(U')')) {
        return std::unexpected(failure(position_, "Unclosed group"));
    }
    ++position_;
    --depth_;
    return inner;
}

// Wraps `atom` in a repetition, or hands it back untouched when no quantifier follows. An absent
// maximum means unbounded: `*` is 0 and up, `+` is 1 and up, `?` is 0 to 1.
std::expected<EditorRegexNode, EditorRegexCompileFailure> EditorRegexParser::parseQuantified(EditorRegexNode atom) {
    if (atEnd()) {
        return atom;
    }
    int minimum = 0;
    std::optional<int> maximum;
    switch (*peek()) {
    case U'*':
        ++position_;
        break;
    case U'+':
        ++position_;
        minimum = 1;
        break;
    case U'?':
        ++position_;
        maximum = 1;
        break;
    case U'{': {
        const int brace = position_;
        ++position_;
        const std::optional<int> low = parseCount();
        // Without a leading digit the brace is no quantifier, so the cursor goes back and
        // parseSequence reads it next as an ordinary scalar. `a{,3}` thus matches that text
        // literally.
        if (!low) {
            position_ = brace; // a literal '{'
            return atom;
        }
        // `{3}` keeps the maximum equal to the minimum. After a comma the second count replaces
        // it, and `{3,}` leaves it absent. Once a digit has been read there is no way back to a
        // literal, so `a{2` is an error.
        std::optional<int> high = low;
        if (peekIs(U',')) {
            ++position_;
            high = parseCount();
            if (!peekIs(U'}')) {
                return std::unexpected(failure(position_, "Unclosed repetition"));
            }
        } else if (!peekIs(U'}')) {
            return std::unexpected(failure(position_, "Expected ',' or '}' in repetition"));
        }
        ++position_; // the '}'
        const std::string exceeds = "Counted repetition exceeds " + std::to_string(maximumRepetitionCount);
        if (*low > maximumRepetitionCount) {
            return std::unexpected(failure(position_, exceeds));
        }
        if (high && *high > maximumRepetitionCount) {
            return std::unexpected(failure(position_, exceeds));
        }
        if (high && *high < *low) {
            return std::unexpected(failure(position_, "Repetition maximum is smaller than its minimum"));
        }
        minimum = *low;
        maximum = high;
        break;
    }
    default:
        return atom;
    }
    bool greedy = true;
    if (peekIs(U'?')) {
        ++position_;
        greedy = false;
    }
    if (!atEnd() && isQuantifierStart(*peek())) {
        return std::unexpected(failure(position_, "A quantified expression cannot be quantified again"));
    }
    return EditorRegexNode::repetition(std::move(atom), minimum, maximum, greedy);
}

std::expected<EditorRegexNode, EditorRegexCompileFailure> EditorRegexParser::parseClass() {
    ++position_; // the '['
    bool negated = false;
    if (peekIs(U'^')) {
        ++position_;
        negated = true;
    }
    std::vector<EditorRegexClassTerm> terms;
    // A ']' in first place, also after '^', is a member: `[]a]` holds ']' and 'a'. A class thus
    // never ends up without terms, and `[]` fails as unclosed.
    bool first = true;
    // One member: its term, whether it was escaped, and its scalar when plain.
    struct Member {
        std::optional<EditorRegexClassTerm> term;
        bool escaped = false;
        char32_t scalar = 0;
    };
    // Needs at least one scalar left, as it dereferences peek() at once. The loop's atEnd() test
    // and the bounds check in `rangeFollows` guarantee that for its two calls.
    const auto readMember = [&]() -> std::expected<Member, EditorRegexCompileFailure> {
        const char32_t scalar = *peek();
        ++position_;
        if (scalar != U'\\') {
            return Member{EditorRegexClassTerm::literal(fold(scalar)), false, scalar};
        }
        auto escape = parseEscape(true);
        if (!escape) {
            return std::unexpected(escape.error());
        }
        return Member{std::move(escape->term), true, 0};
    };
    for (;;) {
        if (atEnd()) {
            return std::unexpected(failure(position_, "Unclosed character class"));
        }
        if (!first && peekIs(U']')) {
            ++position_;
            return EditorRegexNode::atom(EditorRegexAtom::characterClass(std::move(terms), negated));
        }
        first = false;
        auto lower = readMember();
        if (!lower) {
            return std::unexpected(lower.error());
        }
        // \D, \S and \W come back without a term, since class terms have no negated form. \A, \z,
        // \b and \B do have one here, standing for their letters.
        if (!lower->term) {
            return std::unexpected(failure(position_, "Assertion is not valid inside a character class"));
        }
        // A '-' makes a range only when a scalar other than ']' follows it. `[a-]` holds 'a' and
        // '-', and in `[a-z-9]` the second '-' is read as a plain member.
        const bool rangeFollows = peekIs(U'-') && position_ + 1 < static_cast<int>(scalars_.size()) &&
                                  scalars_[static_cast<std::size_t>(position_ + 1)] != U']';
        if (rangeFollows) {
            ++position_; // the '-'
            auto upper = readMember();
            if (!upper) {
                return std::unexpected(upper.error());
            }
            // An escaped member carries scalar 0 instead of its value, so it cannot serve as an
            // end; even `[\t-z]` is refused.
            if (lower->escaped || upper->escaped) {
                return std::unexpected(failure(position_, "Character-class range endpoints must be literals"));
            }
            char32_t low = lower->scalar;
            char32_t high = upper->scalar;
            // Range ends are compared as scalars rather than folded bytes, so they are lowered
            // here. The order is checked afterwards: `[Z-a]` is 90 to 97 when case-sensitive, but
            // becomes 122 to 97 and is refused otherwise.
            if (!caseSensitive_) {
                low = lowerAsciiLetter(low);
                high = lowerAsciiLetter(high);
            }
            if (high < low) {
                return std::unexpected(failure(position_, "Reversed character-class range"));
            }
            terms.push_back(EditorRegexClassTerm::scalarRange(low, high));
            continue;
        }
        terms.push_back(std::move(*lower->term));
    }
}

// Expects the backslash to be consumed already. Builds both the node for use outside a class and
// the term for use inside one, and the caller takes the one it needs; `inClass` changes the
// outcome only for assertions.
std::expected<EditorRegexParser::Escape, EditorRegexCompileFailure> EditorRegexParser::parseEscape(bool inClass) {
    if (atEnd()) {
        return std::unexpected(failure(position_, "Trailing escape"));
    }
    const char32_t scalar = *peek();
    ++position_;
    const auto literal = [&](char32_t value) {
        std::vector<uint8_t> bytes = fold(value);
        return Escape{EditorRegexNode::atom(EditorRegexAtom::literal(bytes)), EditorRegexClassTerm::literal(bytes)};
    };
    const auto assertion = [&](EditorRegexAssertion value, char32_t letter) {
        if (inClass) {
            return literal(letter);
        }
        return Escape{EditorRegexNode::assertion(value), std::nullopt};
    };
    switch (scalar) {
    case U'd':
        return Escape{EditorRegexNode::atom(EditorRegexAtom::digit(false)), EditorRegexClassTerm::digit()};
    case U'D':
        return Escape{EditorRegexNode::atom(EditorRegexAtom::digit(true)), std::nullopt};
    case U's':
        return Escape{EditorRegexNode::atom(EditorRegexAtom::space(false)), EditorRegexClassTerm::space()};
    case U'S':
        return Escape{EditorRegexNode::atom(EditorRegexAtom::space(true)), std::nullopt};
    case U'w':
        return Escape{EditorRegexNode::atom(EditorRegexAtom::word(false)), EditorRegexClassTerm::word()};
    case U'W':
        return Escape{EditorRegexNode::atom(EditorRegexAtom::word(true)), std::nullopt};
    case U'A':
        return assertion(EditorRegexAssertion::documentStart, U'A');
    case U'z':
        return assertion(EditorRegexAssertion::documentEnd, U'z');
    case U'b':
        return assertion(EditorRegexAssertion::wordBoundary, U'b');
    case U'B':
        return assertion(EditorRegexAssertion::notWordBoundary, U'B');
    case U'f':
        return literal(0x0C);
    case U'n':
        return literal(0x0A);
    case U'r':
        return literal(0x0D);
    case U't':
        return literal(0x09);
    default:
        // \0 is not covered and yields a literal '0'. Other scalars without a meaning of their own
        // stand for themselves, so `\.` matches a dot.
        if (scalar >= U'1' && scalar <= U'9') {
            return std::unexpected(
                failure(position_, "Backreferences are not supported; replacement text is literal"));
        }
        return literal(scalar);
    }
}

// Absent means no digit was read, which differs from a count of 0. The whole run of digits is
// consumed, whatever its size.
std::optional<int> EditorRegexParser::parseCount() {
    std::optional<int> value;
    while (!atEnd()) {
        const char32_t scalar = *peek();
        if (scalar < U'0' || scalar > U'9') {
            break;
        }
        ++position_;
        const int digit = static_cast<int>(scalar - U'0');
        const int current = value.value_or(0);
        // Once past the limit, the value stays pinned at one above it, so a long run of digits
        // cannot overflow int and parseQuantified still refuses the count. Within the limit, "12"
        // goes 1, then 1 * 10 + 2 = 12.
        value = current > maximumRepetitionCount ? maximumRepetitionCount + 1 : current * 10 + digit;
    }
    return value;
}

} // namespace velto
