#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "markdown/base/ByteRange.hpp"
#include "markdown/base/Hash.hpp"

namespace velto {

// A selection in byte offsets of the source. Not ordered: `anchor` (where the
// selection was started) may lie after `focus` (the moving end, where the
// caret is drawn) for a selection made backwards.
struct EditorSelection {
    uint64_t anchor = 0;
    uint64_t focus = 0;

    constexpr EditorSelection() = default;
    constexpr EditorSelection(uint64_t anchor, uint64_t focus) : anchor(anchor), focus(focus) {}

    static constexpr EditorSelection caret(uint64_t at) { return {at, at}; }

    // From the smaller to the larger end.
    constexpr ByteRange range() const { return {std::min(anchor, focus), std::max(anchor, focus)}; }
    constexpr bool isCaret() const { return anchor == focus; }

    friend constexpr bool operator==(EditorSelection, EditorSelection) = default;
};

} // namespace velto

template <>
struct std::hash<velto::EditorSelection> {
    std::size_t operator()(velto::EditorSelection selection) const noexcept {
        return velto::hashValues(selection.anchor, selection.focus);
    }
};
