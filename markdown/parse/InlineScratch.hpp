#pragma once

// Internal to the inline engine: the buffers of one block's parse.

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>
#include <limits>
#include <span>
#include <unordered_map>
#include <vector>

#include "markdown/base/ByteRange.hpp"
#include "markdown/features/LinkDestinationIndex.hpp"
#include "markdown/parse/DelimiterPairing.hpp"
#include "markdown/parse/InlineEngine.hpp"
#include "markdown/parse/RecordList.hpp"
#include "markdown/parse/ScratchSlot.hpp"
#include "markdown/syntax/MarkdownKind.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

// The working state of one block, kept by the engine between calls so that
// its buffers keep their capacity.
class InlineScratch {
public:
    enum class PieceType : uint8_t { text, delimiter, lineBreak, entity, emoji, escapeMarker, consumed };

    // Pieces and stored tokens are the bulk of a block's working memory, one
    // or more for every few bytes of hostile input. Each keeps its range as
    // a 32-bit start from the block's first byte (`base`) and a short length,
    // 8 bytes in all; a range that does not fit (before the block, 4 GiB past
    // its start, or longer than the short length holds) goes to `longRanges`,
    // and the record keeps its index there in place of the start (see
    // `place` and `range`).
    struct Piece {
        uint32_t start = 0;
        uint32_t length : 14 = 0;
        uint32_t delimIndex : 14 = 0; // into `delims`, which never outgrow the delimiter limit
        PieceType type : 3 = PieceType::text;
        bool hard : 1 = false;
    };

    // A token as a construct is formed.
    struct Token {
        ByteRange range;
        MarkdownTokenRole role;
    };

    // A token as stored for the block: its length and role share a word.
    struct StoredToken {
        uint32_t start = 0;
        uint32_t lengthAndRole = 0;

        uint32_t length() const { return lengthAndRole >> roleBits; }
        MarkdownTokenRole role() const { return static_cast<MarkdownTokenRole>(lengthAndRole & roleMask); }
    };

    static constexpr uint32_t longLength = std::numeric_limits<uint32_t>::max();
    static constexpr uint32_t longPieceLength = (1u << 14) - 1;
    static constexpr unsigned roleBits = 8;
    static constexpr uint32_t roleMask = (1u << roleBits) - 1;
    static constexpr uint32_t longTokenLength = longLength >> roleBits;
    static_assert(sizeof(Piece) == 8 && sizeof(StoredToken) == 8);
    static_assert(InlineEngine::maximumDelimitersPerBlock <= 1 << 14);

    // The block's first byte, from which records count their starts.
    uint64_t base = 0;

    [[gnu::always_inline]] Piece piece(PieceType type, bool hard, uint32_t delimIndex, ByteRange range) {
        Piece made;
        uint32_t length = 0;
        place(made.start, length, range.lowerBound, range.upperBound, longPieceLength);
        made.length = length;
        made.delimIndex = delimIndex;
        made.type = type;
        made.hard = hard;
        return made;
    }
    StoredToken stored(const Token& token) {
        static_assert(static_cast<uint32_t>(MarkdownTokenRole::listContinuation) <= roleMask);
        StoredToken made;
        uint32_t length = 0;
        place(made.start, length, token.range.lowerBound, token.range.upperBound, longTokenLength);
        made.lengthAndRole = length << roleBits | static_cast<uint32_t>(token.role);
        return made;
    }
    void storeTokens(std::span<const Token> formed) {
        for (const Token& token : formed) {
            tokens.push_back(stored(token));
        }
    }
    ByteRange range(const Piece& piece) const { return range(piece.start, piece.length, longPieceLength); }
    ByteRange range(const StoredToken& token) const { return range(token.start, token.length(), longTokenLength); }

    // A construct keeps its range as pieces do (see `construct` and `range`).
    struct Construct {
        uint32_t start = 0;
        uint32_t length = 0;
        uint32_t firstToken = 0;
        uint16_t tokenCount = 0; // a construct has a few
        MarkdownKind kind;
    };
    static_assert(sizeof(Construct) == 16);

