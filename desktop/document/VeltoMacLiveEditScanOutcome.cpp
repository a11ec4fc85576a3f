/*
 * Gives a live edit failure its printed case name: a merge attempt's own errors are named here,
 * with "unavailable" for a value outside the enumerators, while replay failures print themselves.
 */
#include "desktop/document/VeltoMacLiveEditScanOutcome.hpp"

namespace velto {

std::string printedForm(VeltoMacLiveEditError error) {
    switch (error) {
    case VeltoMacLiveEditError::unavailable: return "unavailable";
    case VeltoMacLiveEditError::limit: return "limit";
    case VeltoMacLiveEditError::changedAgain: return "changedAgain";
    }
    return "unavailable";
}

std::string printedForm(const VeltoMacLiveEditFailure& failure) {
    if (const auto* own = std::get_if<VeltoMacLiveEditError>(&failure)) return printedForm(*own);
    return std::get<EditorLiveReplayFailure>(failure).printedForm();
}

} // namespace velto
