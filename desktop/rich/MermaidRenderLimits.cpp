/*
 * Normalizes a Mermaid budget in two steps and offers three presets: the base raises the byte and
 * time limits, then the constructor body overwrites the two floating-point fields the base took as
 * given.
 */
#include "desktop/rich/MermaidRenderLimits.hpp"

#include <algorithm>
#include <cmath>

namespace velto {

MermaidRenderLimits::MermaidRenderLimits(RichContentRenderMode mode, double maximumOutputDimension,
                                         double minimumLegibleScale, int64_t scratchByteLimit,
                                         std::chrono::duration<double> timeLimit, int64_t memoryCacheByteLimit)
    : RenderLimitsFields(withLimitsRaised(mode, maximumOutputDimension, minimumLegibleScale, scratchByteLimit,
                                          timeLimit, memoryCacheByteLimit)) {
    // std::max(NaN, 1.0) would return the NaN, which never equals itself, so a cache key holding
    // it could never be found again.
    this->maximumOutputDimension = std::isnan(maximumOutputDimension) ? 1.0 : std::max(maximumOutputDimension, 1.0);
    // For example, 0 becomes 0.01 and 3 becomes 1.
    this->minimumLegibleScale = std::isnan(minimumLegibleScale) ? 0.01 : std::clamp(minimumLegibleScale, 0.01, 1.0);
}

MermaidRenderLimits MermaidRenderLimits::screen() {
    static const MermaidRenderLimits preset(RichContentRenderMode::screen, 8192, 0.1, 32 * 1024 * 1024,
                                            std::chrono::duration<double>{0.25}, 24 * 1024 * 1024);
    return preset;
}

MermaidRenderLimits MermaidRenderLimits::quickLook() {
    // Differs from the screen preset only in its mode and in half the scratch bytes.
    static const MermaidRenderLimits preset(RichContentRenderMode::quickLook, 8192, 0.1, 16 * 1024 * 1024,
                                            std::chrono::duration<double>{0.25}, 24 * 1024 * 1024);
    return preset;
}

MermaidRenderLimits MermaidRenderLimits::pdf() {
    // The zero cache limit makes the memory cache's `insert` return before it stores or evicts
    // anything.
    static const MermaidRenderLimits preset(RichContentRenderMode::pdf, 8192, 0.1, 32 * 1024 * 1024,
                                            std::chrono::duration<double>{1.5}, 0);
    return preset;
}

} // namespace velto
