/*
 * Turns theme, sizes and zoom into integers, so that keys can be compared and hashed exactly. Body
 * sizes 12.5 and 12.6 become 50 and 50.4 quarters, and both are stored as 50.
 */
#include "editor/theme/StyleMetricsID.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "editor/theme/VeltoThemeCatalog.hpp"
#include "editor/theme/VeltoThemeSnapshot.hpp"

namespace velto {

namespace {

// Rounded half away from zero, saturating outside the signed 64-bit range.
int64_t roundedSaturating(double value) {
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    double rounded = std::round(value);
    // The bound is 2^63, as the largest int64_t has no exact double. The lower limit, -2^63, is
    // exact and may be cast, hence the strict comparison there.
    if (rounded >= 9223372036854775808.0) {
        return std::numeric_limits<int64_t>::max();
    }
    if (rounded < -9223372036854775808.0) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(rounded);
}

} // namespace

StyleMetricsID::StyleMetricsID(VeltoThemeName themeName, VeltoAppearance appearance, double bodyPointSize,
                               double zoom, int64_t shapingBackend, std::optional<double> monoPointSize,
                               std::optional<std::string> themeIdentifier, uint64_t themeRevision)
    : themeName_(themeName),
      themeIdentity_{themeIdentifier ? std::move(*themeIdentifier) : VeltoThemeSnapshot::builtInIdentifier(themeName),
                     themeRevision},
      appearance_(appearance), bodyPointSizeQuarters_(roundedSaturating(bodyPointSize * 4)),
      monoPointSizeQuarters_(roundedSaturating(
          monoPointSize.value_or(VeltoThemeCatalog::sharedDefinition(themeName).typography.canvasMonoSize) * 4)),
      zoomPercent_(roundedSaturating(zoom * 100)), shapingBackend_(shapingBackend) {}

} // namespace velto

