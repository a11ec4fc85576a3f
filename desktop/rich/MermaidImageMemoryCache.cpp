#include "desktop/rich/MermaidImageMemoryCache.hpp"

namespace velto {

MermaidImageMemoryCache& MermaidImageMemoryCache::shared() {
    // Never destroyed: a render still running while the process ends may
    // reach it after the statics made before it are gone.
    static auto* cache = new MermaidImageMemoryCache;
    return *cache;
}

} // namespace velto
