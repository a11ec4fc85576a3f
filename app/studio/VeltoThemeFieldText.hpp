#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editor/theme/VeltoThemeColorToken.hpp"

namespace velto::VeltoThemeFieldText {

// A whole-number field's value rounded half away from zero; otherwise four
// decimals without trailing zeros or point: 14, 1.5, 0.25, 1.2346, 0.
std::string formattedNumber(double value, bool integer);

// "#RRGGBB", or "#RRGGBBAA" when alpha is not 255 after rounding.
std::string hexText(const VeltoThemeColorToken& color);

// Six or eight hexadecimal digits after trimming blanks and any "#" at either
// end; none otherwise.
std::optional<VeltoThemeColorToken> colorToken(std::string_view hex);

// A decimal floating-point number filling the whole text, with an optional
// leading "+"; "inf" and "nan" read as numbers.
std::optional<double> number(std::string_view text);

// An optional sign then decimal digits, within signed 64 bits.
std::optional<int64_t> integer(std::string_view text);

} // namespace velto::VeltoThemeFieldText
