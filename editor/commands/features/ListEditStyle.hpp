#pragma once

#include <cstdint>

namespace velto {

// The list kinds the list commands produce.
enum class ListEditStyle : uint8_t {
    ordered = 0,
    unordered = 1,
    task = 2,
};

} // namespace velto
