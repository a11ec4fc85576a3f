#pragma once

#include <cstdint>
#include <optional>

#include "markdown/base/ByteRange.hpp"
#include "markdown/storage/EditShift.hpp"

namespace velto {

// Moving byte keys across one committed edit.
namespace OffsetShift {

// A range is kept when the edit starts at or after its end, moved by `delta`
// when it starts at or after the end of the replaced bytes, and invalidated
// (nothing) when it overlaps them or an insertion falls strictly inside it.
constexpr std::optional<ByteRange> shifted(ByteRange range, const EditShift& shift) {
    const ByteRange& edit = shift.replacedRange;
    if (edit.lowerBound >= range.upperBound) return range;
    if (range.lowerBound < edit.upperBound) return std::nullopt;
    uint64_t move = static_cast<uint64_t>(shift.delta);
    return ByteRange{range.lowerBound + move, range.upperBound + move};
}

// An offset is kept when the edit starts at or after it, invalidated when it
// lies strictly inside the replaced bytes, and moved by `delta` otherwise.
constexpr std::optional<uint64_t> shifted(uint64_t offset, const EditShift& shift) {
    const ByteRange& edit = shift.replacedRange;
    if (edit.lowerBound >= offset) return offset;
    if (offset < edit.upperBound) return std::nullopt;
    return offset + static_cast<uint64_t>(shift.delta);
}

} // namespace OffsetShift

} // namespace velto
