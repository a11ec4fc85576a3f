#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace velto {

// Light or dark; stored by its raw value ("light", "dark").
enum class VeltoAppearance : uint8_t {
    light = 0,
    dark = 1,
};

inline constexpr std::array<VeltoAppearance, 2> allVeltoAppearances{VeltoAppearance::light,
                                                                     VeltoAppearance::dark};

constexpr std::string_view rawValue(VeltoAppearance appearance) {
    return appearance == VeltoAppearance::light ? "light" : "dark";
}

// Exactly "light" or "dark" (case-sensitive); anything else gives none.
constexpr std::optional<VeltoAppearance> veltoAppearanceFromRawValue(std::string_view raw) {
    for (VeltoAppearance appearance : allVeltoAppearances) {
        if (rawValue(appearance) == raw) {
            return appearance;
        }
    }
    return std::nullopt;
}

} // namespace velto

template <>
struct std::hash<velto::VeltoAppearance> {
    std::size_t operator()(velto::VeltoAppearance appearance) const noexcept {
        return std::hash<std::string_view>{}(velto::rawValue(appearance));
    }
};
