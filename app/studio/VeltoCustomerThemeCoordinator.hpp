#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/studio/VeltoCustomerThemeLibrary.hpp"
#include "app/studio/VeltoCustomerThemeStudioController.hpp"
#include "app/studio/VeltoStudioError.hpp"
#include "desktop/settings/VeltoCustomerThemeProviding.hpp"
#include "platform/files/FileSystemCalls.hpp"
#include "platform/notifications/NotificationCenter.hpp"

namespace velto {

class UserDefaults;
class VeltoMacSettingsController;

// Owns the customer theme library at run time and turns its changes into
// appearance changes: every operation of the Themes window goes through
// here, the shared appearance file is rewritten whenever the selection
// changes or its publication is requested, and the Settings window lists the
// stored themes through the provider role. Main thread only.
class VeltoCustomerThemeCoordinator final : public VeltoCustomerThemeProviding,
                                            public std::enable_shared_from_this<VeltoCustomerThemeCoordinator> {
public:
    using Publisher = std::function<std::expected<void, VeltoAppearanceError>(const UserDefaults&)>;

    struct Environment {
        std::string libraryFolder;
        UserDefaults* defaults = nullptr;          // the standard store when null
        NotificationCenter* center = nullptr;      // the default centre when null
        VeltoMacSettingsController* settings = nullptr; // refreshed after changes; none when null
        Publisher publish;                         // the appearance projection when empty
        std::shared_ptr<FileSystemCalls> calls;    // the real calls when null
    };

    // The application's coordinator: the default library folder, the
    // standard defaults, the default centre and the shared Settings window.
    static std::expected<std::shared_ptr<VeltoCustomerThemeCoordinator>, VeltoStudioError> make();
    // Opens the library and observes "VeltoAppearanceSelectionNeedsPublishing".
    static std::expected<std::shared_ptr<VeltoCustomerThemeCoordinator>, VeltoStudioError> make(
        Environment environment);

    // VeltoCustomerThemeProviding
    std::vector<VeltoCustomerThemeSummary> customerThemeSummaries() override;
    std::optional<VeltoThemeSnapshot> customerThemeSnapshot(const std::string& identifier) override;
    void showCustomerThemes(QObject* sender) override;

    const std::vector<VeltoThemeSnapshot>& snapshots() const { return library_->snapshots(); }
    const std::vector<VeltoCustomerThemeLibrary::LoadIssue>& loadIssues() const { return library_->loadIssues(); }
    const VeltoCustomerThemeStudioController* studio() const { return studio_.get(); }

    std::expected<VeltoThemeSnapshot, VeltoStudioError> createTheme(VeltoThemeName base);
    std::expected<VeltoThemeSnapshot, VeltoStudioError> duplicateTheme(const VeltoThemeSnapshot& source);
    std::expected<VeltoThemeSnapshot, VeltoStudioError> importTheme(const std::string& path);
    std::expected<VeltoThemeSnapshot, VeltoStudioError> saveTheme(std::string_view identifier, std::string_view name,
                                                                  VeltoThemeName baseTheme,
                                                                  const VeltoThemeDefinition& definition);
    std::expected<void, VeltoStudioError> useTheme(const VeltoThemeSnapshot& snapshot);
    std::expected<void, VeltoStudioError> exportTheme(std::string_view identifier, const std::string& path);
    std::expected<void, VeltoStudioError> deleteTheme(std::string_view identifier);
    bool isActiveTheme(std::string_view identifier) const;

    std::expected<void, VeltoAppearanceError> publishAppearanceProjection(const UserDefaults* defaults = nullptr);

private:
    VeltoCustomerThemeCoordinator(std::unique_ptr<VeltoCustomerThemeLibrary> library, Environment environment);

    std::expected<void, VeltoStudioError> useBuiltInTheme(VeltoThemeName name);
    std::expected<void, VeltoStudioError> useCustomerTheme(const VeltoThemeSnapshot& snapshot);
    // Runs `change` on the appearance keys, publishes, and puts the keys back
    // as they were when either fails; announces the change otherwise.
    std::expected<void, VeltoStudioError> changeAppearance(
        const std::function<std::expected<void, VeltoAppearanceError>()>& change);
    void refreshWindows();

    std::unique_ptr<VeltoCustomerThemeLibrary> library_;
    UserDefaults& defaults_;
    NotificationCenter& notificationCenter_;
    VeltoMacSettingsController* settings_;
    Publisher publish_;
    std::shared_ptr<FileSystemCalls> calls_;
    std::unique_ptr<VeltoCustomerThemeStudioController> studio_;
    NotificationToken projectionObserver_;
};

} // namespace velto
