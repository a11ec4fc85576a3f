#pragma once

#include <cstdint>

#include "markdown/base/ByteRange.hpp"
#include "markdown/source/ByteWindow.hpp"
#include "markdown/source/LineFacts.hpp"

// Indented code: lines indented by four columns or more.
namespace velto::IndentedCodeBlockSyntax {

inline constexpr int64_t minimumIndentColumns = 4;
inline constexpr uint64_t leafStateWord = 0;

// Not blank and indented by four columns or more.
constexpr bool matches(const LineFacts& facts) {
    return !facts.isBlank() && facts.indentColumns >= minimumIndentColumns;
}

// The code on the line: after four columns of indentation (and a tab met
// right there), up to the line end with trailing spaces kept.
ByteRange contentRange(const LineFacts& facts, const ByteWindow& window);

} // namespace velto::IndentedCodeBlockSyntax
