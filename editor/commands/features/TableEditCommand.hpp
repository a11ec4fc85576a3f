/*
 * Describes the table commands as one enum and derives the rest from it with constexpr switches: a
 * string key, a menu title, a group and, for the alignment commands, the alignment to set. The
 * string key works both ways, since tableEditCommandFromRawValue walks allTableEditCommands and
 * compares each entry's rawValue with the input. A new command therefore needs an enumerator, an
 * array entry and a case in rawValue, title and group. The hashes at the end are built on the same
 * keys.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "editor/commands/features/TableColumnAlignment.hpp"

namespace velto {

// The commands of the table command strip and menu. The raw value is the
// case name; menus carry it.
enum class TableEditCommand : uint8_t {
    addRowAbove,
    addRowBelow,
    deleteRow,
    moveRowUp,
    moveRowDown,
    addColumnBefore,
    addColumnAfter,
    deleteColumn,
    moveColumnLeft,
    moveColumnRight,
    alignLeft,
    alignCenter,
    alignRight,
    copyTabular,
    pasteTabular,
};

// The section of a table command list a command is shown in.
enum class TableEditCommandGroup : uint8_t {
    row,
    column,
    alignment,
    clipboard,
};

// Every command in declaration order.
inline constexpr std::array<TableEditCommand, 15> allTableEditCommands{
    TableEditCommand::addRowAbove,     TableEditCommand::addRowBelow,    TableEditCommand::deleteRow,
    TableEditCommand::moveRowUp,       TableEditCommand::moveRowDown,    TableEditCommand::addColumnBefore,
    TableEditCommand::addColumnAfter,  TableEditCommand::deleteColumn,   TableEditCommand::moveColumnLeft,
    TableEditCommand::moveColumnRight, TableEditCommand::alignLeft,      TableEditCommand::alignCenter,
    TableEditCommand::alignRight,      TableEditCommand::copyTabular,    TableEditCommand::pasteTabular,
};

// The keys must stay distinct, because the reverse lookup returns the first command whose key
// matches. The switch has no default, so a compiler that checks enum switches can point out a
// command without a key.
constexpr std::string_view rawValue(TableEditCommand command) {
    switch (command) {
    case TableEditCommand::addRowAbove: return "addRowAbove";
    case TableEditCommand::addRowBelow: return "addRowBelow";
    case TableEditCommand::deleteRow: return "deleteRow";
    case TableEditCommand::moveRowUp: return "moveRowUp";
    case TableEditCommand::moveRowDown: return "moveRowDown";
    case TableEditCommand::addColumnBefore: return "addColumnBefore";
    case TableEditCommand::addColumnAfter: return "addColumnAfter";
    case TableEditCommand::deleteColumn: return "deleteColumn";
    case TableEditCommand::moveColumnLeft: return "moveColumnLeft";
    case TableEditCommand::moveColumnRight: return "moveColumnRight";
    case TableEditCommand::alignLeft: return "alignLeft";
    case TableEditCommand::alignCenter: return "alignCenter";
    case TableEditCommand::alignRight: return "alignRight";
    case TableEditCommand::copyTabular: return "copyTabular";
    case TableEditCommand::pasteTabular: return "pasteTabular";
    }
    // Reached only by a value that is not an enumerator, such as a cast integer.
    return "addRowAbove";
}

// Display text only: the reverse lookup compares raw values, so a title can be reworded without
// changing which command a menu entry resolves to.
constexpr std::string_view title(TableEditCommand command) {
    switch (command) {
    case TableEditCommand::addRowAbove: return "Add Row Above";
    case TableEditCommand::addRowBelow: return "Add Row Below";
    case TableEditCommand::deleteRow: return "Delete Row";
    case TableEditCommand::moveRowUp: return "Move Row Up";
    case TableEditCommand::moveRowDown: return "Move Row Down";
    case TableEditCommand::addColumnBefore: return "Add Column Before";
    case TableEditCommand::addColumnAfter: return "Add Column After";
    case TableEditCommand::deleteColumn: return "Delete Column";
    case TableEditCommand::moveColumnLeft: return "Move Column Left";
    case TableEditCommand::moveColumnRight: return "Move Column Right";
    case TableEditCommand::alignLeft: return "Align Left";
    case TableEditCommand::alignCenter: return "Align Center";
    case TableEditCommand::alignRight: return "Align Right";
    case TableEditCommand::copyTabular: return "Copy Table as Tabular Text";
    case TableEditCommand::pasteTabular: return "Paste Tabular Text";
    }
    return "";
}

// TableEditing::isAvailable relies on this grouping: commands in the row and column groups need a
// structurally editable table. Moving a command to another group changes that check as well as the
// section it is shown in.
constexpr TableEditCommandGroup group(TableEditCommand command) {
    switch (command) {
    case TableEditCommand::addRowAbove:
    case TableEditCommand::addRowBelow:
    case TableEditCommand::deleteRow:
    case TableEditCommand::moveRowUp:
    case TableEditCommand::moveRowDown: return TableEditCommandGroup::row;
    case TableEditCommand::addColumnBefore:
    case TableEditCommand::addColumnAfter:
    case TableEditCommand::deleteColumn:
    case TableEditCommand::moveColumnLeft:
    case TableEditCommand::moveColumnRight: return TableEditCommandGroup::column;
    case TableEditCommand::alignLeft:
    case TableEditCommand::alignCenter:
    case TableEditCommand::alignRight: return TableEditCommandGroup::alignment;
    // The two clipboard commands share a section but not their conditions: isAvailable names
    // pasteTabular separately as a structural command, while copyTabular is held to a size limit
    // instead.
    case TableEditCommand::copyTabular:
    case TableEditCommand::pasteTabular: return TableEditCommandGroup::clipboard;
    }
    return TableEditCommandGroup::row;
}

// The alignment an alignment command sets; none for the other commands.
constexpr std::optional<TableColumnAlignment> alignment(TableEditCommand command) {
    switch (command) {
    case TableEditCommand::alignLeft: return TableColumnAlignment::left;
    case TableEditCommand::alignCenter: return TableColumnAlignment::center;
    case TableEditCommand::alignRight: return TableColumnAlignment::right;
    // Unlike the other switches this one has a default, so a new alignment command yields none
    // here until it gets its own case, with no compiler warning about it.
    default: return std::nullopt;
    }
}

// The command whose raw value is exactly `raw` (letter case counts), or none.
constexpr std::optional<TableEditCommand> tableEditCommandFromRawValue(std::string_view raw) {
    // A linear scan in declaration order: "alignLeft" matches at the eleventh entry, while
    // "AlignLeft" passes all fifteen and gives none. A command left out of the array has a key but
    // can't be found by it.
    for (TableEditCommand command : allTableEditCommands) {
        if (rawValue(command) == raw) return command;
    }
    return std::nullopt;
}

} // namespace velto

// Equal commands have equal keys, so equal commands hash alike. The specialization must be visible
// before any code uses the hash of this enum, which is why it sits beside the enum.
template <>
struct std::hash<velto::TableEditCommand> {
    std::size_t operator()(velto::TableEditCommand command) const noexcept {
        return std::hash<std::string_view>{}(velto::rawValue(command));
    }
};

// Code that hashes alignments needs this header for the string-based hash;
// TableColumnAlignment.hpp alone doesn't declare it.
template <>
struct std::hash<velto::TableColumnAlignment> {
    std::size_t operator()(velto::TableColumnAlignment alignment) const noexcept {
        return std::hash<std::string_view>{}(velto::rawValue(alignment));
    }
};
