#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velto {

// A column alignment a table's delimiter row declares. The raw value is the case name.
enum class TableColumnAlignment : uint8_t {
    left,
    center,
    right,
};

inline constexpr std::array<TableColumnAlignment, 3> allTableColumnAlignments{
    TableColumnAlignment::left,
    TableColumnAlignment::center,
    TableColumnAlignment::right,
};

constexpr std::string_view rawValue(TableColumnAlignment alignment) {
    switch (alignment) {
    case TableColumnAlignment::left: return "left";
    case TableColumnAlignment::center: return "center";
    case TableColumnAlignment::right: return "right";
    }
    return "left";
}

// The delimiter-cell text that declares the alignment.
constexpr std::string_view delimiter(TableColumnAlignment alignment) {
    switch (alignment) {
    case TableColumnAlignment::left: return ":---";
    case TableColumnAlignment::center: return ":---:";
    case TableColumnAlignment::right: return "---:";
    }
    return ":---";
}

// The alignment whose raw value is exactly `raw`, or none.
constexpr std::optional<TableColumnAlignment> tableColumnAlignmentFromRawValue(std::string_view raw) {
    for (TableColumnAlignment alignment : allTableColumnAlignments) {
        if (rawValue(alignment) == raw) return alignment;
    }
    return std::nullopt;
}

} // namespace velto
