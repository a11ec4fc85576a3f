/*
 * Maps presentation kinds to their string names and back, and decides whether the pill shows and
 * with what title. The title depends on the kind, with the manifest adding a size or version when
 * present.
 */
#include "desktop/update/VeltoUpdatePresentation.hpp"

#include <array>

namespace velto {
namespace {

using Kind = VeltoUpdatePresentationKind;

// Indexed by the enum's numeric value, so the order here must match the declaration and a new kind
// needs an entry at its own position.
constexpr std::array<std::string_view, 10> rawValues = {
    "idle", "checking", "downloading", "verifying", "ready",
    "current", "downloadAvailable", "unavailable", "failed", "installed",
};

} // namespace

std::string_view rawValue(VeltoUpdatePresentationKind kind) { return rawValues[static_cast<std::size_t>(kind)]; }

// The match is exact and case-sensitive; an unknown name gives nullopt.
std::optional<VeltoUpdatePresentationKind> updatePresentationKind(std::string_view rawValue) {
    for (std::size_t index = 0; index < rawValues.size(); ++index)
        if (rawValues[index] == rawValue) return static_cast<Kind>(index);
    return std::nullopt;
}

bool VeltoUpdatePresentation::isVisible() const {
    if (kind == Kind::idle) return false;
    // Automatic checks stay hidden; requested ones show.
    if (kind == Kind::checking) return !automatic;
    return true;
}

std::string VeltoUpdatePresentation::pillTitle() const {
    switch (kind) {
    case Kind::idle: return {};
    case Kind::checking: return "Checking\u2026";
    // Without a manifest this reads "↓ Update".
    case Kind::downloading: return "\u2193 " + (manifest ? manifest->formattedSize() : std::string("Update"));
    case Kind::verifying: return "Verifying\u2026";
    case Kind::ready: return "\u2713 Ready";
    case Kind::current: return "Up to date";
    case Kind::downloadAvailable: return "\u2191 Update";
    case Kind::unavailable: return "Updates unavailable";
    case Kind::failed: return "Update issue";
    case Kind::installed: return "Velto " + (manifest ? manifest->version : std::string("updated"));
    }
    return {};
}

} // namespace velto
