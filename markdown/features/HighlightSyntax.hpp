/*
 * Describes the highlight delimiter: the byte 0x3D, '=', and length two.
 */
#pragma once

#include <cstdint>

namespace velto::HighlightSyntax {

inline constexpr uint8_t equals = 0x3D;
inline constexpr int64_t delimiterLength = 2;

} // namespace velto::HighlightSyntax
