#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/text/VeltoMacTextMeasurer.hpp"
#include "desktop/images/VeltoRemoteImageAuthorization.hpp"
#include "editor/theme/StyleMetricsID.hpp"
#include "editor/theme/VeltoAppearance.hpp"
#include "editor/theme/VeltoThemeDefinition.hpp"
#include "editor/theme/VeltoThemeSnapshot.hpp"
#include "platform/notifications/NotificationCenter.hpp"

class QObject;

namespace velto {

class UserDefaults;

// The appearance state of a canvas and the operations that install a theme:
// re-applying the user's appearance preferences, turning the canvas into a
// read-only preview, and following the system's light and dark switch. The
// canvas embeds one and forwards to it; the host supplies the find-bar
// recolouring, re-parse and layout, redraw, and its effective appearance.
class VeltoMacCanvasAppearance {
public:
    static constexpr int64_t minimumZoom = 50;
    static constexpr int64_t maximumZoom = 300;
    // "VeltoAppearanceChanged".
    static std::string_view appearanceChanged();

    struct Host {
        std::function<void()> applyFindBarAppearance;
        std::function<void()> reparseAndLayout;
        std::function<void()> setNeedsDisplay;
        std::function<VeltoAppearance()> effectiveAppearance;
    };

    // Where preferences are read and the change is observed; the standard
    // store, the default centre and the main bundle's identifier in use.
    struct Environment {
        UserDefaults* defaults = nullptr;
        NotificationCenter* center = nullptr;
        std::optional<std::string> bundleIdentifier;
        bool standardPublishing = true; // publish through the one-argument form

        static Environment standard();
    };

    explicit VeltoMacCanvasAppearance(Host host, Environment environment = Environment::standard());

    const VeltoThemeSnapshot& themeSnapshot() const { return themeSnapshot_; }
    void setThemeSnapshot(VeltoThemeSnapshot snapshot) { themeSnapshot_ = std::move(snapshot); }
    VeltoThemeDefinition themeDefinition() const { return themeSnapshot_.definition; }

    // Built from the snapshot on first read (zoom 1.0) when none is stored.
    const StyleMetricsID& metrics();
    void setMetrics(std::optional<StyleMetricsID> metrics) { metrics_ = std::move(metrics); }
    // Built on first read for the metrics, without a document and with
    // remote images withheld, when none is stored. Outside previews, the
    // measurers made here load images later, on a work queue.
    const std::shared_ptr<VeltoMacTextMeasurer>& measurer();
    void setMeasurer(std::shared_ptr<VeltoMacTextMeasurer> measurer) { measurer_ = std::move(measurer); }

    std::optional<std::string> documentURL;
    VeltoRemoteImageAuthorization remoteImageAuthorization = VeltoRemoteImageAuthorization::withheld;
    bool initializedRemoteImageAuthorization = false;
    bool isPreview = false;
    uint64_t previewPrefixBytes = 0;
    std::function<void(const VeltoThemeDefinition&)> onThemeChange;
    bool usesCoreTextFontSmoothing = false;

    void applyAppearancePreferences();
    // `zoom` is a factor (1.0 for 100 %). The caller lays the preview out.
    void applyPreview(const VeltoThemeSnapshot& theme, double bodyPointSize, uint64_t inspectedPrefixBytes, double zoom);
    void applyPreview(VeltoThemeName theme, double bodyPointSize, uint64_t inspectedPrefixBytes, double zoom);
    // The system appearance changed: re-applies when following the system,
    // never for a preview.
    void effectiveAppearanceDidChange();

    // The canvas's configuration: copies the font-smoothing preference (off
    // for a preview) and observes "VeltoAppearanceChanged" on the main queue
    // (not for a preview; once).
    void configure();
    // The Settings window changed font smoothing: copy it again and redraw.
    void fontSmoothingPreferenceDidChange();

    // Menu actions on the standard store and the default centre; each
    // writes the store and posts "VeltoAppearanceChanged".
    static void selectTheme(QObject* sender);
    static void zoomIn(QObject* sender);
    static void zoomOut(QObject* sender);
    static void actualSize(QObject* sender);
    static void toggleFollowSystemAppearance(QObject* sender);
    // The same on a given store and centre.
    static void selectTheme(QObject* sender, UserDefaults& defaults, NotificationCenter& center);
    static void zoomIn(UserDefaults& defaults, NotificationCenter& center);
    static void zoomOut(UserDefaults& defaults, NotificationCenter& center);
    static void actualSize(UserDefaults& defaults, NotificationCenter& center);
    static void toggleFollowSystemAppearance(UserDefaults& defaults, NotificationCenter& center);

private:
    Host host_;
    Environment environment_;
    VeltoThemeSnapshot themeSnapshot_;
    std::optional<StyleMetricsID> metrics_;
    std::shared_ptr<VeltoMacTextMeasurer> measurer_;
    NotificationToken appearanceObserver_;

    StyleMetricsID metricsFor(const VeltoThemeSnapshot& snapshot, double bodyPointSize, double zoom) const;
};

} // namespace velto
