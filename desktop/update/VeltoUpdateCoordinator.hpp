#pragma once

#include <optional>
#include <string_view>

#include "desktop/update/VeltoUpdatePresentation.hpp"

namespace velto {

class NotificationCenter;
class UserDefaults;

// The process-wide update coordinator as the document window sees it: the
// presentation of the update interface, the launch notice and the state
// notification. Until the update system is built it stays idle: the
// presentation is never visible and no launch notice is handed out.
// Main thread only.
class VeltoUpdateCoordinator {
public:
    static constexpr std::string_view stateDidChange = "VeltoUpdateStateDidChange";
    static constexpr std::string_view automaticChecksKey = "VeltoAutomaticUpdateChecksEnabled";

    // True when absent.
    static bool automaticChecksEnabled(const UserDefaults& defaults);
    static void setAutomaticChecksEnabled(bool enabled, UserDefaults& defaults);

    explicit VeltoUpdateCoordinator(NotificationCenter& center);
    static VeltoUpdateCoordinator& shared();

    NotificationCenter& center() const { return center_; }
    const VeltoUpdatePresentation& presentation() const { return presentation_; }
    // The notice of a just-installed update, once; none afterwards.
    std::optional<VeltoUpdateLaunchNotice> claimLaunchNotice();
    // The pill's action: opens the update popover (nothing yet).
    void presentUpdate() {}

    // Sets the presentation and posts `stateDidChange`.
    void setPresentationForTesting(VeltoUpdatePresentation presentation);
    void setLaunchNoticeForTesting(std::optional<VeltoUpdateLaunchNotice> notice) { launchNotice_ = std::move(notice); }

private:
    NotificationCenter& center_;
    VeltoUpdatePresentation presentation_;
    std::optional<VeltoUpdateLaunchNotice> launchNotice_;
};

} // namespace velto
