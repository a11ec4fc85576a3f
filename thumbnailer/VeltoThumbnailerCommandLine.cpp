/*
 * Turns the argument list into a checked command, or into nothing when its form or a value is
 * wrong.
 */
#include "thumbnailer/VeltoThumbnailerCommandLine.hpp"

#include <algorithm>

namespace velto {

std::optional<VeltoThumbnailerCommandLine> VeltoThumbnailerCommandLine::parse(std::span<const std::string> arguments) {
    if (arguments.size() != 4 || arguments[0] != "-s") return std::nullopt;
    const std::string& size = arguments[1];
    // Four digits at most keep std::stoll from overflowing; "-5" fails here, "4097" at the range
    // check.
    if (size.empty() || size.size() > 4 || !std::ranges::all_of(size, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int64_t value = std::stoll(size);
    if (value < 1 || value > maximumSize || arguments[2].empty() || arguments[3].empty()) return std::nullopt;
    return VeltoThumbnailerCommandLine{value, arguments[2], arguments[3]};
}

} // namespace velto
