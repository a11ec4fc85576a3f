#include "desktop/rich/MermaidImageMemoryCache.hpp"

namespace velto {

MermaidImageMemoryCache& MermaidImageMemoryCache::shared() {
    static MermaidImageMemoryCache cache;
    return cache;
}

} // namespace velto
