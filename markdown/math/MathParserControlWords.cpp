/*
 * Turns a backslash sequence into a node. parseControlSequence starts on the backslash, takes
 * either one symbol character or a run of letters, and resolves the letters first in the word
 * table and then against fixed names. Arguments go back through bracedArgument into parseRow, so
 * commands nest by recursion, with depth growing by one per level. The methods share the cursor
 * index_ and report problems through record. A failing branch still returns a placeholder node, so
 * code that must read more input tests failure_ first.
 */
#include <string>
#include <utility>

#include "markdown/math/MathParserState.hpp"

namespace velto::MathParser {

namespace {

// Grapheme count of a delimiter text: every delimiter is one scalar, or none.
int64_t delimiterGlyphs(const std::string& text) { return text.empty() ? 0 : 1; }

// Glyphs of a table text: its characters (every table text is one scalar or
// an ASCII word).
int64_t tableTextGlyphs(std::string_view text) {
    // Counts UTF-8 lead bytes by skipping continuation bytes, which have the bit pattern 10xxxxxx.
    // The three bytes E2 88 91 give 1, and the ASCII word "lim" gives 3.
    int64_t count = 0;
    for (char byte : text) {
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

} // namespace

// Takes the longest run of letters, so "\alphax" yields the name "alphax" and not "alpha" followed
// by x. Without a letter at the cursor it returns nullopt and leaves index_ where it was.
std::optional<std::string_view> Parser::readLetters() {
    int64_t first = index_;
    while (index_ < count_ && characters_[static_cast<size_t>(index_)].isLetter) {
        ++index_;
    }
    if (index_ == first) {
        return std::nullopt;
    }
    return textOf(first, index_);
}

// Whether the next control word is exactly `word` (a "\" and `word`'s letters
// not followed by a further letter). Reads at most `word.size() + 2` characters.
bool Parser::controlWordIs(std::string_view word) const {
    // literalAt gives 0 past the last character, so the end of input is rejected here too. The
    // method only looks ahead and never moves index_.
    if (literalAt(index_) != U'\\') {
        return false;
    }
    int64_t position = index_ + 1;
    for (char letter : word) {
        if (position >= count_ || !characters_[static_cast<size_t>(position)].isLetter ||
            characters_[static_cast<size_t>(position)].literal != static_cast<char32_t>(letter)) {
            return false;
        }
        ++position;
    }
    // This last test keeps "\endx" from matching "end".
    return position >= count_ || !characters_[static_cast<size_t>(position)].isLetter;
}

// Steps over whichever word is at the cursor without comparing it, so callers check it with
// controlWordIs beforehand.
void Parser::consumeControlWord() {
    if (literalAt(index_) != U'\\') {
        return;
    }
    ++index_;
    readLetters();
}

void Parser::skipWhitespace() {
    while (index_ < count_ && characters_[static_cast<size_t>(index_)].isWhitespace) {
        ++index_;
    }
}

MathNode Parser::parseControlSequence(int64_t depth) {
    // Keeps the place of the backslash, because index_ moves on through the arguments while the
    // node is still accounted at the start of its command.
    int64_t position = index_;
    ++index_;
    if (index_ >= count_) {
        record(syntaxCode, "Trailing math control marker", position);
        return MathNode::text("\\");
    }

    // A non-letter forms a command of exactly one character, so in "\,x" the x is left for the
    // next atom.
    if (!characters_[static_cast<size_t>(index_)].isLetter) {
        int64_t symbolPosition = index_;
        ++index_;
        std::optional<MathSpacing> spacing;
        switch (characters_[static_cast<size_t>(symbolPosition)].literal) {
        case U',': spacing = MathSpacing::thin; break;
        case U':': spacing = MathSpacing::medium; break;
        case U';': spacing = MathSpacing::thick; break;
        case U'!': spacing = MathSpacing::negativeThin; break;
        default: break;
        }
        // An empty spacing means that no case matched. The fallback text keeps both the backslash
        // and the character.
        if (!spacing) {
            record(syntaxCode, "Unsupported math control symbol", position);
            return MathNode::text("\\" + std::string(textOf(symbolPosition, symbolPosition + 1)));
        }
        account(0, position);
        return MathNode::spacing(*spacing);
    }

    // The dereference relies on the branch above having returned for any non-letter, so at least
    // one letter is present.
    std::string_view name = *readLetters();
    // The table has precedence: the names compared further down are reached only when the lookup
    // finds nothing.
    if (const ControlWordEntry* entry = lookupControlWord(name)) {
        switch (entry->kind) {
        case ControlWordKind::symbol:
        case ControlWordKind::delimiter: {
            MathNode node = MathNode::symbol(std::string(entry->text));
            account(tableTextGlyphs(entry->text), position);
            return node;
        }
        case ControlWordKind::largeOperator:
        case ControlWordKind::functionName: {
            MathNode node = MathNode::operatorName(std::string(entry->text),
                                                   entry->kind == ControlWordKind::largeOperator);
            account(tableTextGlyphs(entry->text), position);
            return node;
        }
        case ControlWordKind::accent: {
            // The argument is a nested row, hence depth + 1. No failure test is needed before
            // building the node, since this branch reads no further input.
            MathNode body = bracedArgument(name, depth + 1);
            MathNode node = MathNode::accent(entry->accent, std::move(body));
            account(1, position);
            return node;
        }
        case ControlWordKind::style: {
            MathNode body = bracedArgument(name, depth + 1);
            MathNode node = MathNode::styled(entry->style, std::move(body));
            account(0, position);
            return node;
        }
        }
    }

    // All three spellings build the same fraction node, so the size distinction between them is
    // not kept.
    if (name == "frac" || name == "dfrac" || name == "tfrac") {
        MathNode numerator = bracedArgument(name, depth + 1);
        // Without this stop, the second bracedArgument would read on from wherever the broken
        // numerator left the cursor.
        if (failure_) {
            return MathNode();
        }
        MathNode denominator = bracedArgument(name, depth + 1);
        MathNode node = MathNode::fraction(std::move(numerator), std::move(denominator));
        account(0, position);
        return node;
    }
    if (name == "sqrt") {
        MathNode node = MathNode::radical(bracedArgument(name, depth + 1));
        // The one glyph is the radical sign itself. Only a braced argument is accepted, so
        // "\sqrt[3]{x}" is recorded as a syntax problem at the "[".
        account(1, position);
        return node;
    }
    if (name == "text") {
        // Parsed as math; only its plain text survives.
        MathNode node = MathNode::text(bracedArgument(name, depth + 1).plainText());
        account(0, position);
        return node;
    }
    if (name == "operatorname") {
        MathNode node = MathNode::operatorName(bracedArgument(name, depth + 1).plainText(), false);
        account(0, position);
        return node;
    }
    if (name == "overline" || name == "underline") {
        MathNode body = bracedArgument(name, depth + 1);
        MathNode node = name == "overline" ? MathNode::overline(std::move(body)) : MathNode::underline(std::move(body));
        account(0, position);
        return node;
    }
    if (name == "overset" || name == "underset") {
        MathNode first = bracedArgument(name, depth + 1);
        if (failure_) {
            return MathNode();
        }
        MathNode base = bracedArgument(name, depth + 1);
        MathNode node = name == "overset" ? MathNode::overUnder(std::move(base), std::move(first), std::nullopt)
                                          : MathNode::overUnder(std::move(base), std::nullopt, std::move(first));
        account(0, position);
        return node;
    }
    if (name == "left") {
        // Passes depth unchanged because parseDelimited adds the level itself, whereas
        // parseEnvironment expects the increased value.
        return parseDelimited(position, depth);
    }
    // parseDelimited consumes the "\right" of its own pair, so one that gets dispatched here
    // closes nothing.
    if (name == "right") {
        record(syntaxCode, "Unexpected \\right", position);
        return MathNode();
    }
    if (name == "begin") {
        return parseEnvironment(depth + 1, position);
    }
    if (name == "end") {
        record(syntaxCode, "Unexpected \\end", position);
        return MathNode();
    }
    if (name == "quad" || name == "qquad") {
        MathNode node = MathNode::spacing(name == "quad" ? MathSpacing::quad : MathSpacing::qquad);
        account(0, position);
        return node;
    }
    record(syntaxCode, "Unknown math command \\" + std::string(name), position);
    return MathNode::text("\\" + std::string(name));
}

// Whitespace may precede the brace, but an unbraced argument as in "\frac12" is refused. Only the
// opening brace is consumed here; the row parser deals with the closing one.
MathNode Parser::bracedArgument(std::string_view command, int64_t depth) {
    skipWhitespace();
    if (literalAt(index_) == U'{') {
        ++index_;
        return parseRow(RowTerminator::closingBrace, depth);
    }
    record(syntaxCode, "\\" + std::string(command) + " requires a braced argument", index_);
    return MathNode();
}

// Called with the cursor just after "\left". The body row has to stop in front of "\right" without
// consuming it, because the check and the skip happen here.
MathNode Parser::parseDelimited(int64_t position, int64_t depth) {
    std::string left = scalableDelimiter("left", position);
    MathNode body = parseRow(RowTerminator::right, depth + 1);
    if (failure_) {
        return MathNode();
    }
    if (!controlWordIs("right")) {
        record(syntaxCode, "Missing matching \\right", index_);
        return MathNode();
    }
    consumeControlWord();
    std::string right = scalableDelimiter("right", index_);
    // Computed before the strings are moved into the node, as their contents are unspecified
    // afterwards. "\left( x \right." counts 1 + 0 = 1.
    int64_t glyphs = delimiterGlyphs(left) + delimiterGlyphs(right);
    MathNode node = MathNode::delimited(std::move(left), std::move(body), std::move(right));
    account(glyphs, position);
    return node;
}

// An empty result means either the invisible delimiter "." or a failure, and only failure_ tells
// them apart. failurePosition is used just for the end of input, where no character is left to
// point at.
std::string Parser::scalableDelimiter(std::string_view command, int64_t failurePosition) {
    skipWhitespace();
    int64_t position = index_;
    if (position >= count_) {
        record(syntaxCode, "\\" + std::string(command) + " requires a delimiter", failurePosition);
        return {};
    }
    char32_t literal = literalAt(position);
    if (literal == U'\\') {
        ++index_;
        std::optional<std::string_view> name = readLetters();
        if (name) {
            if (std::optional<std::string_view> delimiter = lookupDelimiter(*name)) {
                return std::string(*delimiter);
            }
        }
        // Reached both for a name outside the delimiter table and for a backslash with no letter
        // after it.
        record(syntaxCode, "Unsupported scalable math delimiter", position);
        return {};
    }
    if (literal == U'.') {
        ++index_;
        return {};
    }
    if (literal == U'(' || literal == U')' || literal == U'[' || literal == U']' || literal == U'|') {
        ++index_;
        // The accepted literals are all ASCII, so the narrowing to char loses nothing.
        return std::string(1, static_cast<char>(literal));
    }
    record(syntaxCode, "Unsupported scalable math delimiter", position);
    return {};
}

} // namespace velto::MathParser
