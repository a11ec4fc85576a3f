#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/watch/FileEventSource.hpp"

namespace velto {

// What a source shares with the reader thread and its pending delivery.
struct FileEventSource::State : std::enable_shared_from_this<FileEventSource::State> {
    State(uint32_t events, Handler handler, Executor executor)
        : events(events), handler(std::move(handler)), executor(std::move(executor)) {}
    State(uint32_t events, EntryHandler entryHandler, Executor executor)
        : events(events), entryHandler(std::move(entryHandler)), executor(std::move(executor)) {}

    // Folds `mask` into the waiting delivery, scheduling one when none waits.
    void signal(uint32_t mask);
    // Delivers one named event to an entry handler; folds it otherwise.
    void signalEntry(uint32_t mask, uint32_t cookie, const std::string& name);
    // No delivery starts after this.
    void cancel();
    // The kernel dropped the watch: later events are not delivered.
    void silence();

private:
    void deliver();

    const uint32_t events;
    const Handler handler;
    const EntryHandler entryHandler;
    const Executor executor;

    std::mutex mutex;
    uint32_t pendingMask = 0;
    bool scheduled = false; // a delivery is queued or its handler runs
    bool cancelled = false;
    bool silent = false;
};

} // namespace velto
