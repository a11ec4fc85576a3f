/*
 * Finds bytes by comparing blocks of sixteen, then finishing the tail one byte at a time.
 * scanForTesting looks for members of a ByteSet and scanNeedle for a byte sequence, both in one
 * buffer. firstIndexOfAnyOf and firstIndexOf carry these searches across a source, taking chunks
 * from chunkAt and turning buffer indexes into source offsets. Single bytes cannot straddle two
 * chunks, but a needle can, so firstIndexOf overlaps its chunks.
 */
#include "markdown/source/ByteSearch.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "markdown/base/ByteLanes.hpp"

namespace velto::ByteSearch {

ByteSet::ByteSet(std::span<const uint8_t> bytes) {
    for (std::size_t index = 0; index < members.size(); ++index) {
        members[index] = bytes.empty() ? 0 : bytes[std::min(index, bytes.size() - 1)];
    }
    a = ByteLanes::splat(members[0]);
    b = ByteLanes::splat(members[1]);
    c = ByteLanes::splat(members[2]);
    d = ByteLanes::splat(members[3]);
    e = ByteLanes::splat(members[4]);
    // Counts the bytes given, not the different values: {x, x} still compares two lanes, which
    // costs time but does not change the result.
    distinct = static_cast<uint8_t>(std::clamp<std::size_t>(bytes.size(), 1, members.size()));
}

namespace {

// The scan of `scanForTesting`, comparing the set's first `Compared` lanes.
template <int Compared>
std::optional<std::size_t> scanComparing(std::span<const uint8_t> buffer, const ByteSet& set, std::size_t index) {
    const std::size_t size = buffer.size();
    const uint8_t* data = buffer.data();
    const auto hitsAt = [&](std::size_t at) {
        const Lanes block = ByteLanes::load(data + at);
        auto hits = ByteLanes::equal(block, set.a);
        if constexpr (Compared > 1) {
            hits |= ByteLanes::equal(block, set.b);
        }
        if constexpr (Compared > 2) {
            hits |= ByteLanes::equal(block, set.c) | ByteLanes::equal(block, set.d) | ByteLanes::equal(block, set.e);
        }
        return hits;
    };
    // The first blocks one at a time (a line's end is often near), then
    // four blocks per step with one test, then the block that hit.
    for (int block = 0; block < 4 && size - index >= 16; ++block, index += 16) {
        if (const uint32_t mask = ByteLanes::bits(hitsAt(index))) {
            return index + static_cast<std::size_t>(std::countr_zero(mask));
        }
    }
    while (size - index >= 64) {
        const auto first = hitsAt(index);
        const auto second = hitsAt(index + 16);
        const auto third = hitsAt(index + 32);
        const auto fourth = hitsAt(index + 48);
        if (ByteLanes::bits(first | second | third | fourth) != 0) {
            // Leaves `index` at the start of the 64 bytes, so the next loop walks them again and
            // finds which block hit first.
            break;
        }
        index += 64;
    }
    while (size - index >= 16) {
        if (const uint32_t mask = ByteLanes::bits(hitsAt(index))) {
            return index + static_cast<std::size_t>(std::countr_zero(mask));
        }
        index += 16;
    }
    // Fewer than 16 bytes remain, and a block load here would read past the buffer.
    for (; index < size; ++index) {
        if (set.contains(data[index])) {
            return index;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::size_t> scanForTesting(std::span<const uint8_t> buffer, const ByteSet& set, int64_t start) {
    const std::size_t index = start < 0 ? 0 : static_cast<std::size_t>(start);
    if (index >= buffer.size()) {
        return std::nullopt;
    }
    switch (set.distinct) {
    case 1:
        return scanComparing<1>(buffer, set, index);
    case 2:
        return scanComparing<2>(buffer, set, index);
    // Sets of three, four or five bytes share the five-lane scan; their repeated slots add no
    // false hits.
    default:
        return scanComparing<5>(buffer, set, index);
    }
}

std::optional<std::size_t> scanNeedle(std::span<const uint8_t> buffer, std::span<const uint8_t> needle) {
    const std::size_t length = needle.size();
    const std::size_t size = buffer.size();
    if (length == 0 || length > size) {
        return std::nullopt;
    }
    const uint8_t* data = buffer.data();
    // Number of possible start positions: a needle of 3 in 20 bytes can start at 0 to 17, so 18.
    const std::size_t candidates = size - length + 1;
    const Lanes first = ByteLanes::splat(needle.front());
    const Lanes last = ByteLanes::splat(needle.back());
    std::size_t candidate = 0;
    while (candidates - candidate >= 16) {
        const Lanes heads = ByteLanes::load(data + candidate);
        // Needs no bounds check of its own: 16 candidates left means the last tail byte, candidate
        // + length + 14, is still inside the buffer.
        const Lanes tails = ByteLanes::load(data + candidate + length - 1);
        // A bit survives where the needle's first and last bytes both match at the right distance;
        // memcmp then settles the bytes between.
        uint32_t mask = ByteLanes::bits(ByteLanes::equal(heads, first) & ByteLanes::equal(tails, last));
        while (mask != 0) {
            const std::size_t at = candidate + static_cast<std::size_t>(std::countr_zero(mask));
            if (std::memcmp(data + at, needle.data(), length) == 0) {
                return at;
            }
            // Clears the lowest set bit, so candidates are tried in ascending order and the first
            // match is the earliest.
            mask &= mask - 1;
        }
        candidate += 16;
    }
    for (; candidate < candidates; ++candidate) {
        if (data[candidate] == needle.front() && std::memcmp(data + candidate, needle.data(), length) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

namespace {

// A chunk of the source starting exactly at `from`: its contiguous view when
// it has one, else a window. Empty when neither starts there with a byte.
ByteWindow chunkAt(const MarkdownSource& source, uint64_t from, uint64_t to) {
    if (auto contiguous = source.contiguousBytes(ByteRange{from, to})) {
        // Callers add a chunk index to `from`, so a view starting elsewhere would give wrong
        // offsets.
        if (contiguous->range.lowerBound == from && !contiguous->isEmpty()) {
            return *contiguous;
        }
    }
    ByteWindow window = source.bytes(ByteRange{from, to});
    if (window.range.lowerBound != from || window.isEmpty()) {
        return ByteWindow::empty(from);
    }
    return window;
}

} // namespace

std::optional<uint64_t> firstIndexOfAnyOf(std::span<const uint8_t> bytes, const MarkdownSource& source,
                                          uint64_t from, uint64_t to) {
    if (bytes.empty() || from >= to) {
        return std::nullopt;
    }
    const ByteSet set(bytes.first(std::min<std::size_t>(bytes.size(), 5)));
    uint64_t current = from;
    while (current < to) {
        const ByteWindow chunk = chunkAt(source, current, to);
        if (chunk.isEmpty()) {
            return std::nullopt;
        }
        if (auto index = scanForTesting(chunk.bytes, set, 0)) {
            return current + *index;
        }
        if (chunk.range.upperBound <= current) {
            return std::nullopt;
        }
        current = chunk.range.upperBound;
    }
    return std::nullopt;
}

std::optional<uint64_t> firstIndexOf(std::span<const uint8_t> needle, const MarkdownSource& source, uint64_t from,
                                     uint64_t to) {
    const uint64_t length = needle.size();
    // `from < to` is tested before the subtraction, which would otherwise wrap.
    if (length == 0 || from >= to || to - from < length) {
        return std::nullopt;
    }
    uint64_t current = from;
    while (true) {
        const ByteWindow chunk = chunkAt(source, current, to);
        if (chunk.isEmpty()) {
            return std::nullopt;
        }
        const uint64_t chunkEnd = chunk.range.upperBound;
        // A chunk shorter than the needle that stops before `to` allows no progress: with length
        // 4, a chunk from 10 to 13 would step back to 10 again.
        if (chunkEnd <= std::min(current + length - 1, to) && chunkEnd < to) {
            return std::nullopt;
        }
        if (auto index = scanNeedle(chunk.bytes, needle)) {
            const uint64_t at = current + *index;
            if (at + length <= to) {
                return at;
            }
            // Later matches would end even further past `to`, so the search is over.
            return std::nullopt;
        }
        // Steps back length - 1 bytes to catch a needle across the border. With length 4 and a
        // chunk ending at 100, the next starts at 97. If `to` is 100 as well, that last pass holds
        // 3 bytes, finds nothing and computes 97 again, which ends the loop.
        const uint64_t next = chunkEnd - std::min(length - 1, chunkEnd);
        if (next <= current || next >= to) {
            return std::nullopt;
        }
        current = next;
    }
}

} // namespace velto::ByteSearch
