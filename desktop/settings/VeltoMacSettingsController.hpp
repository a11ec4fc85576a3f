#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/canvas/chrome/VeltoMacChromeVisibility.hpp"
#include "desktop/canvas/VeltoMacSettingsChange.hpp"
#include "desktop/settings/VeltoCustomerThemeProviding.hpp"
#include "desktop/canvas/textchecking/VeltoMacTextCheckingPreferences.hpp"
#include "editor/theme/VeltoAppearance.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QWidget;

namespace velto {

class NotificationCenter;
class UserDefaults;
class VeltoMacAppearancePreviewView;
class VeltoMacZenPreviewView;

// The Settings window and its actions. Every control shows one preference
// of the defaults and writes it back through the preference operations of
// the key's owner; the controls are read back whenever the window is shown,
// the theme provider changes, after a reset and after a refused theme.
// Theme, follow-system and zoom changes post "VeltoAppearanceChanged";
// font smoothing, selection bar, remote images, zen and text checking post
// "VeltoSettingsPreferencesChanged" with the change as the value.
// Main thread only.
class VeltoMacSettingsController : public QObject {
public:
    // What the controller calls outside the defaults and the centre.
    struct Services {
        // The bundle identifier the publishing request checks; the main bundle's when none.
        std::optional<std::string> bundleIdentifier;
        // The system's appearance when empty.
        std::function<VeltoAppearance()> effectiveAppearance;
        // QApplication::beep when empty.
        std::function<void()> beep;
        // Empties the in-memory image and rich-block caches.
        std::function<void()> clearImageCaches;
    };

    static constexpr int windowWidth = 560;
    static constexpr int windowHeight = 420;

    // "VeltoSettingsPreferencesChanged".
    static std::string_view preferencesChanged();

    VeltoMacSettingsController(UserDefaults& defaults, std::string defaultsDomainName, NotificationCenter& center,
                               Services services);
    ~VeltoMacSettingsController() override;

    // The controller of the process, on the standard defaults and the default centre.
    static VeltoMacSettingsController& shared();

    // Builds the window on first need; none before.
    QWidget* window();
    bool isWindowLoaded() const { return window_ != nullptr; }

    // The window's tabs, in their order.
    enum class Tab : uint8_t { general, appearance, editing, zen, publishing };

    // Shows the window, on `tab` when one is given (else on the tab last shown).
    void showSettings(std::optional<Tab> tab = std::nullopt);

    const std::shared_ptr<VeltoCustomerThemeProviding>& customerThemeProvider() const { return provider_; }
    void setCustomerThemeProvider(std::shared_ptr<VeltoCustomerThemeProviding> provider);
    void customerThemesDidChange();

    // Runs the reset without the confirmation.
    void performResetAllSettings();

private:
    UserDefaults& defaults_;
    std::string defaultsDomainName_;
    NotificationCenter& center_;
    Services services_;
    std::shared_ptr<VeltoCustomerThemeProviding> provider_;
    bool didCenterWindow_ = false;

    QPointer<QWidget> window_;
    QTabWidget* tabs_ = nullptr;
    QCheckBox* automaticUpdatesButton_ = nullptr;
    QCheckBox* remoteImagesButton_ = nullptr;
    QPushButton* resetAllSettingsButton_ = nullptr;
    QComboBox* appearancePopup_ = nullptr;
    QPushButton* themesButton_ = nullptr;
    QSlider* textSizeSlider_ = nullptr;
    QLabel* textSizeValue_ = nullptr;
    QCheckBox* fontSmoothingButton_ = nullptr;
    VeltoMacAppearancePreviewView* appearancePreview_ = nullptr;
    QCheckBox* selectionBarButton_ = nullptr;
    QCheckBox* liveEditsButton_ = nullptr;
    std::vector<std::pair<VeltoMacZenSurface, QCheckBox*>> zenButtons_;
    VeltoMacZenPreviewView* zenPreview_ = nullptr;
    std::vector<std::pair<QCheckBox*, VeltoMacTextCheckingPreferences::Choice>> textCheckingButtons_;
    QLineEdit* publishCommandField_ = nullptr;
    QLabel* publishStatusLabel_ = nullptr;

    void loadWindow();
    void wireControls();
    void installKeyViewChains();
    void refreshControls();

    std::optional<std::string> bundleIdentifier() const;
    void post(VeltoMacSettingsChange change);
    void postAppearanceChanged();
    void clearImageCaches();
    void showZenVisibility();
    void setPublishStatus(const std::string& text, bool error);

    void selectAppearance(int index);
    void changeTextSize(int value);
    void applyPublishCommand(const std::string& text);
    void requestResetAllSettings();
};

} // namespace velto
