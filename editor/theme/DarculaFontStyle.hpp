#pragma once

#include <cstdint>
#include <optional>

namespace velto {

// Font style of a Darcula text attribute.
enum class DarculaFontStyle : int64_t {
    plain = 0,
    bold = 1,
    italic = 2,
    boldItalic = 3,
};

// Any raw value outside 0...3 gives no style.
constexpr std::optional<DarculaFontStyle> darculaFontStyleFromRawValue(int64_t raw) {
    if (raw < 0 || raw > 3) {
        return std::nullopt;
    }
    return static_cast<DarculaFontStyle>(raw);
}

constexpr int64_t rawValue(DarculaFontStyle style) { return static_cast<int64_t>(style); }

} // namespace velto
