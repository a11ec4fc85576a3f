#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velto {

// The freedesktop thumbnailer convention: `-s SIZE INPUT OUTPUT`, SIZE a
// decimal from 1 to 4096 (the largest side in pixels, one point each).
struct VeltoThumbnailerCommandLine {
    static constexpr int64_t maximumSize = 4096;
    static constexpr std::string_view usage = "usage: velto-thumbnailer -s SIZE INPUT OUTPUT";

    int64_t size = 0;
    std::string input;
    std::string output;

    // None for anything else; `arguments` excludes the program's name.
    static std::optional<VeltoThumbnailerCommandLine> parse(std::span<const std::string> arguments);

    friend bool operator==(const VeltoThumbnailerCommandLine&, const VeltoThumbnailerCommandLine&) = default;
};

} // namespace velto
