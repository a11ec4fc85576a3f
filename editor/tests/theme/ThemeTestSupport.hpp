#pragma once

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "editor/theme/VeltoThemeFields.hpp"

namespace velto::testing {

inline std::string shortest(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

inline std::string hexColour(uint32_t packed) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%06X", packed);
    return buffer;
}

// A field value written the way the theme tables write it: texts quoted,
// lists joined by ", ", numbers in shortest form, ratios as n/d, colours as
// 0xRRGGBB with ", alpha a" when alpha is not 1 ("inexact" when the token is
// not an 8-bit colour).
inline std::string describe(const std::string& text) { return "\"" + text + "\""; }
inline std::string describe(double value) { return shortest(value); }
inline std::string describe(int32_t value) { return std::to_string(value); }
inline std::string describe(const VeltoRatio& ratio) {
    return std::to_string(ratio.numerator) + "/" + std::to_string(ratio.denominator);
}
inline std::string describe(const VeltoThemeColorToken& token) {
    uint32_t packed = token.packedRGB();
    if (VeltoThemeColorToken::fromRGB(packed, token.alpha) != token) {
        return "inexact";
    }
    std::string text = hexColour(packed);
    if (token.alpha != 1) {
        text += ", alpha " + shortest(token.alpha);
    }
    return text;
}
template <typename T>
std::string describe(const std::vector<T>& values) {
    std::string text;
    for (const auto& value : values) {
        if (!text.empty()) {
            text += ", ";
        }
        text += describe(value);
    }
    return text;
}

// The description of the field under `key`, or nothing when there is none.
template <typename Object>
std::optional<std::string> describeField(const Object& object, std::string_view key) {
    std::optional<std::string> found;
    visitFields(object, [&](std::string_view fieldKey, const auto& field) {
        if constexpr (requires { describe(field); }) {
            if (fieldKey == key) {
                found = describe(field);
                return false;
            }
        }
        return true;
    });
    return found;
}

// The keys of a type's field list, in order.
template <typename Object>
std::vector<std::string> fieldKeys() {
    std::vector<std::string> keys;
    Object object{};
    visitFields(object, [&](std::string_view key, const auto&) {
        keys.emplace_back(key);
        return true;
    });
    return keys;
}

} // namespace velto::testing
