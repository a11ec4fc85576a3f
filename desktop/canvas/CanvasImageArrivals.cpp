/*
 * Carries word of finished images and renders from the installed callbacks to the listed canvases
 * by way of the main queue. Images are posted one by one, while renders gather in a shared list
 * behind a single post. Callbacks and queued work hold only a weak reference to self_, so they do
 * nothing if the list is destroyed first.
 */
#include "desktop/canvas/CanvasImageArrivals.hpp"

#include <algorithm>

#include "desktop/canvas/VeltoMacCanvasView.hpp"
#include "desktop/images/VeltoMacImageCache.hpp"

namespace velto {

CanvasImageArrivals::CanvasImageArrivals(MainQueue mainQueue) : mainQueue_(std::move(mainQueue)) {}

CanvasImageArrivals& CanvasImageArrivals::shared() {
    static CanvasImageArrivals arrivals(MainQueue::standard());
    return arrivals;
}

void CanvasImageArrivals::add(VeltoMacCanvasView* canvas) {
    // A destroyed canvas leaves a null pointer in the list, and entries are removed nowhere else.
    std::erase_if(canvases_, [](const QPointer<VeltoMacCanvasView>& listed) { return listed.isNull(); });
    const bool listed = std::any_of(canvases_.begin(), canvases_.end(),
                                    [canvas](const QPointer<VeltoMacCanvasView>& entry) { return entry == canvas; });
    if (!listed) canvases_.emplace_back(canvas);
}

void CanvasImageArrivals::install(VeltoMacImageCache& cache) {
    cache.setOnRemoteArrival([list = std::weak_ptr(self_)](const std::string& destination) {
        if (auto self = list.lock()) (*self)->report(destination);
    });
}

void CanvasImageArrivals::install(const VeltoMacRichBlocks& blocks) {
    install(blocks.imageCache());
    blocks.setOnRenderArrival([list = std::weak_ptr(self_)](const VeltoMacRichBlocks::Kind& kind) {
        if (auto self = list.lock()) (*self)->reportRender(kind);
    });
}

void CanvasImageArrivals::reportRender(const VeltoMacRichBlocks::Kind& kind) {
    const bool first = arrivedRenders_.empty();
    arrivedRenders_.push_back(kind);
    // Only the report that finds the list empty posts a delivery: three renders in one turn make
    // one post and one call per canvas with all three kinds.
    if (!first) return;
    mainQueue_.async([list = std::weak_ptr(self_)] {
        if (auto self = list.lock()) (*self)->deliverRenders();
    });
}

void CanvasImageArrivals::deliverRenders() {
    // Emptied before any canvas runs, so a render reported during the walk posts a fresh delivery.
    const auto kinds = std::move(arrivedRenders_);
    arrivedRenders_.clear();
    // Walks a copy, as deliver does; its pointers still turn null if one canvas's layout destroys
    // another, hence the test in the loop.
    const auto canvases = canvases_;
    for (const auto& canvas : canvases)
        if (canvas) canvas->rendersDidArrive(kinds);
}

void CanvasImageArrivals::report(const std::string& destination) {
    mainQueue_.async([list = std::weak_ptr(self_), destination] {
        if (auto self = list.lock()) (*self)->deliver(destination);
    });
}

void CanvasImageArrivals::deliver(const std::string& destination) {
    // A canvas's layout may add canvases; walk a copy.
    const auto canvases = canvases_;
    for (const auto& canvas : canvases)
        if (canvas) canvas->imageDidArrive(destination);
}

std::size_t CanvasImageArrivals::liveCount() const {
    return static_cast<std::size_t>(
        std::count_if(canvases_.begin(), canvases_.end(), [](const auto& canvas) { return !canvas.isNull(); }));
}

} // namespace velto
