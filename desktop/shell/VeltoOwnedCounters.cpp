/*
 * Counts what is held of each resource and the highest count reached. One mutex covers both
 * tables, so testing a limit and adding to the count are a single step for concurrent callers.
 * Nothing links a release to its reservation: callers must give back the amount they took.
 */
#include "desktop/shell/VeltoOwnedCounters.hpp"

#include <algorithm>

namespace velto {

bool VeltoOwnedCounterTable::reserve(int64_t amount, VeltoOwnedResource resource, int64_t limit) {
    if (amount < 0 || limit < 0) return false;
    const std::lock_guard lock(mutex_);
    const auto found = current_.find(resource);
    const int64_t held = found == current_.end() ? 0 : found->second;
    // Never negative; 0 once an earlier, higher limit let the count pass this one.
    const int64_t available = limit - std::min(held, limit);
    // Comparing with the remainder keeps held + amount from overflowing. With 70 held and a limit
    // of 100, 30 fits and 31 does not.
    if (amount > available) return false;
    const int64_t count = held + amount;
    current_[resource] = count;
    int64_t& peak = peak_[resource];
    peak = std::max(peak, count);
    return true;
}

void VeltoOwnedCounterTable::release(int64_t amount, VeltoOwnedResource resource) {
    if (amount < 0) return;
    const std::lock_guard lock(mutex_);
    int64_t& count = current_[resource];
    count = std::max<int64_t>(0, count - amount);
}

VeltoOwnedCounterTable::Snapshot VeltoOwnedCounterTable::snapshot() const {
    const std::lock_guard lock(mutex_);
    return {current_, peak_};
}

namespace VeltoOwnedCounters {

VeltoOwnedCounterTable& shared() {
    static VeltoOwnedCounterTable table;
    return table;
}

} // namespace VeltoOwnedCounters

} // namespace velto
