#pragma once

#include <cstdint>
#include <vector>

#include "markdown/base/ByteRange.hpp"
#include "markdown/source/MarkdownSource.hpp"

namespace velto {

// Source-reading helpers shared by the planners.
namespace EditorLines {

// The bytes of `range`, or nothing when it reaches past the text.
std::vector<uint8_t> boundedBytes(ByteRange range, const MarkdownSource& source);

// The offset of the first line feed at or after `from`, or the byte count.
uint64_t lineEnd(uint64_t from, const MarkdownSource& source);

// Where text added at the end of the line holding `from` goes: its line end,
// or the carriage return just before that line feed when it lies at or after
// `from`, so that an insertion never splits a CR LF.
uint64_t contentEnd(uint64_t from, const MarkdownSource& source);

// The offset just after the nearest line feed before min(offset, byteCount), or 0.
uint64_t lineStart(uint64_t offset, const MarkdownSource& source);

// The starts of the lines the range between `lower` and `upper` touches. A
// caret yields one start; a range ending just after a line feed also yields
// the next line's start unless that line feed is the text's last byte. An
// empty source yields none.
std::vector<uint64_t> lineStarts(uint64_t lower, uint64_t upper, const MarkdownSource& source);

// `offset` moved by `amount`, stopping at 0.
constexpr uint64_t shiftedOffset(uint64_t offset, int64_t amount) {
    if (amount >= 0) return offset + static_cast<uint64_t>(amount);
    uint64_t magnitude = amount == INT64_MIN ? uint64_t{1} << 63 : static_cast<uint64_t>(-amount);
    return magnitude >= offset ? 0 : offset - magnitude;
}

} // namespace EditorLines

} // namespace velto
