#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "editor/commands/features/TableColumnAlignment.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

// Helpers shared by the table editing sources of this folder.
namespace velto::TableEditingSupport {

// The index of the last table block holding `caret` (or ending at it at the
// end of the text), or none.
std::optional<std::size_t> tableBlockIndex(uint64_t caret, uint64_t byteCount, std::span<const SyntaxSpan> spans);

// The alignment a trimmed delimiter cell declares; none without a colon.
std::optional<TableColumnAlignment> alignment(std::span<const uint8_t> delimiterCell);

} // namespace velto::TableEditingSupport
