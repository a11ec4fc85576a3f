#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "markdown/base/Hash.hpp"

namespace velto {

// The width and height an image asks for, in 16.16 fixed-point points.
struct EditorImageSizeHint {
    std::optional<int32_t> width;
    std::optional<int32_t> height;

    // A size attribute's value: optional spaces, one to six digits (a seventh
    // is never read), anything but "%" after them. Zero gives nothing.
    static std::optional<int32_t> points(std::span<const uint8_t> bytes);

    friend bool operator==(const EditorImageSizeHint&, const EditorImageSizeHint&) = default;
};

} // namespace velto

template <>
struct std::hash<velto::EditorImageSizeHint> {
    std::size_t operator()(const velto::EditorImageSizeHint& hint) const noexcept {
        return velto::hashValues(hint.width.has_value(), hint.width.value_or(0), hint.height.has_value(),
                                 hint.height.value_or(0));
    }
};
