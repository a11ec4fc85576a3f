#pragma once

#include <algorithm>
#include <cstdint>

namespace velto {

// Bounds of one source-mode colour plan: candidates collected, runs emitted,
// candidates active at once, and how many steps pass between cancellation polls.
struct SyntaxHighlightSourceColorLimits {
    int64_t maximumCandidates = 0;
    int64_t maximumRuns = 0;
    int64_t maximumActiveCandidates = 0;
    int64_t cancellationStride = 1;

    // Negative maxima become 0; a stride below 1 becomes 1.
    constexpr SyntaxHighlightSourceColorLimits(int64_t candidates, int64_t runs, int64_t active, int64_t stride)
        : maximumCandidates(std::max<int64_t>(candidates, 0)), maximumRuns(std::max<int64_t>(runs, 0)),
          maximumActiveCandidates(std::max<int64_t>(active, 0)), cancellationStride(std::max<int64_t>(stride, 1)) {}

    // The on-screen preset.
    static constexpr SyntaxHighlightSourceColorLimits screen() { return {131072, 65536, 256, 256}; }

    friend constexpr bool operator==(const SyntaxHighlightSourceColorLimits&,
                                     const SyntaxHighlightSourceColorLimits&) = default;
};

} // namespace velto
