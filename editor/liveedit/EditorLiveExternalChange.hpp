#pragma once

#include <cstdint>

#include "markdown/base/ByteRange.hpp"

namespace velto {

// One region the file on disk changed: the baseline bytes it no longer has
// and how many bytes it has in their place.
struct EditorLiveExternalChange {
    ByteRange baseRange;
    uint64_t replacementByteCount = 0;

    // replacementByteCount minus the length of baseRange.
    constexpr int64_t delta() const {
        return static_cast<int64_t>(replacementByteCount) - static_cast<int64_t>(baseRange.count());
    }
    // replacementByteCount bytes from the start of baseRange: where the new
    // bytes stand in the changed file when no change precedes this one.
    constexpr ByteRange changedRange() const {
        return {baseRange.lowerBound, baseRange.lowerBound + replacementByteCount};
    }

    friend constexpr bool operator==(EditorLiveExternalChange, EditorLiveExternalChange) = default;
};

} // namespace velto
