/*
 * Holds the three delimiter bytes of emphasis and the longest tilde run.
 */
#pragma once

#include <cstdint>

namespace velto::EmphasisSyntax {

inline constexpr uint8_t star = 0x2A;
inline constexpr uint8_t underscore = 0x5F;
inline constexpr uint8_t tilde = 0x7E;
inline constexpr int64_t maximumTildeRun = 2;

} // namespace velto::EmphasisSyntax
