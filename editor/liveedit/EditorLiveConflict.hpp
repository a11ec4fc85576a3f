#pragma once

#include <cstdint>
#include <vector>

#include "markdown/base/ByteRange.hpp"

namespace velto {

// A place where the user and the disk changed the same bytes: where the
// user's bytes stand in the merged text, those bytes, and the disk's bytes
// for the same place.
struct EditorLiveConflict {
    ByteRange range;
    std::vector<uint8_t> mine;
    std::vector<uint8_t> disk;

    friend bool operator==(const EditorLiveConflict&, const EditorLiveConflict&) = default;
};

} // namespace velto
