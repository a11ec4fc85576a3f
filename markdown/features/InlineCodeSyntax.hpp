#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velto::InlineCodeSyntax {

inline constexpr uint8_t backtick = 0x60;

// The bytes a code span shows: one leading and one trailing space dropped
// when the content is at least 2 bytes, starts and ends with a space and is
// not all spaces; otherwise the content unchanged.
std::vector<uint8_t> displayContent(std::span<const uint8_t> content);

} // namespace velto::InlineCodeSyntax
