#pragma once

#include <string>

namespace velto {

// What the update interface shows: whether the toolbar pill is shown, its
// title and the sentence used as its tool tip.
struct VeltoUpdatePresentation {
    bool isVisible = false;
    std::string title;
    std::string message;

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
