#pragma once

#include <cstdint>
#include <optional>

#include "markdown/base/ByteRange.hpp"
#include "markdown/syntax/CalloutKind.hpp"

namespace velto {

// One accessibility record of a laid-out band: what it is, the source it
// stands for, its parent among the records of the same result and its frame
// in 16.16 layout units (table parts measured from their frame's left edge).
struct EditorAccessibilityElement {
    class Role {
    public:
        enum class Case : uint8_t {
            heading, list, task, callout, tableRow, tableCell, text, code, link, listItem, quote, image, math,
            table, rule,
        };

        constexpr Role(Case kind = Case::text) : case_(kind) {} // NOLINT: payload-free cases convert
        static constexpr Role heading(int64_t level) { return Role(Case::heading, level, 0, false); }
        static constexpr Role list(bool ordered) { return Role(Case::list, 0, 0, ordered); }
        static constexpr Role task(bool checked) { return Role(Case::task, 0, 0, checked); }
        static constexpr Role callout(CalloutKind kind) {
            Role role(Case::callout, 0, 0, false);
            role.callout_ = kind;
            return role;
        }
        static constexpr Role tableRow(int64_t index, bool header) { return Role(Case::tableRow, index, 0, header); }
        static constexpr Role tableCell(int64_t row, int64_t column, bool header) {
            return Role(Case::tableCell, row, column, header);
        }

        constexpr Case kind() const { return case_; }
        constexpr int64_t level() const { return first_; }     // heading
        constexpr bool ordered() const { return flag_; }       // list
        constexpr bool checked() const { return flag_; }       // task
        constexpr CalloutKind calloutKind() const { return callout_; }
        constexpr int64_t index() const { return first_; }     // tableRow
        constexpr int64_t row() const { return first_; }       // tableCell
        constexpr int64_t column() const { return second_; }   // tableCell
        constexpr bool header() const { return flag_; }        // tableRow, tableCell

        friend constexpr bool operator==(const Role&, const Role&) = default;

    private:
        constexpr Role(Case kind, int64_t first, int64_t second, bool flag)
            : case_(kind), first_(first), second_(second), flag_(flag) {}

        Case case_;
        int64_t first_ = 0;
        int64_t second_ = 0;
        bool flag_ = false;
        CalloutKind callout_ = CalloutKind::note;
    };

    Role role;
    ByteRange sourceRange;
    std::optional<int64_t> parentIndex;
    int32_t x = 0;
    int64_t y = 0;
    int32_t width = 0;
    int64_t height = 0;
    uint16_t indentDepth = 0;

    friend constexpr bool operator==(const EditorAccessibilityElement&, const EditorAccessibilityElement&) = default;
};

} // namespace velto
