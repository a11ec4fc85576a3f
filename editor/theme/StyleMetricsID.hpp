#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "editor/theme/VeltoAppearance.hpp"
#include "editor/theme/VeltoThemeCacheIdentity.hpp"
#include "editor/theme/VeltoThemeName.hpp"

namespace velto {

// The key of everything that decides how text measures. Sizes are kept in
// quarter points and the zoom in whole percent, so sizes that round alike
// give equal keys.
class StyleMetricsID {
public:
    // Without a theme identifier the identity is that of the built-in
    // snapshot ("builtin:" + raw value) at the given revision. Without a
    // monospaced size the built-in definition's canvasMonoSize is used, even
    // for a customer theme. Sizes and the zoom are rounded half away from
    // zero; non-finite or out-of-range products saturate (0 for NaN).
    StyleMetricsID(VeltoThemeName themeName, VeltoAppearance appearance, double bodyPointSize, double zoom,
                   int64_t shapingBackend, std::optional<double> monoPointSize = std::nullopt,
                   std::optional<std::string> themeIdentifier = std::nullopt, uint64_t themeRevision = 1);

    VeltoThemeName themeName() const { return themeName_; }
    const VeltoThemeCacheIdentity& themeIdentity() const { return themeIdentity_; }
    VeltoAppearance appearance() const { return appearance_; }
    int64_t bodyPointSizeQuarters() const { return bodyPointSizeQuarters_; }
    int64_t monoPointSizeQuarters() const { return monoPointSizeQuarters_; }
    int64_t zoomPercent() const { return zoomPercent_; }
    int64_t shapingBackend() const { return shapingBackend_; }

    friend bool operator==(const StyleMetricsID&, const StyleMetricsID&) = default;

private:
    VeltoThemeName themeName_;
    VeltoThemeCacheIdentity themeIdentity_;
    VeltoAppearance appearance_;
    int64_t bodyPointSizeQuarters_;
    int64_t monoPointSizeQuarters_;
    int64_t zoomPercent_;
    int64_t shapingBackend_;
};

} // namespace velto

template <>
struct std::hash<velto::StyleMetricsID> {
    std::size_t operator()(const velto::StyleMetricsID& id) const noexcept {
        return velto::hashValues(velto::rawValue(id.themeName()), id.themeIdentity().identifier,
                                 id.themeIdentity().revision, velto::rawValue(id.appearance()),
                                 id.bodyPointSizeQuarters(), id.monoPointSizeQuarters(), id.zoomPercent(),
                                 id.shapingBackend());
    }
};
