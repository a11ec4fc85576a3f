/*
 * Turns an integration error into its case name as text; a value outside the four enumerators,
 * which a cast can produce, falls through to "unknown".
 */
#include "editor/liveedit/EditorLiveIntegrationError.hpp"

namespace velto {

std::string printedForm(EditorLiveIntegrationError error) {
    switch (error) {
    case EditorLiveIntegrationError::overlap:
        return "overlap";
    case EditorLiveIntegrationError::arithmeticOverflow:
        return "arithmeticOverflow";
    case EditorLiveIntegrationError::unavailableHistory:
        return "unavailableHistory";
    case EditorLiveIntegrationError::invalidReplay:
        return "invalidReplay";
    }
    return "unknown";
}

} // namespace velto
