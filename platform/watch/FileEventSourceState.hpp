#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/watch/FileEventSource.hpp"

namespace velto {

// What a source shares with the reader thread and its pending delivery.
struct FileEventSource::State : std::enable_shared_from_this<FileEventSource::State> {
    State(uint32_t events, Handler handler, Executor executor)
        : events(events), handler(std::move(handler)), executor(std::move(executor)) {}

    // Folds `mask` into the waiting delivery, scheduling one when none waits.
    void signal(uint32_t mask);
    // No delivery starts after this.
    void cancel();
    // The kernel dropped the watch: later events are not delivered.
    void silence();

private:
    void deliver();

    const uint32_t events;
    const Handler handler;
    const Executor executor;

    std::mutex mutex;
    uint32_t pendingMask = 0;
    bool scheduled = false; // a delivery is queued or its handler runs
    bool cancelled = false;
    bool silent = false;
};

} // namespace velto
