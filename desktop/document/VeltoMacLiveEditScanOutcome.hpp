#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "desktop/documents/VeltoRecoveryBaseIdentity.hpp"
#include "editor/liveedit/EditorLiveDiffResult.hpp"
#include "editor/liveedit/EditorLiveReplayFailure.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto {

// Why a merge attempt stops before its replay is adopted.
enum class VeltoMacLiveEditError : uint8_t { unavailable = 0, limit = 1, changedAgain = 2 };

// The case name ("unavailable"...).
std::string printedForm(VeltoMacLiveEditError error);

// A merge attempt's own refusal, or the replay engine's.
using VeltoMacLiveEditFailure = std::variant<VeltoMacLiveEditError, EditorLiveReplayFailure>;

// The case name of either.
std::string printedForm(const VeltoMacLiveEditFailure& failure);

// What a background scan of the changed file found.
struct VeltoMacLiveEditScanOutcome {
    // The private copy of the changed file, the identity it was taken for and
    // its diff against the baseline.
    struct Ready {
        std::shared_ptr<VeltoMappedDocument> snapshot;
        VeltoRecoveryBaseIdentity identity;
        EditorLiveDiffResult diff;
    };
    // No usable copy; the reason the user is shown.
    struct Failed {
        std::string reason;
    };
    // The file changed while it was copied.
    struct ChangedAgain {};

    std::variant<Ready, Failed, ChangedAgain> value;
};

} // namespace velto
