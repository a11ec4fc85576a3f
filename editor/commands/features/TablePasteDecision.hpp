#pragma once

#include <cstdint>
#include <optional>

#include "editor/editing/EditPlan.hpp"

namespace velto {

// What pasting text into a table does: a plan; paste it the ordinary way
// (the text holds no tab); or refuse it.
class TablePasteDecision {
public:
    enum class Case : uint8_t { plan, notTabular, refused };

    static TablePasteDecision planned(EditPlan plan) { return TablePasteDecision(Case::plan, std::move(plan)); }
    static TablePasteDecision notTabular() { return TablePasteDecision(Case::notTabular, std::nullopt); }
    static TablePasteDecision refused() { return TablePasteDecision(Case::refused, std::nullopt); }

    Case kind() const { return case_; }
    // The plan of the `plan` case.
    const std::optional<EditPlan>& plan() const { return plan_; }

    friend bool operator==(const TablePasteDecision&, const TablePasteDecision&) = default;

private:
    TablePasteDecision(Case kind, std::optional<EditPlan> plan) : case_(kind), plan_(std::move(plan)) {}

    Case case_;
    std::optional<EditPlan> plan_;
};

} // namespace velto
