#pragma once

// Internal to the inline engine: the buffers of one block's parse.

#include <cstdint>
#include <limits>
#include <span>
#include <unordered_map>
#include <vector>

#include "markdown/base/ByteRange.hpp"
#include "markdown/features/LinkDestinationIndex.hpp"
#include "markdown/parse/DelimiterPairing.hpp"
#include "markdown/parse/InlineEngine.hpp"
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
    // a start and a 32-bit length, 16 bytes in all; a range too long for the
    // length (a line of gigabytes) goes to `longRanges`, and the record keeps
    // its index there in place of the start (see `place` and `range`).
    struct Piece {
        uint64_t start = 0;
        uint32_t length = 0;
        uint16_t delimIndex = 0; // into `delims`, which never outgrow the delimiter limit
        PieceType type = PieceType::text;
        bool hard = false;
    };

    // A token as a construct is formed.
    struct Token {
        ByteRange range;
        MarkdownTokenRole role;
    };

    // A token as stored for the block.
    struct StoredToken {
        uint64_t start = 0;
        uint32_t length = 0;
        MarkdownTokenRole role{};
    };

    static constexpr uint32_t longLength = std::numeric_limits<uint32_t>::max();
    static_assert(sizeof(Piece) == 16 && sizeof(StoredToken) == 16);
    static_assert(InlineEngine::maximumDelimitersPerBlock <= std::numeric_limits<uint16_t>::max());

    Piece piece(PieceType type, bool hard, uint32_t delimIndex, ByteRange range) {
        Piece made{0, 0, static_cast<uint16_t>(delimIndex), type, hard};
        place(made.start, made.length, range);
        return made;
    }
    StoredToken stored(const Token& token) {
        StoredToken made{0, 0, token.role};
        place(made.start, made.length, token.range);
        return made;
    }
    void storeTokens(std::span<const Token> formed) {
        for (const Token& token : formed) {
            tokens.push_back(stored(token));
        }
    }
    ByteRange range(const Piece& piece) const { return range(piece.start, piece.length); }
    ByteRange range(const StoredToken& token) const { return range(token.start, token.length); }

    struct Construct {
        ByteRange range;
        uint32_t firstToken = 0;
        uint16_t tokenCount = 0; // a construct has a few
        MarkdownKind kind;

        Construct() = default;
        Construct(MarkdownKind kind, ByteRange range, uint32_t firstToken, uint32_t tokenCount)
            : range(range), firstToken(firstToken), tokenCount(static_cast<uint16_t>(tokenCount)), kind(kind) {}
    };
    static_assert(sizeof(Construct) == 24);

    // An opening bracket waiting for its closing bracket. Whether it is still
    // active follows from the run's watermark (see InlineRun).
    struct Bracket {
        uint32_t pieceIndex = 0;
        uint64_t offset = 0;
        bool isImage = false;
        uint64_t textStart = 0;
        uint32_t delimBottom = 0;
    };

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

    std::vector<Piece> pieces;
    std::vector<ByteRange> longRanges;
    std::vector<DelimiterRun> delims;
    std::vector<Construct> constructs;
    std::vector<StoredToken> tokens;
    std::vector<Bracket> brackets;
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
    void place(uint64_t& start, uint32_t& length, ByteRange range) {
        if (range.count() < longLength) [[likely]] {
            start = range.lowerBound;
            length = static_cast<uint32_t>(range.count());
        } else {
            placeLong(start, length, range);
        }
    }
    void placeLong(uint64_t& start, uint32_t& length, ByteRange range); // out of line: rare
    ByteRange range(uint64_t start, uint32_t length) const {
        return length == longLength ? longRanges[start] : ByteRange{start, start + length};
    }
};

} // namespace velto
