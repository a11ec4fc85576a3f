#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "markdown/base/ByteRange.hpp"

namespace velto {

// Decodes UTF-8 that arrives one byte at a time, in pieces of any size, into
// scalars with their source ranges. Never fails: every source byte belongs to
// exactly one scalar, and ill-formed bytes become U+FFFD covering exactly
// them. A sequence split between two reads decodes as if it came whole.
struct StreamingUTF8Decoder {
    // One decoded scalar and the half-open source range it came from.
    struct Triple {
        char32_t scalar = 0;
        ByteRange range;

        friend constexpr bool operator==(const Triple&, const Triple&) = default;
    };

    // Zero, one or two triples, in order.
    struct Output {
        std::array<Triple, 2> triples{};
        uint8_t count = 0;

        const Triple* begin() const { return triples.data(); }
        const Triple* end() const { return triples.data() + count; }
        bool isEmpty() const { return count == 0; }
    };

    // Bytes of a begun sequence (at most 3 between calls) and the offset of the first.
    std::array<uint8_t, 4> pendingBytes{};
    uint8_t pendingCount = 0;
    uint64_t pendingStart = 0;

    std::span<const uint8_t> pending() const { return {pendingBytes.data(), pendingCount}; }
    bool hasPending() const { return pendingCount != 0; }

    // Feeds one byte found at source offset `offset`.
    Output feed(uint8_t byte, uint64_t offset);
    // At the end of the source: one U+FFFD covering the pending bytes, if any.
    // The decoder is empty afterwards.
    Output flush();
    // Drops any pending bytes (pending start 0).
    void reset() { *this = StreamingUTF8Decoder{}; }

    friend bool operator==(const StreamingUTF8Decoder&, const StreamingUTF8Decoder&) = default;
};

} // namespace velto
