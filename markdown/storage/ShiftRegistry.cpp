/*
 * Delivers edit shifts to weakly held caches, sweeping out expired entries before each
 * registration and publication.
 */
#include "markdown/storage/ShiftRegistry.hpp"

#include <algorithm>

namespace velto {

void ShiftRegistry::prune() {
    auto firstDead = std::find_if(boxes_.begin(), boxes_.end(), [](const WeakBox& box) { return box.cache.expired(); });
    if (firstDead == boxes_.end()) return;
    // Entries before `firstDead` need no move, and remove_if keeps the survivors in registration
    // order.
    auto kept = std::remove_if(firstDead, boxes_.end(), [](const WeakBox& box) { return box.cache.expired(); });
    boxes_.erase(kept, boxes_.end());
}

void ShiftRegistry::registerCache(const std::shared_ptr<RangeKeyedCache>& cache) {
    prune();
    boxes_.push_back(WeakBox{cache});
}

void ShiftRegistry::publish(const EditShift& shift) {
    prune();
    // A copy: a cache may register another while its shift is delivered.
    const std::vector<WeakBox> delivery = boxes_;
    for (const WeakBox& box : delivery) {
        // lock() keeps the cache alive through apply; one destroyed since the copy is skipped.
        if (std::shared_ptr<RangeKeyedCache> cache = box.cache.lock()) cache->apply(shift);
    }
}

} // namespace velto