    Construct construct(MarkdownKind kind, ByteRange range, uint32_t firstToken, uint32_t tokenCount) {
        Construct made{0, 0, firstToken, static_cast<uint16_t>(tokenCount), kind};
        place(made.start, made.length, range.lowerBound, range.upperBound, longLength);
        return made;
    }
    ByteRange range(const Construct& construct) const { return range(construct.start, construct.length, longLength); }

    // A shortcut reference "[label]" or "![label]", the commonest construct
    // of bracket-heavy text, stores no tokens: its opening marker, closing
    // marker and label, in that order, follow from its range.
    static constexpr uint16_t derivedLabelTokens = std::numeric_limits<uint16_t>::max();
    static constexpr std::size_t labelTokenCount = 3;
    static std::array<Token, labelTokenCount> labelTokens(MarkdownKind kind, ByteRange range) {
        const uint64_t textStart = range.lowerBound + (kind == MarkdownKind::image ? 2 : 1);
        return {Token{ByteRange{range.lowerBound, textStart}, MarkdownTokenRole::linkMarker},
                Token{ByteRange{range.upperBound - 1, range.upperBound}, MarkdownTokenRole::linkMarker},
                Token{ByteRange{textStart, range.upperBound - 1}, MarkdownTokenRole::referenceLabel}};
    }
    std::size_t tokenCount(const Construct& construct) const {
        return construct.tokenCount == derivedLabelTokens ? labelTokenCount : construct.tokenCount;
    }
    Token token(const Construct& construct, std::size_t index) const {
        if (construct.tokenCount == derivedLabelTokens) {
            return labelTokens(construct.kind, range(construct))[index];
        }
        const StoredToken& stored = tokens[construct.firstToken + index];
        return Token{range(stored), stored.role()};
    }

    // An opening bracket waiting for its closing bracket. Whether it is still
    // active follows from the run's watermark (see InlineRun). Its marker's
    // piece says where it is and whether it opens an image ("![" against
    // "["): no piece at or below a waiting bracket's moves or changes its
    // range while the bracket waits.
    struct Bracket {
        uint32_t pieceIndex = 0;
    };
    static_assert(sizeof(Bracket) == 4, "one per '[' of hostile input");

    // The delimiter count when a bracket was pushed, kept once for each
    // bracket from which it holds. Delimiters only grow within a block, so
    // this list never outgrows the delimiter limit.
    struct DelimiterBottom {
        uint32_t firstBracket = 0;
        uint32_t delimiters = 0;
    };

    void pushBracket(uint32_t pieceIndex) {
        const auto delimiters = static_cast<uint32_t>(delims.size());
        if (delimiterBottoms.empty() || delimiterBottoms.back().delimiters != delimiters) {
            delimiterBottoms.push_back(DelimiterBottom{static_cast<uint32_t>(brackets.size()), delimiters});
        }
        brackets.push_back(Bracket{pieceIndex});
    }
    void dropBrackets(std::size_t from) {
        brackets.resize(from);
        while (!delimiterBottoms.empty() && delimiterBottoms.back().firstBracket >= from) {
            delimiterBottoms.pop_back();
        }
    }
    std::size_t delimiterBottom(std::size_t bracketIndex) const {
        const auto after = std::upper_bound(
            delimiterBottoms.begin(), delimiterBottoms.end(), bracketIndex,
            [](std::size_t index, const DelimiterBottom& bottom) { return index < bottom.firstBracket; });
        return std::prev(after)->delimiters;
    }
    uint64_t offset(const Bracket& bracket) const { return range(pieces[bracket.pieceIndex]).lowerBound; }
    uint64_t textStart(const Bracket& bracket) const { return range(pieces[bracket.pieceIndex]).upperBound; }
    bool isImage(const Bracket& bracket) const {
        const ByteRange marker = range(pieces[bracket.pieceIndex]);
        return marker.upperBound - marker.lowerBound == 2;
    }

    struct BacktickRun {
        uint64_t start = 0;
        uint64_t length = 0;
        uint32_t line = 0;
    };

    void clear() {
        pieces.clear();
        delims.clear();
        constructs.clear();
        tokens.clear();
        brackets.clear();
        delimiterBottoms.clear();
        imageBrackets.clear();
        bracketedAutolinks.clear();
        pairs.clear();
        pairing.reset();
        backticks.clear();
        nextSameLength.clear();
        firstOfLength.clear();
        backticksIndexed = false;
        longRanges.clear();
        linkDestinations.reset();
    }

