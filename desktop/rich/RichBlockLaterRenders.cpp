/*
 * Keeps one job per render key in a table behind a lock. `later` adds a job and queues it, or
 * joins the requester to the job already there. The queued work and `now` compete for the job's
 * `started` flag, and the one that sets it makes the render through `finish`. That step takes the
 * job out of the table, answers those waiting and schedules the arrival.
 */
#include "desktop/rich/RichBlockLaterRenders.hpp"

#include <algorithm>
#include <future>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "desktop/graphics/VeltoPaintingWork.hpp"
#include "desktop/images/VeltoLaterWork.hpp"
#include "platform/dispatch/MainQueue.hpp"

namespace velto {

// One render under way.
struct RichBlockLaterRenders::Job : VeltoLaterWork<Rendered> {};

// What jobs on the work queue reach after the renders' owner: held weakly.
struct RichBlockLaterRenders::Shared {
    // Guards the table, the arrival slot and each job's `started` flag and requesters; renders and
    // arrival callbacks run outside it.
    mutable std::mutex lock;
    std::unordered_map<RenderKey, std::shared_ptr<Job>> jobs;
    Arrival onArrival;
};

RichBlockLaterRenders::RichBlockLaterRenders(Work work, std::shared_ptr<Scheduler> mainQueue)
    : shared_(std::make_shared<Shared>()),
      work_(work ? std::move(work)
                 : Work([](std::function<void()> job) { VeltoPaintingWork::start(std::move(job)); })),
      mainQueue_(mainQueue ? std::move(mainQueue) : MainQueue::qtScheduler()) {}

RichBlockLaterRenders::Rendered RichBlockLaterRenders::finish(const std::shared_ptr<Shared>& shared,
                                                              const std::shared_ptr<Job>& job, const RenderKey& key,
                                                              const Render& render, Scheduler& mainQueue) {
    // Runs before the job leaves the table, so an asker finds either the job or the output that
    // `render` has kept.
    Rendered rendered = render();
    {
        std::lock_guard held(shared->lock);
        const auto under = shared->jobs.find(key);
        // Compares the job as well as the key, so another job under the same key would stay.
        if (under != shared->jobs.end() && under->second == job) shared->jobs.erase(under);
    }
    job->promise.set_value(rendered);
    mainQueue.schedule(0, [weak = std::weak_ptr(shared), kind = key.kind] {
        const std::shared_ptr<Shared> owner = weak.lock();
        if (!owner) return;
        Arrival arrival;
        {
            std::lock_guard held(owner->lock);
            // Copied out so the callback runs unlocked and may itself call `later` or
            // `setOnArrival`, which take the same non-recursive mutex.
            arrival = owner->onArrival;
        }
        if (arrival) arrival(kind);
    });
    return rendered;
}

void RichBlockLaterRenders::later(const RenderKey& key, const std::weak_ptr<const void>& requester, Render render) {
    auto job = std::make_shared<Job>();
    {
        std::lock_guard held(shared_->lock);
        if (const auto under = shared_->jobs.find(key); under != shared_->jobs.end()) {
            under->second->add(requester);
            return;
        }
        job->requesters.push_back(requester);
        // Entered under the same hold as the lookup, so two callers cannot both start the key, and
        // before the work is handed over, which looks for it here.
        shared_->jobs.emplace(key, job);
    }
    work_([weak = std::weak_ptr(shared_), job, key, render = std::move(render), mainQueue = mainQueue_] {
        const std::shared_ptr<Shared> shared = weak.lock();
        bool skipped = !shared;
        if (shared) {
            std::lock_guard held(shared->lock);
            if (job->started) return; // made by an asker that needed it now
            job->started = true;
            skipped = !job->isWanted();
            const auto under = shared->jobs.find(key);
            // Leaves the table in the same hold that found it unwanted, so no requester can join a
            // skipped job; the next one starts afresh.
            if (skipped && under != shared->jobs.end() && under->second == job) shared->jobs.erase(under);
        }
        if (skipped) {
            job->promise.set_value(Rendered{});
            return;
        }
        finish(shared, job, key, render, *mainQueue);
    });
}

std::optional<RichBlockLaterRenders::Rendered> RichBlockLaterRenders::now(const RenderKey& key,
                                                                         const Render& render) {
    std::shared_ptr<Job> job;
    bool running = false;
    {
        std::lock_guard held(shared_->lock);
        const auto under = shared_->jobs.find(key);
        // Also the answer for a render that has finished, since its job has left the table.
        if (under == shared_->jobs.end()) return std::nullopt;
        job = under->second;
        running = job->started;
        // Read and set in one hold: of two callers, the first sees false and makes the render, the
        // second sees true and waits.
        job->started = true;
    }
    // Made here when it still waits for its turn: this thread may be the
    // one holding the queue up.
    if (running) return job->result.get();
    // Those who asked for it later are still told, as `finish` schedules the arrival from here
    // too.
    return finish(shared_, job, key, render, *mainQueue_);
}

void RichBlockLaterRenders::setOnArrival(Arrival arrival) {
    std::lock_guard held(shared_->lock);
    // An arrival already scheduled reads this slot only when it runs, so it reaches the callback
    // set by then.
    shared_->onArrival = std::move(arrival);
}

std::size_t RichBlockLaterRenders::underWayForTesting() const {
    std::lock_guard held(shared_->lock);
    return shared_->jobs.size();
}

} // namespace velto
