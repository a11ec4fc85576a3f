#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace velto {

// A bounded memory cache of rendered output, least recently used first out.
// Each entry has a cost of at least 1; an insertion enforces the limit it is
// given over all entries, whatever budget they were stored under. Every
// insertion and hit takes a fresh stamp from `clock`, which only grows. The
// lock is held only inside lookup, insertion and emptying.
template <typename Key, typename Value>
class RenderedBlockMemoryCache {
public:
    // The cached value of `key`, which becomes the most recently used.
    std::optional<Value> lookup(const Key& key) {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(key);
        if (found == entries_.end()) return std::nullopt;
        found->second.access = ++clock_;
        return found->second.value;
    }

    // Stores `value` under `key`, replacing an entry of the same key and then
    // evicting the least recently used entries until `cost` fits under
    // `limit`. A limit or cost below 1, or a cost above the limit, changes
    // nothing at all.
    void insert(Value value, const Key& key, int64_t cost, int64_t limit) {
        if (limit < 1 || cost < 1 || cost > limit) return;
        std::lock_guard lock(mutex_);
        if (const auto found = entries_.find(key); found != entries_.end()) {
            totalCost_ -= found->second.cost;
            entries_.erase(found);
        }
        while (totalCost_ > limit - cost && !entries_.empty()) {
            auto oldest = entries_.begin();
            for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
                if (entry->second.access < oldest->second.access) oldest = entry;
            }
            totalCost_ -= oldest->second.cost;
            entries_.erase(oldest);
        }
        entries_.insert_or_assign(key, Entry{std::move(value), cost, ++clock_});
        totalCost_ += cost;
    }

    // Removes every entry; the clock keeps counting from where it was.
    void removeAll() {
        std::lock_guard lock(mutex_);
        entries_.clear();
        totalCost_ = 0;
    }

    // Observers that leave the stamps alone.
    bool contains(const Key& key) const {
        std::lock_guard lock(mutex_);
        return entries_.contains(key);
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    int64_t totalCost() const {
        std::lock_guard lock(mutex_);
        return totalCost_;
    }
    uint64_t clock() const {
        std::lock_guard lock(mutex_);
        return clock_;
    }

private:
    struct Entry {
        Value value;
        int64_t cost = 0;
        uint64_t access = 0; // the clock at the last insertion or hit
    };

    mutable std::mutex mutex_;
    std::unordered_map<Key, Entry> entries_;
    int64_t totalCost_ = 0;
    uint64_t clock_ = 0;
};

} // namespace velto
