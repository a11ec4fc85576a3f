#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "desktop/text/VeltoMacRichBlocks.hpp"
#include "platform/dispatch/Scheduler.hpp"

namespace velto {

// Formulas and diagrams rendered on a work queue for askers that take them
// later (a document window, which lays out again when one arrives), told on
// the main queue once made. A render under way is never started twice: an
// asker that needs it now waits for a running one, or makes one still
// waiting for its turn itself; one whose turn comes when every asker that
// wanted it later is gone is skipped.
class RichBlockLaterRenders {
public:
    using Kind = VeltoMacRichBlocks::Kind;
    using RenderKey = VeltoMacRichBlocks::RenderKey;
    using Rendered = VeltoMacRichBlocks::Rendered;
    using Work = VeltoMacImageCache::Work;
    using Arrival = std::function<void(const Kind& kind)>;
    // Makes the render of a key and keeps it where later askers find it.
    using Render = std::function<Rendered()>;

    // Painting work (VeltoPaintingWork) and the standard main queue when not given.
    RichBlockLaterRenders(Work work, std::shared_ptr<Scheduler> mainQueue);

    // Starts `render` on the work queue unless the key's render is under
    // way; `requester` joins those that want it.
    void later(const RenderKey& key, const std::weak_ptr<const void>& requester, Render render);
    // The render of a key under way, waited for when it runs, made here with
    // `render` when it waits for its turn; none when none is under way.
    std::optional<Rendered> now(const RenderKey& key, const Render& render);

    // Told each kind whose render was made for later askers, on the main
    // queue. One slot: the last one set receives every arrival.
    void setOnArrival(Arrival arrival);

    std::size_t underWayForTesting() const;

private:
    struct Shared;
    struct Job;
    std::shared_ptr<Shared> shared_;
    Work work_;
    std::shared_ptr<Scheduler> mainQueue_;

    // Makes the job's render, answers those waiting and tells the arrival.
    static Rendered finish(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Job>& job, const RenderKey& key,
                           const Render& render, Scheduler& mainQueue);
};

} // namespace velto
