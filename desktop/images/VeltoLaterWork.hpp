#pragma once

#include <algorithm>
#include <future>
#include <memory>
#include <vector>

namespace velto {

// Work queued for askers that take its result later: who asked, whether it
// has started (on the work queue, or by an asker that needed the result now
// and took it over before its turn came), and its result once made.
template <typename Result>
struct VeltoLaterWork {
    std::vector<std::weak_ptr<const void>> requesters;
    bool started = false;
    std::promise<Result> promise;
    std::shared_future<Result> result = promise.get_future().share();

    // Each requester once, however often it asks while the work waits.
    void add(const std::weak_ptr<const void>& requester) {
        const bool listed = std::any_of(requesters.begin(), requesters.end(), [&](const auto& listedRequester) {
            return !listedRequester.owner_before(requester) && !requester.owner_before(listedRequester);
        });
        if (!listed) requesters.push_back(requester);
    }
    // Whether an asker that wanted it later is still there.
    bool isWanted() const {
        return std::any_of(requesters.begin(), requesters.end(),
                           [](const std::weak_ptr<const void>& requester) { return !requester.expired(); });
    }
};

} // namespace velto
