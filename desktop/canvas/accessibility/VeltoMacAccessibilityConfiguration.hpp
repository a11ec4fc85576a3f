#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace velto {

// What an accessibility element of the canvas says about itself, computed
// once from its record when the element tree is built.
struct VeltoMacAccessibilityConfiguration {
    enum class Role : uint8_t {
        heading, list, checkBox, group, row, cell, staticText, link, image, table, splitter, column,
    };
    // A row or column position of a table cell and how many it spans.
    struct IndexRange {
        int64_t location = 0;
        int64_t length = 0;
        friend bool operator==(const IndexRange&, const IndexRange&) = default;
    };
    // No value, a text, or a Boolean (a task's checked state).
    using Value = std::variant<std::monostate, std::string, bool>;

    Role role = Role::group;
    std::optional<std::string> subrole;
    std::optional<std::string> roleDescription;
    std::optional<std::string> label;
    Value value;
    std::optional<std::string> help;
    bool enabled = true;
    std::optional<IndexRange> rowIndexRange;
    std::optional<IndexRange> columnIndexRange;

    // The label, else the value when it is a text.
    std::optional<std::string> labelOrTextValue() const {
        if (label) return label;
        if (const auto* text = std::get_if<std::string>(&value)) return *text;
        return std::nullopt;
    }

    friend bool operator==(const VeltoMacAccessibilityConfiguration&,
                           const VeltoMacAccessibilityConfiguration&) = default;
};

} // namespace velto
