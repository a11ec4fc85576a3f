#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace velto::LiveDiffScan {

// Byte scans of the live-edit diff, a block of memcmp at a time.

using Bytes = std::span<const uint8_t>;

// Length of the common prefix of a and b, looking at no more than `limit`
// bytes of each (both must hold at least that many).
inline uint64_t commonPrefix(const uint8_t* a, const uint8_t* b, uint64_t limit) {
    constexpr uint64_t block = 4096;
    uint64_t at = 0;
    while (limit - at >= block && std::memcmp(a + at, b + at, block) == 0) at += block;
    while (at < limit && a[at] == b[at]) ++at;
    return at;
}

// Length of the common suffix of a[0, aEnd) and b[0, bEnd), looking at no
// more than `limit` bytes from each end (both must hold at least that many).
inline uint64_t commonSuffix(const uint8_t* a, uint64_t aEnd, const uint8_t* b, uint64_t bEnd, uint64_t limit) {
    constexpr uint64_t block = 4096;
    uint64_t length = 0;
    while (limit - length >= block &&
           std::memcmp(a + aEnd - length - block, b + bEnd - length - block, block) == 0) {
        length += block;
    }
    while (length < limit && a[aEnd - length - 1] == b[bEnd - length - 1]) ++length;
    return length;
}

} // namespace velto::LiveDiffScan
