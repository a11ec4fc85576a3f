#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace velto {

// One reusable scratch object kept by an immutable engine. A call takes it
// (or gets a fresh one while another thread holds it) and gives it back, so
// hot buffers keep their capacity across calls without any lock.
template <typename Scratch>
class ScratchSlot {
public:
    ScratchSlot() = default;
    ScratchSlot(const ScratchSlot&) = delete;
    ScratchSlot& operator=(const ScratchSlot&) = delete;
    ~ScratchSlot() { delete slot_.exchange(nullptr, std::memory_order_acquire); }

    std::unique_ptr<Scratch> take() const {
        Scratch* held = slot_.exchange(nullptr, std::memory_order_acquire);
        return held ? std::unique_ptr<Scratch>(held) : std::make_unique<Scratch>();
    }

    void giveBack(std::unique_ptr<Scratch> scratch) const {
        Scratch* previous = slot_.exchange(scratch.release(), std::memory_order_acq_rel);
        delete previous;
    }

private:
    mutable std::atomic<Scratch*> slot_{nullptr};
};

// The most storage one scratch buffer keeps between calls. A window or block
// that needed more gives the rest back when it ends, so an engine that once
// parsed a huge hostile window does not hold that memory for good.
inline constexpr std::size_t keptScratchBufferBytes = std::size_t{1} << 20;

template <typename Item>
void trimScratchBuffer(std::vector<Item>& buffer) {
    if (buffer.capacity() * sizeof(Item) > keptScratchBufferBytes) {
        std::vector<Item>().swap(buffer);
    }
}

} // namespace velto
