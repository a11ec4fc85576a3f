#pragma once

#include <cstddef>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace velto {

// Gathers values in uninitialised room on the stack and hands them to
// `flush` sixty-four at a time, so that a long run of small values reaches
// its list through one copy per batch rather than one call per value. Each
// value is built in place, field by field. `finish` hands over the rest.
template <typename Item, typename Flush>
class BatchedAppend {
public:
    static_assert(std::is_trivially_copyable_v<Item> && std::is_trivially_destructible_v<Item>);
    static constexpr std::size_t capacity = 64;

    explicit BatchedAppend(Flush flush) : flush_(std::move(flush)) {}
    BatchedAppend(const BatchedAppend&) = delete;
    BatchedAppend& operator=(const BatchedAppend&) = delete;

    template <typename... Fields>
    void add(Fields&&... fields) {
        new (storage_ + count_ * sizeof(Item)) Item{std::forward<Fields>(fields)...};
        if (++count_ == capacity) {
            flush_(std::span<const Item>(items(), count_));
            count_ = 0;
        }
    }

    void finish() {
        if (count_ != 0) {
            flush_(std::span<const Item>(items(), count_));
            count_ = 0;
        }
    }

private:
    // The values built so far (there is one whenever this is asked).
    Item* items() { return std::launder(reinterpret_cast<Item*>(storage_)); }

    alignas(Item) unsigned char storage_[capacity * sizeof(Item)];
    std::size_t count_ = 0;
    Flush flush_;
};

template <typename Item, typename Flush>
BatchedAppend<Item, Flush> batchedAppend(Flush flush) {
    return BatchedAppend<Item, Flush>(std::move(flush));
}

} // namespace velto
