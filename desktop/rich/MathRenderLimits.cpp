/*
 * Builds the budget of a math render and its three presets. The constructor passes the raw values
 * through withLimitsRaised, then sets the dimension and scale itself. Each preset is a local
 * static, built on the first call and returned by copy.
 */
#include "desktop/rich/MathRenderLimits.hpp"

#include <algorithm>
#include <cmath>

namespace velto {

MathRenderLimits::MathRenderLimits(RichContentRenderMode mode, double maximumOutputDimension,
                                   double minimumLegibleScale, int64_t scratchByteLimit,
                                   std::chrono::duration<double> timeLimit, int64_t memoryCacheByteLimit)
    : RenderLimitsFields(withLimitsRaised(mode, maximumOutputDimension, minimumLegibleScale, scratchByteLimit,
                                          timeLimit, memoryCacheByteLimit)) {
    // The bare name is the raw parameter, so the field needs this->. Finiteness is tested first
    // because std::max and std::clamp would let NaN through.
    this->maximumOutputDimension = std::isfinite(maximumOutputDimension) ? std::max(maximumOutputDimension, 1.0)
                                                                         : 8192.0;
    this->minimumLegibleScale = std::isfinite(minimumLegibleScale) ? std::clamp(minimumLegibleScale, 0.01, 1.0)
                                                                   : 0.1;
}

MathRenderLimits MathRenderLimits::screen() {
    static const MathRenderLimits preset(RichContentRenderMode::screen, 8192, 0.1, 16 * 1024 * 1024,
                                         std::chrono::duration<double>{0.1}, 8 * 1024 * 1024);
    return preset;
}

MathRenderLimits MathRenderLimits::quickLook() {
    static const MathRenderLimits preset(RichContentRenderMode::quickLook, 8192, 0.1, 8 * 1024 * 1024,
                                         std::chrono::duration<double>{0.1}, 8 * 1024 * 1024);
    return preset;
}

// Allows five times the screen's time, 0.5 seconds against 0.1, with the same scratch limit.
MathRenderLimits MathRenderLimits::pdf() {
    static const MathRenderLimits preset(RichContentRenderMode::pdf, 8192, 0.1, 16 * 1024 * 1024,
                                         std::chrono::duration<double>{0.5}, 0);
    return preset;
}

} // namespace velto
