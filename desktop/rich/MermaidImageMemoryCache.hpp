#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "desktop/rich/MermaidImageCacheKey.hpp"
#include "desktop/rich/RenderedBlockMemoryCache.hpp"

namespace velto {

class VeltoImage;

// The process's cache of rendered diagrams, bounded by the Mermaid budget in
// force.
class MermaidImageMemoryCache
    : public RenderedBlockMemoryCache<MermaidImageCacheKey, std::shared_ptr<const VeltoImage>> {
public:
    static MermaidImageMemoryCache& shared();

    std::shared_ptr<const VeltoImage> image(const MermaidImageCacheKey& key) {
        return lookup(key).value_or(nullptr);
    }
};

} // namespace velto
