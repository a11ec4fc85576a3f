#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string_view>

#include "desktop/updatecore/VeltoUpdateFailure.hpp"

namespace velto {

// A minimum operating-system version as a manifest names it: one to three
// pieces of ASCII digits, each 0 to 9999; missing pieces are 0.
struct VeltoUpdateSystemVersion {
    int64_t major = 0;
    int64_t minor = 0;
    int64_t patch = 0;

    // Fails with the invalid-manifest "The minimum system version is malformed.".
    static std::expected<VeltoUpdateSystemVersion, VeltoUpdateFailure> parse(std::string_view text);

    friend auto operator<=>(const VeltoUpdateSystemVersion&, const VeltoUpdateSystemVersion&) = default;
};

} // namespace velto
