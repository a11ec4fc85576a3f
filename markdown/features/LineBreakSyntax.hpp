#pragma once

#include <cstdint>

namespace velto::LineBreakSyntax {

// Trailing spaces or tabs that make a line's break hard.
inline constexpr int64_t hardBreakMinimumTrailingSpaces = 2;

} // namespace velto::LineBreakSyntax
