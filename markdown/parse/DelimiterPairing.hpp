#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "markdown/base/ByteRange.hpp"

namespace velto {

// One recorded run of '*', '_', '~' or '=' and its pairing state. The part
// not yet used, remainingStart..<remainingEnd, shrinks from the end when the
// run opens and from the start when it closes.
struct DelimiterRun {
    uint32_t pieceIndex = 0;
    uint8_t character = 0;
    bool canOpen = false;
    bool canClose = false;
    bool processed = false; // can take part in no further pairing
    ByteRange range;
    int64_t originalCount = 0;
    uint64_t remainingStart = 0;
    uint64_t remainingEnd = 0;

    friend constexpr bool operator==(const DelimiterRun&, const DelimiterRun&) = default;
};

// One pairing: `use` bytes taken from the end of the opener's remaining part
// (starting at `openerStart`) and from the start of the closer's (at
// `closerStart`). The construct spans openerStart..<closerStart + use.
struct DelimiterPair {
    uint8_t character = 0;
    uint64_t openerStart = 0;
    uint64_t closerStart = 0;
    uint64_t use = 0;

    friend constexpr bool operator==(DelimiterPair, DelimiterPair) = default;
};

// Pairs delimiter runs into emphasis, strong, strikethrough and highlight.
//
// The result is that of the plain rule (each closer searches downward for the
// nearest usable opener of its character; runs between a pair become
// processed), computed in linear time: candidate openers wait on one stack per
// character and opener class (can-close, length mod 3), so a closer looks only
// at the stack tops its rule of three allows, and the runs a pairing passes
// over are popped once. Processed runs leave a live list, so a later pairing
// from a lower bottom walks only runs still live.
class DelimiterPairing {
public:
    // Forgets the live list; call before the first run of a new block.
    void reset();

    // Pairs the live runs from index `bottom` upward, appends the pairings in
    // the order they form, and marks every run from `bottom` up processed.
    void pair(std::vector<DelimiterRun>& runs, std::size_t bottom, std::vector<DelimiterPair>& pairs);

private:
    static constexpr std::size_t stackCount = 14;

    std::size_t firstLive(std::size_t index);
    void retire(std::size_t index) { nextLive_[index] = static_cast<uint32_t>(index + 1); }
    static int stackFor(const DelimiterRun& run);

    std::vector<uint32_t> nextLive_; // nextLive_[i] == i while run i is live
    std::array<std::vector<uint32_t>, stackCount> stacks_;
    uint32_t filled_ = 0; // bit i set while stack i holds openers
};

} // namespace velto
