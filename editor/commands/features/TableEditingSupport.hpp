#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "editor/commands/features/TableColumnAlignment.hpp"
#include "editor/commands/features/TableParseBoundary.hpp"
#include "editor/editing/EditorSelection.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

// Helpers shared by the table editing sources of this folder.
namespace velto::TableEditingSupport {

// The caret (the selection's focus within the text) and the last table block
// holding it, or ending at it at the end of the text.
struct CaretTable {
    uint64_t caret = 0;
    ByteRange table;
    std::size_t index = 0; // of the table block in the spans
};

// None when the boundary is stale or the caret is in no table.
std::optional<CaretTable> caretTable(EditorSelection selection, const MarkdownSource& source,
                                     std::span<const SyntaxSpan> spans, const TableParseBoundary& boundary);

// The alignment a trimmed delimiter cell declares; none without a colon.
std::optional<TableColumnAlignment> alignment(std::span<const uint8_t> delimiterCell);

} // namespace velto::TableEditingSupport
