/*
 * Turns inotify events into tasks on a caller's executor. The factories build a shared State,
 * register it with the process-wide watcher and return a source that owns both the state and its
 * registration. The reader thread then calls signalEntry(), which queues each event for an entry
 * handler or else folds it through signal() into the one delivery that deliver() runs. State's
 * mutex guards the pending mask and the flags; handlers run outside it.
 */
#include "platform/watch/FileEventSource.hpp"

#include "platform/watch/FileEventSourceState.hpp"
#include "platform/watch/InotifyWatcher.hpp"

namespace velto {

std::expected<std::unique_ptr<FileEventSource>, int> FileEventSource::watch(std::string_view path, uint32_t events,
                                                                            Handler handler, Executor executor) {
    auto state = std::make_shared<State>(events, std::move(handler), std::move(executor));
    auto watchDescriptor = InotifyWatcher::shared().add(path, events, state);
    if (!watchDescriptor) return std::unexpected(watchDescriptor.error());
    return std::unique_ptr<FileEventSource>(new FileEventSource(std::move(state), *watchDescriptor));
}

std::expected<std::unique_ptr<FileEventSource>, int>
FileEventSource::watchEntries(std::string_view path, uint32_t events, EntryHandler handler, Executor executor) {
    auto state = std::make_shared<State>(events, std::move(handler), std::move(executor));
    auto watchDescriptor = InotifyWatcher::shared().add(path, events, state);
    if (!watchDescriptor) return std::unexpected(watchDescriptor.error());
    return std::unique_ptr<FileEventSource>(new FileEventSource(std::move(state), *watchDescriptor));
}

FileEventSource::~FileEventSource() { cancel(); }

void FileEventSource::State::signalEntry(uint32_t mask, uint32_t cookie, const std::string& name) {
    if (!entryHandler) return signal(mask);
    mask &= events | IN_Q_OVERFLOW;
    // The executor is called under the lock, so once cancel() returns no
    // event reaches it: its queue may go away with the source.
    std::lock_guard lock(mutex);
    if (cancelled || silent || mask == 0) return;
    executor([self = shared_from_this(), mask, cookie, name] {
        {
            std::lock_guard lock(self->mutex);
            if (self->cancelled) return;
        }
        self->entryHandler(mask, cookie, name);
    });
}

void FileEventSource::cancel() {
    if (!state_) return;
    // The state is marked first, so an event whose targets the reader has already copied finds it
    // cancelled. The pointer is reset last because remove() finds the entry by its address.
    state_->cancel();
    InotifyWatcher::shared().remove(watchDescriptor_, state_.get());
    state_.reset();
}

void FileEventSource::State::signal(uint32_t mask) {
    // Sources of one object share a kernel watch, so events that only another source asked for
    // arrive here too and are masked off.
    mask &= events | IN_Q_OVERFLOW;
    std::lock_guard lock(mutex);
    if (cancelled || silent || mask == 0) return;
    // IN_MODIFY (0x2) followed by IN_ATTRIB (0x4) leaves 0x6 pending, and only the first of them
    // queues a task.
    pendingMask |= mask;
    if (scheduled) return;
    scheduled = true;
    // The executor must queue the task and not run it inline: deliver() takes the mutex held here.
    // The captured pointer keeps the state alive if the source goes first.
    executor([self = shared_from_this()] { self->deliver(); });
}

void FileEventSource::State::deliver() {
    uint32_t mask = 0;
    {
        std::lock_guard lock(mutex);
        if (cancelled) {
            scheduled = false;
            return;
        }
        mask = pendingMask;
        pendingMask = 0;
    }
    // Without the mutex, the handler may cancel its own source. `scheduled` is still true, so
    // signals meanwhile only add to pendingMask.
    handler(mask);
    {
        // Events that came while the handler ran make one more delivery;
        // handlers of one source never overlap.
        std::lock_guard lock(mutex);
        if (cancelled || pendingMask == 0) {
            scheduled = false;
            return;
        }
    }
    executor([self = shared_from_this()] { self->deliver(); });
}

void FileEventSource::State::cancel() {
    std::lock_guard lock(mutex);
    cancelled = true;
    pendingMask = 0;
}

void FileEventSource::State::silence() {
    std::lock_guard lock(mutex);
    silent = true;
}

} // namespace velto
