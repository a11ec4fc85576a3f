/*
 * Parses LaTeX math source into a MathNode tree under limits on bytes, nesting, nodes, glyphs,
 * scratch storage and time. The entry function makes the cheap size checks first, then builds a
 * Parser, which splits the source into grapheme characters and descends recursively through rows,
 * atoms and scripts. Positions inside the parser count characters, and the byte offset table turns
 * them back into source ranges. The first failure is kept in shared parser state, the loops stop
 * on it, and the caller then receives the source as one text node with the diagnostic.
 */
#include "markdown/math/MathParser.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "markdown/base/SaturatingArithmetic.hpp"
#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf8.hpp"
#include "markdown/math/MathParserState.hpp"

namespace velto::MathParser {

namespace {

bool isAsciiLetter(char32_t scalar) { return (scalar >= 'A' && scalar <= 'Z') || (scalar >= 'a' && scalar <= 'z'); }

bool isLetterMarkOrNumber(char32_t scalar) {
    return Unicode::isLetter(scalar) || Unicode::isMark(scalar) || Unicode::isNumber(scalar);
}

// Takes one non-empty grapheme cluster. Only a single scalar gets a literal, either its own ASCII
// value or the ASCII character it canonically decomposes to; the Kelvin sign U+212A, for example,
// gets the literal K. Its isLetter stays false, because that test looks at the original scalar.
Character classify(std::u32string_view scalars) {
    Character character;
    char32_t first = scalars.front();
    if (scalars.size() == 1) {
        if (first < 0x80) {
            character.literal = first;
        } else {
            std::u32string decomposition = Unicode::canonicalDecomposition(first);
            if (decomposition.size() == 1 && decomposition.front() < 0x80) {
                character.literal = decomposition.front();
            }
        }
        character.isLetter = isAsciiLetter(first);
    }
    character.isWhitespace = Unicode::isWhiteSpace(first);
    // Each scalar must qualify, so e followed by a combining accent is supported, while a plus
    // sign followed by one is not.
    character.isSupportedLiteral = std::all_of(scalars.begin(), scalars.end(), isLetterMarkOrNumber);
    // Admits the printable ASCII signs that are not letters or digits, leaving out the five that
    // carry syntax here: backslash, both braces, caret and underscore.
    if (!character.isSupportedLiteral && scalars.size() == 1 && first >= 0x21 && first <= 0x7E) {
        character.isSupportedLiteral = first != '\\' && first != '{' && first != '}' && first != '^' && first != '_';
    }
    return character;
}

// The fallback text must be valid UTF-8, so malformed bytes are replaced first. The printed list
// is passed empty because the result's constructor fills it from the detail.
MathParseResult failed(std::string_view source, RichContentDiagnostic diagnostic, int64_t nodeCount = 0,
                       int64_t glyphCount = 0) {
    std::string text = Utf8::isValid(source) ? std::string(source) : Utf8::decodeReplacingInvalid(Utf8::bytesOf(source));
    return MathParseResult(MathNode::text(std::move(text)), {}, {std::move(diagnostic)}, nodeCount, glyphCount);
}

const char* const deadlineMessage = "Math parse or layout was cancelled or exceeded its deadline";
const char* const scratchMessage = "Math scratch storage exceeds the render budget";

} // namespace

// Leaves one more offset than characters, the last being the source size, so the end of a
// character is the next entry. For "é^2" with a two-byte é there are three characters and the
// offsets 0, 2, 3, 4. Both output vectors are cleared first.
void splitCharacters(std::string_view source, std::vector<Character>& characters, std::vector<int64_t>& byteOffsets) {
    std::span<const uint8_t> bytes = Utf8::bytesOf(source);
    std::u32string scalars;
    std::vector<int64_t> scalarOffsets;
    scalars.reserve(bytes.size());
    scalarOffsets.reserve(bytes.size() + 1);
    for (std::size_t offset = 0; offset < bytes.size();) {
        Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        scalars.push_back(decoded.scalar);
        scalarOffsets.push_back(static_cast<int64_t>(offset));
        offset += decoded.length;
    }
    scalarOffsets.push_back(static_cast<int64_t>(bytes.size()));

    characters.clear();
    byteOffsets.clear();
    // Boundaries are indexes into the scalars, not bytes; scalarOffsets translates them.
    std::vector<std::size_t> boundaries = Unicode::graphemeBoundaries(scalars);
    for (std::size_t k = 0; k + 1 < boundaries.size(); ++k) {
        std::size_t first = boundaries[k];
        std::size_t last = boundaries[k + 1];
        if (last <= first) {
            continue;
        }
        characters.push_back(classify(std::u32string_view(scalars).substr(first, last - first)));
        byteOffsets.push_back(scalarOffsets[first]);
    }
    byteOffsets.push_back(static_cast<int64_t>(bytes.size()));
}

MathParseResult parse(std::string_view source, const MarkdownLimits& limits, int64_t scratchByteLimit,
                      std::chrono::duration<double> timeLimit, std::function<bool()> isCancelled,
                      MonotonicClock clock) {
    MarkdownLimits clamped = limits.clampedToNonnegative();
    int64_t length = static_cast<int64_t>(source.size());
    // Checked before any decoding, so an oversized source costs no splitting; a length equal to
    // the limit passes.
    if (length > clamped.maximumLaTeXBytes) {
        return failed(source, RichContentDiagnostic{limitCode, "Math source exceeds the byte limit",
                                                    MarkdownSourceRange(0, length), length,
                                                    clamped.maximumLaTeXBytes});
    }

    // Four bytes of working storage per source byte, reserved before any work.
    int64_t need = saturatingMultiply(length, 4);
    // A negative limit counts as 0, which leaves room only for an empty source. A 300-byte source
    // needs 1200 bytes and passes with a budget of exactly 1200.
    int64_t budget = std::max<int64_t>(scratchByteLimit, 0);
    if (need > budget) {
        return failed(source, RichContentDiagnostic{limitCode, scratchMessage, MarkdownSourceRange::zero, need, budget});
    }

    RichContentWorkGuard work(need, scratchByteLimit, timeLimit, std::move(isCancelled), std::move(clock));
    Parser parser(source, clamped, std::move(work));
    // Asked once before the descent, since parseRow polls only at intervals and a short formula
    // may end before its first poll.
    if (parser.shouldStop()) {
        return failed(source, RichContentDiagnostic{limitCode, deadlineMessage, MarkdownSourceRange::zero,
                                                    std::nullopt, std::nullopt});
    }

    MathNode root = parser.parseFormula();
    // The partial tree is dropped on failure, but the counts reached so far are still reported.
    if (parser.failure()) {
        return failed(source, *parser.failure(), parser.nodeCount(), parser.glyphCount());
    }
    return MathParseResult(std::move(root), {}, {}, parser.nodeCount(), parser.glyphCount());
}

Parser::Parser(std::string_view source, const MarkdownLimits& limits, RichContentWorkGuard work)
    : source_(source), limits_(limits), work_(std::move(work)) {
    splitCharacters(source, characters_, byteOffsets_);
    count_ = static_cast<int64_t>(characters_.size());
}

MathNode Parser::parseFormula() {
    MathNode root = parseRow(RowTerminator::topLevel, 0);
    // A top-level row only stops early after a failure; this is a final guard.
    if (!failure_ && index_ < count_) {
        record(syntaxCode, "Unparsed math source", index_);
    }
    return root;
}

// The fixed ceiling holds even when the configured depth is larger, because each nested group uses
// native call stack.
int64_t Parser::effectiveNestingLimit() const { return std::min(limits_.maximumNestingDepth, nestingDepthCeiling); }

// The terminators differ in what they consume: a closing brace is stepped over here, while \right,
// a cell separator, a row separator or \end stays at index_ for the caller to handle.
bool Parser::rowEnds(RowTerminator terminator) {
    switch (terminator) {
    case RowTerminator::topLevel:
        return false;
    case RowTerminator::closingBrace:
        if (literalAt(index_) == U'}') {
            ++index_;
            return true;
        }
        return false;
    case RowTerminator::right:
        return controlWordIs("right");
    case RowTerminator::environmentCell:
        return literalAt(index_) == U'&' || isRowSeparator() || controlWordIs("end");
    }
    return false;
}

// Reads atoms with their scripts until the terminator, a failure or the end of input. A depth
// equal to the limit is still accepted. After a failure the returned node is only a placeholder,
// so callers must look at failure_.
MathNode Parser::parseRow(RowTerminator terminator, int64_t depth) {
    int64_t nestingLimit = effectiveNestingLimit();
    if (depth > nestingLimit) {
        record(limitCode, "Math nesting exceeds the limit", index_, depth, nestingLimit);
        return MathNode();
    }
    std::vector<MathNode> items;
    bool closed = false;
    while (index_ < count_) {
        if (failure_) {
            break;
        }
        // The counter belongs to the parser, not to this row, so many short nested rows still
        // reach the next poll.
        ++steps_;
        if (steps_ % guardInterval == 0 && work_.shouldStop()) {
            record(limitCode, deadlineMessage, index_);
            break;
        }
        if (rowEnds(terminator)) {
            closed = true;
            break;
        }
        char32_t literal = literalAt(index_);
        // A row that ends on a brace has already consumed it in rowEnds, so a brace seen here has
        // no opening partner in this row, as in "a}".
        if (literal == U'}') {
            record(syntaxCode, "Unexpected closing brace", index_);
            break;
        }
        // Markers after an atom are consumed by parseScripts, so one found here starts the row, as
        // in "^2".
        if (literal == U'^' || literal == U'_') {
            record(syntaxCode, "Script marker has no base", index_);
            break;
        }
        MathNode base = parseAtom(depth);
        items.push_back(parseScripts(std::move(base), depth));
    }
    // Input ran out before the terminator. The error points at the last character read: for "{x",
    // index_ is 2 and the range covers position 1. An unfinished environment cell records nothing
    // here.
    if (!failure_ && !closed) {
        int64_t last = std::max<int64_t>(index_ - 1, 0);
        if (terminator == RowTerminator::closingBrace) {
            record(syntaxCode, "Unclosed math group", last);
        } else if (terminator == RowTerminator::right) {
            record(syntaxCode, "Missing matching \\right", last);
        }
    }
    // A lone item replaces its row and no row node is counted, so "{x}" is the same tree as "x".
    // An empty group stays an empty row and counts as one node.
    if (items.size() == 1) {
        return std::move(items.front());
    }
    account(0, index_);
    return MathNode::row(std::move(items));
}

// Accepts at most one subscript and one superscript, in either order: "x_i^2" and "x^2_i" both
// become scripts(x, i, 2). Without a marker the base comes back unchanged and uncounted.
MathNode Parser::parseScripts(MathNode base, int64_t depth) {
    std::optional<MathNode> subscriptNode;
    std::optional<MathNode> superscriptNode;
    while (index_ < count_ && !failure_) {
        char32_t marker = literalAt(index_);
        if (marker != U'_' && marker != U'^') {
            break;
        }
        int64_t markerPosition = index_;
        ++index_;
        if (marker == U'_' && subscriptNode) {
            record(syntaxCode, "Duplicate subscript", markerPosition);
            break;
        }
        if (marker == U'^' && superscriptNode) {
            record(syntaxCode, "Duplicate superscript", markerPosition);
            break;
        }
        // Remains an empty row if the source ends after the marker; the recorded failure then ends
        // the loop.
        MathNode script;
        if (index_ >= count_) {
            record(syntaxCode, "Missing script after ^ or _", index_);
        } else if (literalAt(index_) == U'{') {
            // The brace is consumed here rather than by parseAtom, so a braced script adds one
            // nesting level, not two.
            ++index_;
            script = parseRow(RowTerminator::closingBrace, depth + 1);
        } else {
            // Without braces the script is a single atom: "x^23" is x with superscript 2, followed
            // by a separate 3.
            script = parseAtom(depth + 1);
        }
        (marker == U'_' ? subscriptNode : superscriptNode) = std::move(script);
    }
    if (!subscriptNode && !superscriptNode) {
        return base;
    }
    MathNode node;
    if (subscriptNode && superscriptNode) {
        node = MathNode::scripts(std::move(base), std::move(*subscriptNode), std::move(*superscriptNode));
    } else if (superscriptNode) {
        node = MathNode::superscript(std::move(base), std::move(*superscriptNode));
    } else {
        node = MathNode::subscripted(std::move(base), std::move(*subscriptNode));
    }
    account(0, index_);
    return node;
}

// The branches written out here either move index_ forward or record a failure, which keeps the
// loop in parseRow from spinning on one position.
MathNode Parser::parseAtom(int64_t depth) {
    int64_t position = index_;
    if (position >= count_) {
        account(0, position);
        return MathNode();
    }
    const Character& character = characters_[static_cast<size_t>(position)];
    if (character.literal == U'{') {
        ++index_;
        return parseRow(RowTerminator::closingBrace, depth + 1);
    }
    if (character.literal == U'\\') {
        return parseControlSequence(depth);
    }
    if (character.isWhitespace) {
        // A run of whitespace becomes one space node with one glyph.
        while (index_ < count_ && characters_[static_cast<size_t>(index_)].isWhitespace) {
            ++index_;
        }
        account(1, position);
        return MathNode::space();
    }
    if (character.isSupportedLiteral) {
        ++index_;
        account(1, position);
        return MathNode::symbol(std::string(textOf(position, position + 1)));
    }
    record(syntaxCode, "Unsupported literal math character", position);
    return MathNode::text(std::string(textOf(position, position + 1)));
}

// Charges one node and its glyphs, and changes the counters only once all three limits have
// passed. Parsing "x^2" charges x, then 2, then the superscript: 3 nodes, 2 glyphs and 100 + 100 +
// 96 = 296 bytes.
void Parser::account(int64_t glyphs, int64_t position) {
    if (failure_) {
        return;
    }
    int64_t nodes = saturatingAdd(nodeCount_, 1);
    if (nodes > limits_.maximumMathNodes) {
        record(limitCode, "Math node count exceeds the limit", position, nodes, limits_.maximumMathNodes);
        return;
    }
    int64_t glyphTotal = saturatingAdd(glyphCount_, std::max<int64_t>(glyphs, 0));
    if (glyphTotal > limits_.maximumMathGlyphs) {
        record(limitCode, "Math output glyph count exceeds the limit", position, glyphTotal,
               limits_.maximumMathGlyphs);
        return;
    }
    // 96 bytes per node and 4 per glyph; an amount past the signed range saturates and is refused.
    int64_t amount = glyphs < 0 ? 96 : saturatingAdd(96, saturatingMultiply(glyphs, 4));
    // Comes last because a successful reservation has an effect, and the count checks must be able
    // to refuse before it.
    if (!work_.reserveScratch(amount)) {
        record(limitCode, scratchMessage, position, saturatingAdd(work_.scratchBytes(), amount), work_.scratchLimit());
        return;
    }
    nodeCount_ = nodes;
    glyphCount_ = glyphTotal;
}

void Parser::record(const char* code, std::string message, int64_t position, std::optional<int64_t> observed,
                    std::optional<int64_t> allowed) {
    recordAt(code, std::move(message), range(position), observed, allowed);
}

void Parser::recordAt(const char* code, std::string message, MarkdownSourceRange sourceRange,
                      std::optional<int64_t> observed, std::optional<int64_t> allowed) {
    // The first failure wins, so errors noticed while outer rows unwind cannot hide the original
    // cause.
    if (failure_) {
        return;
    }
    failure_ = RichContentDiagnostic{code, std::move(message), sourceRange, observed, allowed};
}

// Covers the bytes of one character, with the position clamped into the table. In "é^2", position
// 0 gives location 0 and length 2, and position 3, the end, gives location 4 and length 0.
MarkdownSourceRange Parser::range(int64_t position) const {
    int64_t entries = static_cast<int64_t>(byteOffsets_.size());
    int64_t j = std::clamp<int64_t>(position, 0, entries - 1);
    int64_t location = byteOffsets_[static_cast<size_t>(j)];
    int64_t length = j + 1 < entries ? byteOffsets_[static_cast<size_t>(j + 1)] - location : 0;
    return MarkdownSourceRange(location, length);
}

// The last index is exclusive and may equal the character count, thanks to the closing offset
// entry. Indexes are not clamped as they are in range.
std::string_view Parser::textOf(int64_t first, int64_t last) const {
    int64_t begin = byteOffsets_[static_cast<size_t>(first)];
    int64_t end = byteOffsets_[static_cast<size_t>(last)];
    return source_.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

} // namespace velto::MathParser
