#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "desktop/rich/RenderLimitsFields.hpp"

namespace velto {

// The budget of one Mermaid render. Part of the Mermaid cache's key, so
// renders under different budgets never share output.
struct MermaidRenderLimits : RenderLimitsFields {
    // Normalizes: the dimension is at least 1 (infinity stays, NaN becomes
    // 1); the scale is clamped to [0.01, 1] (NaN becomes 0.01); negative (or
    // NaN) byte and time limits become zero.
    MermaidRenderLimits(RichContentRenderMode mode, double maximumOutputDimension, double minimumLegibleScale,
                        int64_t scratchByteLimit, std::chrono::duration<double> timeLimit,
                        int64_t memoryCacheByteLimit);

    static MermaidRenderLimits screen();
    static MermaidRenderLimits quickLook();
    static MermaidRenderLimits pdf(); // caches nothing

    friend bool operator==(const MermaidRenderLimits&, const MermaidRenderLimits&) = default;
};

} // namespace velto

template <>
struct std::hash<velto::MermaidRenderLimits> {
    std::size_t operator()(const velto::MermaidRenderLimits& limits) const noexcept { return limits.hashValue(); }
};
