/*
 * Converts live-edit feedback kinds to and from their names through one shared table.
 */
#include "desktop/canvas/VeltoMacLiveEditTypes.hpp"

#include <array>

namespace velto {

namespace {
// The order must match the declaration order of Kind, because both lookups treat the array index
// as the enum value.
constexpr std::array<std::string_view, 4> kindNames{"changedRegion", "updatedOffscreen", "localConflict",
                                                    "pausedConflict"};
}

std::string_view VeltoMacLiveEditFeedbackSnapshot::rawValue(Kind kind) {
    return kindNames[static_cast<std::size_t>(kind)];
}

std::optional<VeltoMacLiveEditFeedbackSnapshot::Kind> VeltoMacLiveEditFeedbackSnapshot::kindFromRawValue(
    std::string_view raw) {
    for (std::size_t index = 0; index < kindNames.size(); ++index)
        if (kindNames[index] == raw) return static_cast<Kind>(index);
    return std::nullopt;
}

} // namespace velto
