#pragma once

#include <cstdint>

#include "markdown/source/ByteWindow.hpp"
#include "markdown/source/LineFacts.hpp"

namespace velto::ThematicBreakSyntax {

inline constexpr uint8_t star = 0x2A;
inline constexpr uint8_t dash = 0x2D;
inline constexpr uint8_t underscore = 0x5F;
inline constexpr int64_t minimumMarkerCount = 3;
inline constexpr int64_t maximumIndentColumns = 3;

// Three or more of one of '*', '-', '_', with spaces and tabs anywhere between.
bool match(const LineFacts& facts, const ByteWindow& window);

} // namespace velto::ThematicBreakSyntax
