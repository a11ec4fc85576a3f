#pragma once

#include <cstdint>

namespace velto {

// Default caps of the code highlighter.
namespace SyntaxHighlightSyntax {

// Largest UTF-8 byte count of a code block that is highlighted (512 KiB).
inline constexpr int64_t maximumSourceBytes = 524288;
// Largest number of tokens a plan may hold.
inline constexpr int64_t maximumTokens = 65536;

} // namespace SyntaxHighlightSyntax
} // namespace velto