    // Pieces and tokens keep up to this much of their chunks between calls:
    // a band parsed again and again over the same hostile block needs them
    // each time, and a block of a leaf's most bytes takes about this much on
    // link-shaped input.
    static constexpr std::size_t keptRecordBytes = std::size_t{4} << 20;

    // Gives back what a large block left in the buffers (see `keptScratchBufferBytes`).
    void trim() {
        pieces.trim(keptRecordBytes);
        trimScratchBuffer(longRanges);
        trimScratchBuffer(delims);
        trimScratchBuffer(constructs);
        tokens.trim(keptRecordBytes);
        trimScratchBuffer(brackets);
        trimScratchBuffer(delimiterBottoms);
        trimScratchBuffer(imageBrackets);
        trimScratchBuffer(bracketedAutolinks);
        trimScratchBuffer(pairs);
        trimScratchBuffer(backticks);
        trimScratchBuffer(nextSameLength);
        trimScratchBuffer(order);
        trimScratchBuffer(orderBuffer);
        trimScratchBuffer(constructSpans);
        trimScratchBuffer(pieceSpans);
        trimScratchBuffer(sortBuffer);
        trimScratchBuffer(constructDepth);
        trimScratchBuffer(stack);
        if (firstOfLength.size() * 32 > keptScratchBufferBytes) {
            std::unordered_map<uint64_t, uint32_t>().swap(firstOfLength);
        }
    }

    RecordList<Piece> pieces;
    std::vector<ByteRange> longRanges;
    std::vector<DelimiterRun> delims;
    std::vector<Construct> constructs;
    RecordList<StoredToken> tokens;
    std::vector<Bracket> brackets;
    std::vector<DelimiterBottom> delimiterBottoms;
    std::vector<uint32_t> imageBrackets; // indices of image brackets, which stay active
    // Extended autolinks found while a bracket waited for its closer (indices
    // into `constructs`, ascending): a link or image formed around one takes
    // it back as text.
    std::vector<uint32_t> bracketedAutolinks;
    std::vector<DelimiterPair> pairs;
    DelimiterPairing pairing;

    // Backtick runs of the block from the first code span opener on, with a
    // chain per run length, so closers are found without rescanning.
    std::vector<BacktickRun> backticks;
    std::vector<uint32_t> nextSameLength;
    std::unordered_map<uint64_t, uint32_t> firstOfLength; // doubles as the per-length cursor
    bool backticksIndexed = false;

    // Plain link destinations of the block, answered without rescanning.
    LinkDestinationIndex linkDestinations;

    std::vector<uint32_t> order;
    std::vector<uint32_t> orderBuffer;
    std::vector<SyntaxSpan> constructSpans;
    std::vector<SyntaxSpan> pieceSpans;
    std::vector<SyntaxSpan> sortBuffer;
    std::vector<uint16_t> constructDepth;
    std::vector<uint32_t> stack;

private:
    // Sets `start` and `length` for `range`, or records it in `longRanges`
    // with `length` at `tooLong`. The bounds travel apart: a range built on
    // the stack and read back whole stalls the store forwarding of the hot
    // path.
    [[gnu::always_inline]] void place(uint32_t& start, uint32_t& length, uint64_t lower, uint64_t upper,
                                      uint32_t tooLong) {
        const uint64_t offset = lower - base;
        if (lower >= base && offset <= std::numeric_limits<uint32_t>::max() && upper - lower < tooLong) [[likely]] {
            start = static_cast<uint32_t>(offset);
            length = static_cast<uint32_t>(upper - lower);
        } else {
            placeLong(start, length, lower, upper, tooLong);
        }
    }
    // Out of line: rare.
    void placeLong(uint32_t& start, uint32_t& length, uint64_t lower, uint64_t upper, uint32_t tooLong);
    ByteRange range(uint32_t start, uint32_t length, uint32_t tooLong) const {
        return length == tooLong ? longRanges[start] : ByteRange{base + start, base + start + length};
    }
};

} // namespace velto
