/*
 * Guards mapped memory against SIGBUS through a fixed slot table shared by ordinary threads and a
 * signal handler. Registering claims a slot, fills it and publishes it last; on a fault the
 * handler walks the used part of the table, lays zero pages over the damaged tail and sets the
 * owner's flag, so the interrupted read succeeds when it runs again. Signals that match no slot go
 * to the action that was installed before. The owner must unregister before unmapping, and both
 * the mapping and the flag must outlive the registration.
 */
#include "markdown/source/MappingFaultGuard.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace velto::MappingFaultGuard {

namespace {

// Registry read by the signal handler: lock-free atomics only, no allocation.
// A slot is free, being set up or torn down (busy), or live. The handler
// counts itself into `readers` before looking, and unregistering waits for
// that count to drop, so a mapping is never replaced after it was unmapped.
enum SlotState : uint32_t { freeSlot = 0, busySlot = 1, liveSlot = 2 };

struct Slot {
    std::atomic<uint32_t> state{freeSlot};
    std::atomic<uint32_t> readers{0};
    std::atomic<uintptr_t> start{0};
    std::atomic<std::size_t> length{0};
    std::atomic<std::atomic<bool>*> truncated{nullptr};
};

// Live mapped documents at once (open documents, previews, baselines).
constexpr std::size_t slotCount = 1024;

std::array<Slot, slotCount> slots;
std::atomic<std::size_t> slotsInUse{0}; // high-water mark
uintptr_t pageSize = 4096;
struct sigaction previousAction;
std::once_flag installOnce;

bool replaceFaultingPages(uintptr_t address) {
    const std::size_t limit = slotsInUse.load(std::memory_order_acquire);
    for (std::size_t index = 0; index < limit; ++index) {
        Slot& slot = slots[index];
        // The count goes up before the state is read, while unregistering stores busy before it
        // reads the count. With sequentially consistent order at least one side sees the other;
        // weaker ordering could let both miss.
        slot.readers.fetch_add(1, std::memory_order_seq_cst);
        bool handled = false;
        if (slot.state.load(std::memory_order_seq_cst) == liveSlot) {
            const uintptr_t start = slot.start.load(std::memory_order_relaxed);
            const uintptr_t end = start + slot.length.load(std::memory_order_relaxed);
            if (address >= start && address < end) {
                // Rounds down to the page start: with 4096-byte pages, 0x5123 becomes 0x5000, and
                // a mapping ending at 0x8000 gets 0x3000 bytes replaced. Earlier pages keep their
                // file contents.
                const uintptr_t page = address & ~(pageSize - 1);
                void* replaced = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                                        MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                if (replaced != MAP_FAILED) {
                    slot.truncated.load(std::memory_order_relaxed)->store(true, std::memory_order_release);
                    handled = true;
                }
            }
        }
        // Must run on every path, or unregisterMapping would wait forever on this slot.
        slot.readers.fetch_sub(1, std::memory_order_seq_cst);
        if (handled) {
            return true;
        }
    }
    return false;
}

void forwardToPrevious(int signal, siginfo_t* info, void* context) {
    if (previousAction.sa_flags & SA_SIGINFO) {
        if (previousAction.sa_sigaction != nullptr) {
            previousAction.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
        return;
    }
    // Kernel faults carry a positive si_code; kill, raise and sigqueue give zero or less.
    const bool sentByProcess = info == nullptr || info->si_code <= 0;
    // Only a sent signal can be ignored; returning from a real fault would just repeat the failing
    // access.
    if (previousAction.sa_handler == SIG_IGN && sentByProcess) {
        return;
    }
    // Default action: a fault re-executes and dies; a sent signal is raised
    // again and delivered once the handler returns.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signal, &defaultAction, nullptr);
    if (sentByProcess) {
        ::raise(signal);
    }
}

void onBusError(int signal, siginfo_t* info, void* context) {
    // The interrupted code may be about to read errno, which mmap can change.
    const int savedErrno = errno;
    if (info != nullptr && info->si_code > 0 &&
        replaceFaultingPages(reinterpret_cast<uintptr_t>(info->si_addr))) {
        errno = savedErrno;
        return;
    }
    forwardToPrevious(signal, info, context);
    errno = savedErrno;
}

void install() {
    // The page size is settled before the handler is installed, since the handler masks addresses
    // with it.
    const long size = ::sysconf(_SC_PAGESIZE);
    if (size > 0) {
        pageSize = static_cast<uintptr_t>(size);
    }
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previousAction);
}

} // namespace

int registerMapping(const void* start, std::size_t length, std::atomic<bool>* truncated) {
    std::call_once(installOnce, install);
    for (std::size_t index = 0; index < slotCount; ++index) {
        Slot& slot = slots[index];
        // Reset for each slot, because a failed exchange overwrites it with the state found.
        uint32_t expected = freeSlot;
        if (!slot.state.compare_exchange_strong(expected, busySlot, std::memory_order_seq_cst)) {
            continue;
        }
        slot.start.store(reinterpret_cast<uintptr_t>(start), std::memory_order_relaxed);
        slot.length.store(length, std::memory_order_relaxed);
        slot.truncated.store(truncated, std::memory_order_relaxed);
        // Raises the mark to index + 1 before the slot goes live, so the handler's scan reaches
        // it: index 4 lifts a mark of 3 to 5 but leaves 9 alone.
        std::size_t inUse = slotsInUse.load(std::memory_order_relaxed);
        while (inUse < index + 1 &&
               !slotsInUse.compare_exchange_weak(inUse, index + 1, std::memory_order_release)) {
        }
        slot.state.store(liveSlot, std::memory_order_seq_cst);
        return static_cast<int>(index);
    }
    return -1;
}

void unregisterMapping(int slotIndex) {
    if (slotIndex < 0 || static_cast<std::size_t>(slotIndex) >= slotCount) {
        return;
    }
    Slot& slot = slots[static_cast<std::size_t>(slotIndex)];
    // Busy rather than free, so no registration can refill the slot while a handler still looks at
    // it.
    slot.state.store(busySlot, std::memory_order_seq_cst);
    while (slot.readers.load(std::memory_order_seq_cst) != 0) {
        std::this_thread::yield();
    }
    slot.truncated.store(nullptr, std::memory_order_relaxed);
    slot.state.store(freeSlot, std::memory_order_seq_cst);
}

} // namespace velto::MappingFaultGuard
