#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace velto::LiveDiffAnchors {

// Line-start anchors of two middles of a diff: 48-byte windows that start
// right after a line feed (never at a middle's first byte), occur once in each
// middle, are byte-for-byte equal, and form a longest chain increasing in
// both middles; of the chain, only pairs at least 48 bytes after the
// previously kept pair in both middles are kept. Starts are relative to the
// middles.

inline constexpr uint64_t windowBytes = 48;
// Most distinct keys one anchor index holds.
inline constexpr std::size_t maximumKeys = 65'536;

struct Anchor {
    uint64_t baseline = 0;
    uint64_t changed = 0;
    friend constexpr bool operator==(Anchor, Anchor) = default;
};

// 64-bit FNV-1a of a window.
uint64_t windowKey(const uint8_t* window);

std::vector<Anchor> anchors(std::span<const uint8_t> baselineMiddle, std::span<const uint8_t> changedMiddle);

} // namespace velto::LiveDiffAnchors
