#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "desktop/rich/MathRenderLimits.hpp"
#include "editor/theme/VeltoAppearance.hpp"
#include "editor/theme/VeltoThemeCacheIdentity.hpp"
#include "markdown/base/Hash.hpp"
#include "markdown/syntax/MarkdownLimits.hpp"

namespace velto {

// Everything that can change a typeset formula. The text scale and font size
// are keyed by their bit patterns: two sizes share output only when their
// bits are identical.
struct MathTypesetCacheKey {
    std::string source;
    VeltoThemeCacheIdentity themeIdentity;
    VeltoAppearance appearance = VeltoAppearance::light;
    uint64_t textScaleBits = 0;
    bool contrast = false;
    uint64_t fontSizeBits = 0; // after the typesetter's clamping
    bool display = false;
    MarkdownLimits markdownLimits;
    MathRenderLimits renderLimits = MathRenderLimits::screen();
    int64_t rendererVersion = 0;

    // Every field in order; the theme identity as its identifier then its
    // revision, the appearance as its raw text.
    std::size_t hashValue() const {
        return hashValues(source, themeIdentity.identifier, themeIdentity.revision, rawValue(appearance),
                          textScaleBits, contrast, fontSizeBits, display, markdownLimits, renderLimits,
                          rendererVersion);
    }

    friend bool operator==(const MathTypesetCacheKey&, const MathTypesetCacheKey&) = default;
};

} // namespace velto

template <>
struct std::hash<velto::MathTypesetCacheKey> {
    std::size_t operator()(const velto::MathTypesetCacheKey& key) const noexcept { return key.hashValue(); }
};
