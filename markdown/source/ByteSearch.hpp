#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

#include "markdown/base/ByteLanes.hpp"
#include "markdown/source/MarkdownSource.hpp"

namespace velto {

// Fast byte search, sixteen bytes per step: a set of one to five bytes, or a
// multi-byte needle, in a buffer or across a MarkdownSource. Allocation-free.
namespace ByteSearch {

using ByteLanes::Lanes;

// One to five bytes prepared for block comparison. Slots past the given bytes
// repeat the last one ([x, y] gives x, y, y, y, y).
struct ByteSet {
    Lanes a, b, c, d, e;
    std::array<uint8_t, 5> members;
    uint8_t distinct = 5; // the leading slots that a scan compares (later ones repeat the last)

    // `bytes` holds 1 to 5 bytes (anything else is outside the contract).
    explicit ByteSet(std::span<const uint8_t> bytes);
    ByteSet(std::initializer_list<uint8_t> bytes)
        : ByteSet(std::span<const uint8_t>(bytes.begin(), bytes.size())) {}

    constexpr bool contains(uint8_t byte) const {
        return byte == members[0] || byte == members[1] || byte == members[2] || byte == members[3] ||
               byte == members[4];
    }
};
static_assert(sizeof(ByteSet) == 96, "five lane vectors and the members for the tail");

// Index of the first member of `set` at or after `start` (negative counts as 0).
std::optional<std::size_t> scanForTesting(std::span<const uint8_t> buffer, const ByteSet& set, int64_t start);

// Index of the first occurrence of the non-empty `needle` wholly inside `buffer`.
std::optional<std::size_t> scanNeedle(std::span<const uint8_t> buffer, std::span<const uint8_t> needle);

// Offset of the first byte in [from, to) that is one of `bytes` (0 to 5 bytes).
std::optional<uint64_t> firstIndexOfAnyOf(std::span<const uint8_t> bytes, const MarkdownSource& source, uint64_t from,
                                          uint64_t to);

// Offset of the first occurrence of `needle` lying wholly inside [from, to).
std::optional<uint64_t> firstIndexOf(std::span<const uint8_t> needle, const MarkdownSource& source, uint64_t from,
                                     uint64_t to);

} // namespace ByteSearch
} // namespace velto
