/*
 * Cuts source text into the words and break opportunities that the greedy line breaker consumes,
 * and finds UTF-8 sequence bounds for splitting inside a word. Bytes are read through windows that
 * may cover less than was asked for, so a long range is walked window by window. Pieces come out
 * in source order, and joinTouchingWords mends the seam where two runs of pieces were appended
 * separately.
 */
#include "editor/layout/EditorLineBreaking.hpp"

#include "markdown/source/ByteScanner.hpp"

namespace velto::EditorLineBreaking {
namespace {

bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

} // namespace

std::optional<uint8_t> byteAt(uint64_t offset, const MarkdownSource& source) {
    const ByteWindow window = source.bytes({offset, offset + 1});
    if (window.isEmpty() || !window.range.contains(offset)) return std::nullopt;
    return window.byte(offset);
}

uint64_t scalarStart(uint64_t offset, uint64_t floor, uint64_t upper, const MarkdownSource& source) {
    // std::clamp needs ordered bounds, so an `upper` below `floor` is raised to it and the result
    // is `floor`.
    offset = std::clamp(offset, floor, std::max(floor, upper));
    while (offset > floor && offset < upper) {
        const std::optional<uint8_t> byte = byteAt(offset, source);
        if (!byte || !isContinuation(*byte)) break;
        --offset;
    }
    return offset;
}

uint64_t scalarEnd(uint64_t offset, uint64_t upper, const MarkdownSource& source) {
    if (offset >= upper) return upper;
    const std::optional<uint8_t> lead = byteAt(offset, source);
    if (!lead) return upper;
    uint64_t length = 1;
    // Only the lead byte is looked at. Any other byte, a stray continuation byte included, counts
    // as a sequence of one, so the result lies past `offset` whenever `offset` is below `upper`.
    if (*lead >= 0xC2 && *lead <= 0xDF) length = 2;
    else if (*lead >= 0xE0 && *lead <= 0xEF) length = 3;
    else if (*lead >= 0xF0 && *lead <= 0xF4) length = 4;
    return std::min(offset + length, upper);
}

void appendTextPieces(ByteRange range, const MarkdownSource& source, std::vector<EditorLayoutPiece>& pieces) {
    uint64_t at = range.lowerBound;
    while (at < range.upperBound) {
        const ByteWindow window = source.bytes({at, range.upperBound});
        if (window.isEmpty()) return;
        const uint64_t end = window.range.upperBound;
        uint64_t wordStart = at;
        for (uint64_t offset = at; offset < end; ++offset) {
            if (!ByteScanner::isSpaceOrTab(window.byte(offset))) continue;
            if (wordStart < offset) pieces.push_back(EditorLayoutPiece::word({wordStart, offset}));
            // Each blank is its own piece: "a  b" at 0 gives word [0, 1), opportunities [1, 2) and
            // [2, 3), then word [3, 4).
            pieces.push_back(EditorLayoutPiece::opportunity(ByteRange{offset, offset + 1}));
            wordStart = offset + 1;
        }
        // A word straddling two windows is kept as two adjacent words.
        if (wordStart < end) pieces.push_back(EditorLayoutPiece::word({wordStart, end}));
        at = end;
    }
}

void joinTouchingWords(std::vector<EditorLayoutPiece>& pieces, std::size_t first) {
    if (first == 0 || first >= pieces.size()) return;
    EditorLayoutPiece& before = pieces[first - 1];
    const EditorLayoutPiece& after = pieces[first];
    if (before.kind != EditorLayoutPiece::Kind::word || after.kind != EditorLayoutPiece::Kind::word) return;
    if (before.range->upperBound != after.range->lowerBound) return;
    // The end is copied before the erase, which invalidates `after`.
    before.range->upperBound = after.range->upperBound;
    pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(first));
}

} // namespace velto::EditorLineBreaking
