#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "desktop/rich/RenderLimitsFields.hpp"

namespace velto {

// The budget of one math render. Part of the math cache's key, so renders
// under different budgets never share output.
struct MathRenderLimits : RenderLimitsFields {
    // Normalizes: a dimension that is not finite becomes 8192, else at least
    // 1; a scale that is not finite becomes 0.1, else clamped to [0.01, 1];
    // negative (or NaN) byte and time limits become zero.
    MathRenderLimits(RichContentRenderMode mode, double maximumOutputDimension, double minimumLegibleScale,
                     int64_t scratchByteLimit, std::chrono::duration<double> timeLimit,
                     int64_t memoryCacheByteLimit);

    static MathRenderLimits screen();
    static MathRenderLimits quickLook();
    static MathRenderLimits pdf(); // caches nothing

    friend bool operator==(const MathRenderLimits&, const MathRenderLimits&) = default;
};

} // namespace velto

template <>
struct std::hash<velto::MathRenderLimits> {
    std::size_t operator()(const velto::MathRenderLimits& limits) const noexcept { return limits.hashValue(); }
};
