#pragma once

#include <optional>

#include "editor/commands/features/TableColumnAlignment.hpp"
#include "markdown/base/ByteRange.hpp"

namespace velto {

// Where the caret stands in a pipe table. Rows count the header as 0; the
// delimiter row is not a row.
struct TableEditContext {
    ByteRange tableRange;
    int rowIndex = 0;
    int columnIndex = 0;   // always below columnCount
    int rowCount = 0;      // rows shown, plus one when the table runs on past the parsed window
    int columnCount = 0;   // the header's cells
    std::optional<TableColumnAlignment> alignment; // declared for the caret's column
    bool isStructurallyEditable = false;           // row, column and paste commands need it

    bool isHeader() const { return rowIndex == 0; }
    int bodyRowCount() const { return rowCount > 1 ? rowCount - 1 : 0; }

    friend bool operator==(const TableEditContext&, const TableEditContext&) = default;
};

} // namespace velto
