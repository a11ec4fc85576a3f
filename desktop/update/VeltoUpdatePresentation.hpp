#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/updatecore/VeltoUpdateManifest.hpp"

namespace velto {

// The state the update interface shows.
enum class VeltoUpdatePresentationKind : uint8_t {
    idle,
    checking,
    downloading,
    verifying,
    ready,
    current,
    downloadAvailable,
    unavailable,
    failed,
    installed,
};

// The case name.
std::string_view rawValue(VeltoUpdatePresentationKind kind);
// Matches a case name exactly.
std::optional<VeltoUpdatePresentationKind> updatePresentationKind(std::string_view rawValue);

// One snapshot of the update state: what the pill, its popover and the
// toolbar show.
struct VeltoUpdatePresentation {
    VeltoUpdatePresentationKind kind = VeltoUpdatePresentationKind::idle;
    std::optional<VeltoUpdateManifest> manifest;
    std::string message;
    uint64_t downloadedBytes = 0;
    bool automatic = false;

    static VeltoUpdatePresentation idlePresentation() { return {}; }

    // Whether the toolbar shows the pill: never when idle, and not while an
    // automatic check is still checking.
    bool isVisible() const;
    std::string pillTitle() const;

    friend bool operator==(const VeltoUpdatePresentation&, const VeltoUpdatePresentation&) = default;
};

// The notice of an update installed before this launch.
struct VeltoUpdateLaunchNotice {
    std::string version;
    std::string firstNoteLine;
    std::string notes;

    friend bool operator==(const VeltoUpdateLaunchNotice&, const VeltoUpdateLaunchNotice&) = default;
};

} // namespace velto
