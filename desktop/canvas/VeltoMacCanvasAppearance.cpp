/*
 * Holds the theme, metrics and measurer a canvas draws with, and replaces them together when
 * preferences change or a preview is set up. The static menu actions touch no canvas: they write
 * the preference store and post a notification. The observer registered by configure() answers it
 * with applyAppearancePreferences(), which reads the store again, rebuilds the three and calls the
 * host. Until then the built-in default theme serves, with metrics and measurer made on first
 * read.
 */
#include "desktop/canvas/VeltoMacCanvasAppearance.hpp"

#include <QAction>
#include <QVariant>

#include "desktop/appearance/VeltoMacAppearancePreferences.hpp"
#include "desktop/canvas/VeltoMacCanvasPreference.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/notifications/NotificationNames.hpp"

namespace velto {

std::string_view VeltoMacCanvasAppearance::appearanceChanged() { return NotificationNames::appearanceChanged; }

VeltoMacCanvasAppearance::Environment VeltoMacCanvasAppearance::Environment::standard() {
    // The bundle identifier can stay empty, because standard publishing does not read it.
    return {&UserDefaults::standard(), &NotificationCenter::defaultCenter(), std::nullopt, true};
}

VeltoMacCanvasAppearance::VeltoMacCanvasAppearance(Host host, Environment environment)
    : host_(std::move(host)),
      environment_(std::move(environment)),
      themeSnapshot_(VeltoThemeSnapshot::builtIn(defaultVeltoThemeName)) {}

const StyleMetricsID& VeltoMacCanvasAppearance::metrics() {
    // Fills a gap only; metrics stored by a preview, the preferences or setMetrics() are kept.
    if (!metrics_) {
        const auto& definition = themeSnapshot_.definition;
        metrics_.emplace(themeSnapshot_.baseTheme, definition.appearance, definition.typography.canvasBodySize, 1.0, 1);
    }
    return *metrics_;
}

const std::shared_ptr<VeltoMacTextMeasurer>& VeltoMacCanvasAppearance::measurer() {
    // A stored measurer is returned even if the metrics were replaced since, so whoever calls
    // setMetrics() has to set a matching measurer too.
    if (!measurer_) {
        measurer_ = std::make_shared<VeltoMacTextMeasurer>(themeSnapshot_.definition, metrics(), std::nullopt,
                                                           VeltoRemoteImageAuthorization::withheld);
        measurer_->setLoadsImagesLater(!isPreview);
    }
    return measurer_;
}

StyleMetricsID VeltoMacCanvasAppearance::metricsFor(const VeltoThemeSnapshot& snapshot, double bodyPointSize,
                                                    double zoom) const {
    const auto& definition = snapshot.definition;
    // Size and zoom go in separately: 15 points at 150 % are passed as 15 and 1.5, not as 22.5.
    return StyleMetricsID(snapshot.baseTheme, definition.appearance, bodyPointSize, zoom, 1,
                          definition.typography.canvasMonoSize, snapshot.identifier, snapshot.revision);
}

void VeltoMacCanvasAppearance::applyAppearancePreferences() {
    UserDefaults& defaults = *environment_.defaults;
    if (environment_.standardPublishing) {
        VeltoMacAppearancePreferences::publishApplicationSelectionIfNeeded(defaults);
    } else {
        VeltoMacAppearancePreferences::publishApplicationSelectionIfNeeded(defaults, *environment_.center,
                                                                           environment_.bundleIdentifier);
    }
    // A host that cannot tell its appearance gets the dark one.
    const VeltoAppearance appearance = host_.effectiveAppearance ? host_.effectiveAppearance() : VeltoAppearance::dark;
    // The order matters from here on: the metrics are made from this snapshot and the measurer
    // from both.
    themeSnapshot_ = VeltoMacAppearancePreferences::resolvedThemeSnapshot(
        VeltoMacAppearancePreferences::selection(defaults), appearance);
    const auto& definition = themeSnapshot_.definition;
    // The store holds a percentage and the metrics take a factor: 125 becomes 1.25.
    metrics_ = metricsFor(themeSnapshot_, definition.typography.canvasBodySize,
                          static_cast<double>(VeltoMacCanvasPreference::zoomPercent(defaults)) / 100.0);
    measurer_ = std::make_shared<VeltoMacTextMeasurer>(definition, *metrics_, documentURL, remoteImageAuthorization);
    measurer_->setLoadsImagesLater(!isPreview);
    // The callbacks run once theme, metrics and measurer are all in place, so each sees the new
    // state. Layout comes last, and a callback that is not set is skipped.
    if (onThemeChange) onThemeChange(definition);
    if (host_.applyFindBarAppearance) host_.applyFindBarAppearance();
    if (host_.reparseAndLayout) host_.reparseAndLayout();
}

void VeltoMacCanvasAppearance::applyPreview(const VeltoThemeSnapshot& theme, double bodyPointSize,
                                            uint64_t inspectedPrefixBytes, double zoom) {
    previewPrefixBytes = inspectedPrefixBytes;
    themeSnapshot_ = theme;
    metrics_ = metricsFor(themeSnapshot_, bodyPointSize, zoom);
    // Remote images are withheld whatever was authorized before, and the field below is brought in
    // line with that.
    measurer_ = std::make_shared<VeltoMacTextMeasurer>(themeSnapshot_.definition, *metrics_, documentURL,
                                                       VeltoRemoteImageAuthorization::withheld);
    remoteImageAuthorization = VeltoRemoteImageAuthorization::withheld;
    initializedRemoteImageAuthorization = true;
    // From now on system appearance changes are ignored, and configure() registers no observer and
    // keeps font smoothing off. No host callback has run, so nothing is laid out yet.
    isPreview = true;
}

void VeltoMacCanvasAppearance::applyPreview(VeltoThemeName theme, double bodyPointSize, uint64_t inspectedPrefixBytes,
                                            double zoom) {
    applyPreview(VeltoThemeSnapshot::builtIn(theme), bodyPointSize, inspectedPrefixBytes, zoom);
}

void VeltoMacCanvasAppearance::effectiveAppearanceDidChange() {
    if (isPreview) return;
    if (VeltoMacCanvasPreference::followsSystemAppearance(*environment_.defaults)) applyAppearancePreferences();
}

void VeltoMacCanvasAppearance::configure() {
    usesCoreTextFontSmoothing =
        !isPreview && VeltoMacCanvasPreference::usesCoreTextFontSmoothing(*environment_.defaults);
    // A second call stops here after refreshing the font smoothing; registering again would apply
    // each change twice.
    if (isPreview || appearanceObserver_) return;
    // The token is the object's own: once it is gone, nothing more is delivered.
    appearanceObserver_ = environment_.center->addObserver(appearanceChanged(), nullptr,
                                                           NotificationCenter::Delivery::mainQueue,
                                                           [this](const Notification&) { applyAppearancePreferences(); });
}

void VeltoMacCanvasAppearance::fontSmoothingPreferenceDidChange() {
    usesCoreTextFontSmoothing =
        !isPreview && VeltoMacCanvasPreference::usesCoreTextFontSmoothing(*environment_.defaults);
    // Smoothing asks only for a redraw; theme, metrics and layout stay as they are.
    if (host_.setNeedsDisplay) host_.setNeedsDisplay();
}

void VeltoMacCanvasAppearance::selectTheme(QObject* sender, UserDefaults& defaults, NotificationCenter& center) {
    const auto* action = qobject_cast<const QAction*>(sender);
    if (action == nullptr) return;
    const QVariant data = action->data();
    // The action has to carry the theme's raw name as a string. With other data or an unknown
    // name, nothing is written or posted.
    if (data.typeId() != QMetaType::QString) return;
    const auto name = veltoThemeNameFromRawValue(data.toString().toStdString());
    if (!name) return;
    VeltoMacCanvasPreference::setThemeName(*name, defaults);
    // With following off, effectiveAppearanceDidChange() no longer re-applies the preferences when
    // the system switches between light and dark.
    VeltoMacCanvasPreference::setFollowsSystemAppearance(false, defaults);
    // Posted after both writes, since observers read the store again and would otherwise find the
    // old values.
    center.post(appearanceChanged());
}

void VeltoMacCanvasAppearance::zoomIn(UserDefaults& defaults, NotificationCenter& center) {
    // Steps by ten percentage points, not by a ratio: 100 goes to 110, and zoomOut() takes 110
    // back to 100.
    VeltoMacCanvasPreference::setZoomPercent(VeltoMacCanvasPreference::zoomPercent(defaults) + 10, defaults);
    center.post(appearanceChanged());
}

void VeltoMacCanvasAppearance::zoomOut(UserDefaults& defaults, NotificationCenter& center) {
    VeltoMacCanvasPreference::setZoomPercent(VeltoMacCanvasPreference::zoomPercent(defaults) - 10, defaults);
    center.post(appearanceChanged());
}

void VeltoMacCanvasAppearance::actualSize(UserDefaults& defaults, NotificationCenter& center) {
    VeltoMacCanvasPreference::setZoomPercent(100, defaults);
    center.post(appearanceChanged());
}

void VeltoMacCanvasAppearance::toggleFollowSystemAppearance(UserDefaults& defaults, NotificationCenter& center) {
    const bool follows = VeltoMacCanvasPreference::followsSystemAppearance(defaults);
    // Turning following on drops the custom theme; turning it off removes nothing.
    if (!follows) defaults.remove(VeltoMacAppearancePreferences::customThemeKey);
    // Writes the opposite of the value read above, so two calls restore the flag but not a removed
    // custom theme.
    defaults.set(VeltoMacCanvasPreference::followsSystemKey, !follows);
    center.post(appearanceChanged());
}

void VeltoMacCanvasAppearance::selectTheme(QObject* sender) {
    selectTheme(sender, UserDefaults::standard(), NotificationCenter::defaultCenter());
}
// Unlike selectTheme(), the zoom and follow actions take nothing from the sender, so it may be
// null.
void VeltoMacCanvasAppearance::zoomIn(QObject*) { zoomIn(UserDefaults::standard(), NotificationCenter::defaultCenter()); }
void VeltoMacCanvasAppearance::zoomOut(QObject*) {
    zoomOut(UserDefaults::standard(), NotificationCenter::defaultCenter());
}
void VeltoMacCanvasAppearance::actualSize(QObject*) {
    actualSize(UserDefaults::standard(), NotificationCenter::defaultCenter());
}
void VeltoMacCanvasAppearance::toggleFollowSystemAppearance(QObject*) {
    toggleFollowSystemAppearance(UserDefaults::standard(), NotificationCenter::defaultCenter());
}

} // namespace velto
