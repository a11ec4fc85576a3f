#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "markdown/rich/RichContentRenderMode.hpp"

namespace velto {

// The fields the math and Mermaid render budgets share, in their order.
// Fields may be written directly; nothing checks a value written that way,
// so the renderers check the fields again.
struct RenderLimitsFields {
    RichContentRenderMode mode = RichContentRenderMode::screen;
    double maximumOutputDimension = 0; // points, the largest width or height of the output
    double minimumLegibleScale = 0;    // the smallest shrink factor that stays legible
    int64_t scratchByteLimit = 0;
    std::chrono::duration<double> timeLimit{0}; // on a monotonic clock
    int64_t memoryCacheByteLimit = 0;           // 0: nothing is cached

    // The fields as given, with negative (or NaN) byte and time limits
    // raised to zero; the floating-point fields are each type's own to
    // normalize.
    static RenderLimitsFields withLimitsRaised(RichContentRenderMode mode, double maximumOutputDimension,
                                               double minimumLegibleScale, int64_t scratchByteLimit,
                                               std::chrono::duration<double> timeLimit,
                                               int64_t memoryCacheByteLimit);

    // Feeds, in order: the mode's raw text, the two floating-point fields as
    // bit patterns (negative zero as zero), the scratch limit, the time limit
    // (likewise) and the cache limit.
    std::size_t hashValue() const;

    // Floating-point fields compare as numbers: 0.0 equals -0.0.
    friend bool operator==(const RenderLimitsFields&, const RenderLimitsFields&) = default;
};

} // namespace velto
