#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "markdown/base/ByteRange.hpp"
#include "markdown/base/Hash.hpp"
#include "markdown/source/ByteEdit.hpp"

namespace velto {

// One committed edit as offset-keyed caches see it: the bytes it removed (in
// the coordinates before the edit), the length change, and the source's
// generation after the edit.
struct EditShift {
    ByteRange replacedRange;
    int64_t delta = 0;
    uint64_t generation = 0;
    // True when the removed bytes, at most `lettersLimit` of them, were all
    // ASCII letters (false when not known): a cache keyed by a paragraph's
    // text may keep what letters cannot change.
    bool removedOnlyLetters = false;

    static constexpr uint64_t lettersLimit = 64;

    constexpr EditShift() = default;
    constexpr EditShift(ByteRange replacedRange, int64_t delta, uint64_t generation)
        : replacedRange(replacedRange), delta(delta), generation(generation) {}
    EditShift(const ByteEdit& edit, uint64_t generation)
        : replacedRange(edit.replacedRange), delta(edit.delta()), generation(generation) {}
    constexpr EditShift(const ParkedEdit& edit, uint64_t generation)
        : replacedRange(edit.replacedRange), delta(edit.delta()), generation(generation) {}

    friend constexpr bool operator==(const EditShift&, const EditShift&) = default;
};

} // namespace velto

template <>
struct std::hash<velto::EditShift> {
    std::size_t operator()(const velto::EditShift& shift) const noexcept {
        return velto::hashValues(shift.replacedRange, shift.delta, shift.generation, shift.removedOnlyLetters);
    }
};
