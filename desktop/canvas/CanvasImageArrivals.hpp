#pragma once

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "desktop/text/VeltoMacRichBlocks.hpp"
#include "platform/dispatch/MainQueue.hpp"

namespace velto {

class VeltoMacCanvasView;
class VeltoMacImageCache;

// The configured canvases that hear about remote images, images loaded
// later, and formulas and diagrams rendered later arriving. Installed
// as an image cache's arrival callback; a report, from any thread and even
// from inside the cache's own lookup during a layout pass, is posted to the
// main queue and delivered on a later turn to every live canvas in the
// order they were added, so no layout ever runs inside another.
class CanvasImageArrivals {
public:
    explicit CanvasImageArrivals(MainQueue mainQueue);

    // The process's list, on the standard main queue.
    static CanvasImageArrivals& shared();

    // Main thread. A canvas already listed is not added again.
    void add(VeltoMacCanvasView* canvas);
    // Makes this list the cache's arrival callback; the callback does
    // nothing once the list is gone.
    void install(VeltoMacImageCache& cache);
    // The same for the rich blocks' image cache and their formulas and
    // diagrams rendered later.
    void install(const VeltoMacRichBlocks& blocks);
    // Any thread.
    void report(const std::string& destination);
    // Main thread. Renders reported before the next turn reach the canvases
    // together, in one layout each.
    void reportRender(const VeltoMacRichBlocks::Kind& kind);

    std::size_t liveCount() const;

private:
    MainQueue mainQueue_;
    std::vector<QPointer<VeltoMacCanvasView>> canvases_;
    std::vector<VeltoMacRichBlocks::Kind> arrivedRenders_; // not yet delivered
    std::shared_ptr<CanvasImageArrivals*> self_ = std::make_shared<CanvasImageArrivals*>(this);

    void deliver(const std::string& destination);
    void deliverRenders();
};

} // namespace velto
