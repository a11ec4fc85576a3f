#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "desktop/rich/MermaidRenderLimits.hpp"
#include "editor/theme/VeltoAppearance.hpp"
#include "editor/theme/VeltoThemeCacheIdentity.hpp"
#include "markdown/base/Hash.hpp"
#include "markdown/syntax/MarkdownLimits.hpp"

namespace velto {

// Everything that can change a rendered diagram; the renderer fills the
// digest, the whole-number text scale, the width and the version.
struct MermaidImageCacheKey {
    std::string source;
    uint64_t sourceDigest = 0;
    VeltoThemeCacheIdentity themeIdentity;
    VeltoAppearance appearance = VeltoAppearance::light;
    int64_t textScale = 0;
    bool contrast = false;
    int64_t width = 0;
    MarkdownLimits markdownLimits;
    MermaidRenderLimits renderLimits = MermaidRenderLimits::screen();
    int64_t rendererVersion = 0;

    // Every field in order; the theme identity as its identifier then its
    // revision, the appearance as its raw text.
    std::size_t hashValue() const {
        return hashValues(source, sourceDigest, themeIdentity.identifier, themeIdentity.revision,
                          rawValue(appearance), textScale, contrast, width, markdownLimits, renderLimits,
                          rendererVersion);
    }

    friend bool operator==(const MermaidImageCacheKey&, const MermaidImageCacheKey&) = default;
};

} // namespace velto

template <>
struct std::hash<velto::MermaidImageCacheKey> {
    std::size_t operator()(const velto::MermaidImageCacheKey& key) const noexcept { return key.hashValue(); }
};
