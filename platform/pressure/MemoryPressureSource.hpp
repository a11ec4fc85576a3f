#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/dispatch/MainQueue.hpp"

namespace velto {

// The kernel's memory-pressure events: a PSI trigger ("some 150000 2000000":
// 150 ms of stalls in a 2 s window, the shortest window an unprivileged
// process may set) on the pressure file, polled for POLLPRI on a thread of
// its own. Each event runs `handler` on `queue`. Where the kernel refuses
// the trigger (older kernels refuse it unprivileged), the source starts and
// never fires. Stopping joins the thread; events already handed over are
// dropped.
class MemoryPressureSource {
public:
    static constexpr const char* standardFile = "/proc/pressure/memory";
    static constexpr const char* trigger = "some 150000 2000000";

    MemoryPressureSource(MainQueue queue, std::function<void()> handler, std::string pressureFile = standardFile);
    ~MemoryPressureSource();
    MemoryPressureSource(const MemoryPressureSource&) = delete;
    MemoryPressureSource& operator=(const MemoryPressureSource&) = delete;

    // Whether the trigger was accepted.
    bool isWatching() const { return watcher_.joinable(); }

private:
    int pressure_ = -1;
    int wake_ = -1;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::thread watcher_;
};

} // namespace velto
