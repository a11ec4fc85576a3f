#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "markdown/base/ByteRange.hpp"
#include "markdown/base/Hash.hpp"

namespace velto {

// A run of bytes in a piece table's append store, named by offset and length.
struct ParkedRun {
    uint64_t storeOffset = 0;
    uint64_t byteLength = 0;

    static constexpr ParkedRun empty() { return {}; }
    constexpr bool isEmpty() const { return byteLength == 0; }

    friend constexpr bool operator==(ParkedRun, ParkedRun) = default;
};

// One replacement of a source: `replacedRange` (coordinates before the edit)
// gives way to `replacement`. An insertion has an empty range, a deletion no bytes.
struct ByteEdit {
    ByteRange replacedRange;
    std::vector<uint8_t> replacement;

    // Replacement length minus replaced length.
    int64_t delta() const {
        return static_cast<int64_t>(replacement.size()) - static_cast<int64_t>(replacedRange.count());
    }

    friend bool operator==(const ByteEdit&, const ByteEdit&) = default;
};

// A replacement whose bytes already lie in the append store (undo and redo).
struct ParkedEdit {
    ByteRange replacedRange;
    ParkedRun replacement;

    constexpr int64_t delta() const {
        return static_cast<int64_t>(replacement.byteLength) - static_cast<int64_t>(replacedRange.count());
    }

    friend constexpr bool operator==(ParkedEdit, ParkedEdit) = default;
};

} // namespace velto

template <>
struct std::hash<velto::ParkedRun> {
    std::size_t operator()(velto::ParkedRun run) const noexcept {
        return velto::hashValues(run.storeOffset, run.byteLength);
    }
};
