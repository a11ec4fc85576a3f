#pragma once

#include <cstdint>
#include <vector>

#include "editor/liveedit/EditorLiveLocalChange.hpp"

namespace velto {

// A local change with the bytes the open document holds in its currentRange.
struct EditorLiveLocalPayload {
    EditorLiveLocalChange change;
    std::vector<uint8_t> replacement;

    friend bool operator==(const EditorLiveLocalPayload&, const EditorLiveLocalPayload&) = default;
};

} // namespace velto
