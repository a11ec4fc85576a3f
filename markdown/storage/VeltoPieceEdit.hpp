#pragma once

#include <cstdint>
#include <vector>

#include "markdown/base/ByteRange.hpp"
#include "markdown/source/ByteEdit.hpp"

namespace velto {

// A batch element of a piece table: `range` gives way to `replacement`.
struct VeltoPieceEdit {
    ByteRange range;
    std::vector<uint8_t> replacement;

    friend bool operator==(const VeltoPieceEdit&, const VeltoPieceEdit&) = default;
};

// A batch element whose replacement already lies in the append store.
struct VeltoPieceParkedEdit {
    ByteRange range;
    ParkedRun replacement;

    friend constexpr bool operator==(const VeltoPieceParkedEdit&, const VeltoPieceParkedEdit&) = default;
};

} // namespace velto
