#pragma once

#include <string>
#include <variant>

#include "editor/editing/EditPathError.hpp"
#include "editor/liveedit/EditorLiveIntegrationError.hpp"
#include "markdown/storage/VeltoPieceTableError.hpp"

namespace velto {

// What a replay fails with: the engine's own refusal, or an error of the new
// piece table or edit path passed on unchanged.
struct EditorLiveReplayFailure {
    std::variant<EditorLiveIntegrationError, EditPathError, VeltoPieceTableError> reason;

    EditorLiveReplayFailure(EditorLiveIntegrationError error) : reason(error) {}     // NOLINT(google-explicit-constructor)
    EditorLiveReplayFailure(EditPathError error) : reason(error) {}                  // NOLINT(google-explicit-constructor)
    EditorLiveReplayFailure(const VeltoPieceTableError& error) : reason(error) {}    // NOLINT(google-explicit-constructor)
    EditorLiveReplayFailure(const EditPathFailure& failure) {                        // NOLINT(google-explicit-constructor)
        if (const auto* plan = failure.planError()) {
            reason = *plan;
        } else {
            reason = *failure.sourceError();
        }
    }

    const EditorLiveIntegrationError* integrationError() const { return std::get_if<EditorLiveIntegrationError>(&reason); }
    bool isOverlap() const {
        const auto* error = integrationError();
        return error != nullptr && *error == EditorLiveIntegrationError::overlap;
    }

    // The case name in the style of the edit path's errors.
    std::string printedForm() const {
        return std::visit([](const auto& error) { return velto::printedForm(error); }, reason);
    }

    friend bool operator==(const EditorLiveReplayFailure&, const EditorLiveReplayFailure&) = default;
};

} // namespace velto
