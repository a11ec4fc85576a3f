/*
 * Holds the part of a render budget that does not depend on the kind of content: it normalizes the
 * integer and time limits and hashes the fields in agreement with their equality.
 */
#include "desktop/rich/RenderLimitsFields.hpp"

#include <bit>
#include <string_view>

#include "markdown/base/Hash.hpp"

namespace velto {
namespace {

// Equal numbers give equal bits: negative zero is hashed as zero.
uint64_t hashBits(double value) {
    // Both zeros compare equal to 0 and take the first branch, although their sign bits differ;
    // any other value keeps its own bits.
    return std::bit_cast<uint64_t>(value == 0 ? 0.0 : value);
}

} // namespace

RenderLimitsFields RenderLimitsFields::withLimitsRaised(RichContentRenderMode mode, double maximumOutputDimension,
                                                       double minimumLegibleScale, int64_t scratchByteLimit,
                                                       std::chrono::duration<double> timeLimit,
                                                       int64_t memoryCacheByteLimit) {
    RenderLimitsFields fields;
    fields.mode = mode;
    fields.maximumOutputDimension = maximumOutputDimension;
    fields.minimumLegibleScale = minimumLegibleScale;
    fields.scratchByteLimit = scratchByteLimit < 0 ? 0 : scratchByteLimit;
    // Asking for more than zero, not less, also turns NaN into zero, since every ordering
    // comparison with NaN is false.
    fields.timeLimit = timeLimit.count() > 0 ? timeLimit : std::chrono::duration<double>{0};
    fields.memoryCacheByteLimit = memoryCacheByteLimit < 0 ? 0 : memoryCacheByteLimit;
    return fields;
}

std::size_t RenderLimitsFields::hashValue() const {
    // A floating-point field added here must pass through `hashBits`, or equal limits could hash
    // differently.
    std::size_t seed = 0;
    hashCombine(seed, rawValue(mode));
    hashCombine(seed, hashBits(maximumOutputDimension));
    hashCombine(seed, hashBits(minimumLegibleScale));
    hashCombine(seed, scratchByteLimit);
    hashCombine(seed, hashBits(timeLimit.count()));
    hashCombine(seed, memoryCacheByteLimit);
    return seed;
}

} // namespace velto
