#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "editor/layout/EditorLineBreakUnit.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/source/MarkdownSource.hpp"

namespace velto::EditorLineBreaking {

inline int32_t clampInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The byte at `offset`, or none past the end.
std::optional<uint8_t> byteAt(uint64_t offset, const MarkdownSource& source);

// `offset` clamped into [floor, upper] and moved back off UTF-8 continuation bytes.
uint64_t scalarStart(uint64_t offset, uint64_t floor, uint64_t upper, const MarkdownSource& source);
// The end of the UTF-8 sequence starting at `offset`, at most `upper`.
uint64_t scalarEnd(uint64_t offset, uint64_t upper, const MarkdownSource& source);

// A word per run of bytes other than space and tab, an opportunity per space or tab.
void appendTextPieces(ByteRange range, const MarkdownSource& source, std::vector<EditorLayoutPiece>& pieces);

// Joins the word at `first` to the word before it when their bytes touch, so
// that text shown by a token and the text it is written against stay one
// word ("AT&amp;T").
void joinTouchingWords(std::vector<EditorLayoutPiece>& pieces, std::size_t first);

// Greedy first fit of `pieces` into lines at most `maximumWidth` wide, each
// line handed to `emit` as it is finished; `emit` answers false to stop.
// `wordWidth` measures a word, `opportunityWidth` the opportunity joining
// two words; the optional `split` cuts a word wider than a line into
// segments. Started at a piece that begins a line, it yields the lines a
// run over all the pieces yields from there.
template <typename OpportunityWidth, typename WordWidth, typename Split, typename Emit>
void breakLinesInto(std::span<const EditorLayoutPiece> pieces, int32_t maximumWidth,
                    OpportunityWidth&& opportunityWidth, WordWidth&& wordWidth, const Split* split, Emit&& emit) {
    bool lineOpen = false;
    EditorLayoutSegment line;
    bool pending = false;
    std::optional<ByteRange> pendingRange;
    // False once `emit` asked to stop.
    const auto emitLine = [&] {
        const bool open = lineOpen;
        lineOpen = false;
        pending = false;
        pendingRange.reset();
        return !open || emit(line);
    };
    const auto start = [&](EditorLayoutSegment segment) {
        line = segment;
        lineOpen = true;
        pending = false;
        pendingRange.reset();
    };
    for (const EditorLayoutPiece& piece : pieces) {
        switch (piece.kind) {
        case EditorLayoutPiece::Kind::opportunity:
            if (!lineOpen) break;
            if (pending && pendingRange) break;
            pending = true;
            pendingRange = piece.range;
            break;
        case EditorLayoutPiece::Kind::forcedBreak:
            if (!emitLine()) return;
            break;
        case EditorLayoutPiece::Kind::word: {
            const ByteRange range = *piece.range;
            const int32_t width = wordWidth(range);
            if (width > maximumWidth && split) {
                std::vector<EditorLayoutSegment> segments = (*split)(range, maximumWidth);
                if (segments.size() >= 2) {
                    if (!emitLine()) return;
                    for (std::size_t index = 0; index + 1 < segments.size(); ++index)
                        if (!emit(segments[index])) return;
                    start(segments.back());
                    break;
                }
            }
            if (!lineOpen) {
                start({range, width});
                break;
            }
            const int64_t joining = pending ? opportunityWidth(pendingRange) : 0;
            const int64_t total = int64_t{line.width} + joining + width;
            if (total <= maximumWidth) {
                line.range.upperBound = range.upperBound;
                line.width = static_cast<int32_t>(std::max<int64_t>(total, std::numeric_limits<int32_t>::min()));
                pending = false;
                pendingRange.reset();
            } else {
                if (!emitLine()) return;
                start({range, width});
            }
            break;
        }
        }
    }
    emitLine();
}

// The lines of `breakLinesInto` over all of `pieces`, collected.
template <typename OpportunityWidth, typename WordWidth, typename Split>
std::vector<EditorLayoutSegment> breakLines(std::span<const EditorLayoutPiece> pieces, int32_t maximumWidth,
                                            OpportunityWidth&& opportunityWidth, WordWidth&& wordWidth,
                                            const Split* split) {
    std::vector<EditorLayoutSegment> lines;
    breakLinesInto(pieces, maximumWidth, opportunityWidth, wordWidth, split, [&](EditorLayoutSegment segment) {
        lines.push_back(segment);
        return true;
    });
    return lines;
}

// The same without a splitter: a word wider than a line stands alone on it.
template <typename OpportunityWidth, typename WordWidth>
std::vector<EditorLayoutSegment> breakLines(std::span<const EditorLayoutPiece> pieces, int32_t maximumWidth,
                                            OpportunityWidth&& opportunityWidth, WordWidth&& wordWidth) {
    using NoSplit = std::vector<EditorLayoutSegment> (*)(ByteRange, int32_t);
    return breakLines(pieces, maximumWidth, opportunityWidth, wordWidth, static_cast<const NoSplit*>(nullptr));
}

} // namespace velto::EditorLineBreaking
