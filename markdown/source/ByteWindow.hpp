#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "markdown/base/ByteRange.hpp"

namespace velto {

// A borrowed view of source bytes. `bytes` covers exactly `range` (its size is
// `range.count()`); an empty window has an empty span without a data pointer.
// The bytes stay valid only until the next read or mutation of the source that
// handed them out; the immutable sources keep them valid for their own life.
struct ByteWindow {
    ByteRange range;
    std::span<const uint8_t> bytes;
    uint64_t generation = 0;

    static constexpr ByteWindow empty(uint64_t at, uint64_t generation = 0) {
        return ByteWindow{ByteRange::empty(at), {}, generation};
    }

    constexpr bool isEmpty() const { return bytes.empty(); }

    // The byte at an absolute source offset; `offset` must lie inside `range`.
    constexpr uint8_t byte(uint64_t offset) const {
        return bytes[static_cast<std::size_t>(offset - range.lowerBound)];
    }

    // Same range, same generation and the same borrowed bytes (identity, not content).
    friend constexpr bool operator==(const ByteWindow& left, const ByteWindow& right) {
        return left.range == right.range && left.generation == right.generation &&
               left.bytes.data() == right.bytes.data() && left.bytes.size() == right.bytes.size();
    }
};
static_assert(sizeof(ByteWindow) == 40, "ByteWindow is passed through every hot read");

} // namespace velto
