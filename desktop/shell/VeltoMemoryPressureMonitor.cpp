/*
 * Ties a memory pressure source to the emptying of in-memory caches. An event calls the release
 * without arguments, which passes the standard cache functions and the default notification center
 * to the overload that does the work.
 */
#include "desktop/shell/VeltoMemoryPressureMonitor.hpp"

#include "desktop/images/VeltoRemoteImagePipeline.hpp"
#include "desktop/rich/MathTypesetter.hpp"
#include "desktop/rich/mermaid/MermaidRenderer.hpp"
#include "desktop/text/VeltoMacRichBlocks.hpp"

namespace velto {

VeltoOptionalCaches VeltoOptionalCaches::standard() {
    return {
        .mermaidRenders = [] { MermaidRenderer::clearMemoryCache(); },
        .typesetMath = [] { MathTypesetter::clearMemoryCache(); },
        .images = [] { VeltoMacRichBlocks::standard()->imageCache().clearMemoryCache(); },
        .remoteImages = [] { VeltoRemoteImagePipeline::clearMemoryCache(); },
        .richBlockRenders = [] { VeltoMacRichBlocks::standard()->clearRenderCache(); },
    };
}

VeltoMemoryPressureMonitor& VeltoMemoryPressureMonitor::shared() {
    // Built on the first call, so listening starts then and not at program start.
    static VeltoMemoryPressureMonitor monitor(MainQueue::standard());
    return monitor;
}

VeltoMemoryPressureMonitor::VeltoMemoryPressureMonitor(MainQueue queue)
    : source_(std::move(queue), [] { releaseOptionalCaches(); }) {}

void VeltoMemoryPressureMonitor::releaseOptionalCaches() {
    releaseOptionalCaches(VeltoOptionalCaches::standard(), NotificationCenter::defaultCenter());
}

void VeltoMemoryPressureMonitor::releaseOptionalCaches(const VeltoOptionalCaches& caches, NotificationCenter& center) {
    // Pointers spare copying the functions. An empty one is skipped, since calling it would throw,
    // and the notification goes out only after the last cache has been handled.
    for (const auto* clear : {&caches.mermaidRenders, &caches.typesetMath, &caches.images, &caches.remoteImages,
                              &caches.richBlockRenders})
        if (*clear) (*clear)();
    center.post(didReleaseOptionalCachesNotification);
}

} // namespace velto
