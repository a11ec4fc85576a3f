#pragma once

#include <cstdint>

#include "markdown/base/ByteRange.hpp"

namespace velto {

// One unsaved change since the live-edit baseline: the baseline bytes it
// replaced and the bytes of the open document that stand in their place.
struct EditorLiveLocalChange {
    ByteRange baseRange;
    ByteRange currentRange;

    // Length of currentRange minus length of baseRange.
    constexpr int64_t delta() const {
        return static_cast<int64_t>(currentRange.count()) - static_cast<int64_t>(baseRange.count());
    }

    friend constexpr bool operator==(EditorLiveLocalChange, EditorLiveLocalChange) = default;
};

} // namespace velto
