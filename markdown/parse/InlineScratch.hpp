#pragma once

// Internal to the inline engine: the buffers of one block's parse.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "markdown/base/ByteRange.hpp"
#include "markdown/features/LinkDestinationIndex.hpp"
#include "markdown/parse/DelimiterPairing.hpp"
#include "markdown/syntax/MarkdownKind.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

// The working state of one block, kept by the engine between calls so that
// its buffers keep their capacity.
class InlineScratch {
public:
    enum class PieceType : uint8_t { text, delimiter, lineBreak, entity, emoji, escapeMarker, consumed };

    struct Piece {
        PieceType type = PieceType::text;
        bool hard = false;
        uint32_t delimIndex = 0;
        ByteRange range;
    };

    struct Token {
        ByteRange range;
        MarkdownTokenRole role;
    };

    struct Construct {
        MarkdownKind kind;
        ByteRange range;
        uint32_t firstToken = 0;
        uint32_t tokenCount = 0;
    };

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
        linkDestinations.reset();
    }

    std::vector<Piece> pieces;
    std::vector<DelimiterRun> delims;
    std::vector<Construct> constructs;
    std::vector<Token> tokens;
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
    std::vector<SyntaxSpan> constructSpans;
    std::vector<SyntaxSpan> pieceSpans;
    std::vector<SyntaxSpan> sortBuffer;
    std::vector<uint16_t> constructDepth;
    std::vector<uint32_t> stack;
};

} // namespace velto
