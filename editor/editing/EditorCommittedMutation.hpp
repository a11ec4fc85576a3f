#pragma once

#include <variant>
#include <vector>

#include "editor/editing/EditPlan.hpp"
#include "editor/editing/EditorSelection.hpp"
#include "markdown/source/ByteEdit.hpp"

namespace velto {

// The report of one committed change, handed to the edit path's owner.
//   apply        forward edits were applied: a plan, or a redone step;
//   applyParked  an undo re-applied these parked edits and set this selection.
class EditorCommittedMutation {
public:
    struct Apply {
        EditPlan plan;
        friend bool operator==(const Apply&, const Apply&) = default;
    };
    struct ApplyParked {
        std::vector<ParkedEdit> edits;
        EditorSelection selection;
        friend bool operator==(const ApplyParked&, const ApplyParked&) = default;
    };

    static EditorCommittedMutation apply(EditPlan plan) { return EditorCommittedMutation(Apply{std::move(plan)}); }
    static EditorCommittedMutation applyParked(std::vector<ParkedEdit> edits, EditorSelection selection) {
        return EditorCommittedMutation(ApplyParked{std::move(edits), selection});
    }

    const Apply* applied() const { return std::get_if<Apply>(&value_); }
    const ApplyParked* appliedParked() const { return std::get_if<ApplyParked>(&value_); }
    const std::variant<Apply, ApplyParked>& value() const { return value_; }

    friend bool operator==(const EditorCommittedMutation&, const EditorCommittedMutation&) = default;

private:
    explicit EditorCommittedMutation(std::variant<Apply, ApplyParked> value) : value_(std::move(value)) {}

    std::variant<Apply, ApplyParked> value_;
};

} // namespace velto
