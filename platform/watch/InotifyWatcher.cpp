/*
 * Runs a single inotify instance and maps each watch descriptor to the states listening on it.
 * Sources call add() and remove(), which keep the kernel's watches and the map in step under one
 * mutex. A detached thread splits each read into events and passes them to dispatch(), which
 * signals the matching states. If the instance can't be made, no thread starts and add() returns
 * the stored error number.
 */
#include "platform/watch/InotifyWatcher.hpp"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/watch/FileEventSourceState.hpp"

namespace velto {

InotifyWatcher& InotifyWatcher::shared() {
    // Leaked on purpose: the reader thread blocks in read() for the life of the process.
    static InotifyWatcher* watcher = new InotifyWatcher();
    return *watcher;
}

InotifyWatcher::InotifyWatcher() {
    instance_ = ::inotify_init1(IN_CLOEXEC);
    if (instance_ < 0) {
        failure_ = errno;
        return;
    }
    std::thread([this] { run(); }).detach();
}

std::expected<int, int> InotifyWatcher::add(std::string_view path, uint32_t events,
                                            const std::shared_ptr<FileEventSource::State>& state) {
    if (instance_ < 0) return std::unexpected(failure_);
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::unexpected(EINVAL);

    // The descriptor names exactly the object checked here; the watch is
    // added through it, so a link swapped in later is not followed.
    const std::string name(path);
    const int descriptor = ::open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return std::unexpected(errno);
    struct stat status {};
    // O_PATH with O_NOFOLLOW opens a link itself instead of failing, so this type check is what
    // refuses links. `status` starts zeroed, so after a failed fstat the link test is false and
    // errno is reported.
    if (::fstat(descriptor, &status) != 0 || S_ISLNK(status.st_mode)) {
        const int failure = S_ISLNK(status.st_mode) ? ELOOP : errno;
        ::close(descriptor);
        return std::unexpected(failure);
    }
    // inotify_add_watch takes only a path; for descriptor 7, /proc/self/fd/7 resolves to the
    // object already opened.
    const std::string through = "/proc/self/fd/" + std::to_string(descriptor);

    // Held until the state is in the map: the reader may get an event as soon as the watch exists,
    // and dispatch() must then find its target.
    std::lock_guard lock(mutex_);
    // Without IN_MASK_ADD, a second source of the same object would replace the first one's event
    // mask instead of widening it.
    const int watchDescriptor = ::inotify_add_watch(instance_, through.c_str(), events | IN_MASK_ADD);
    // Saved before close(), which may change errno.
    const int failure = errno;
    ::close(descriptor);
    if (watchDescriptor < 0) return std::unexpected(failure);
    watches_[watchDescriptor].push_back(state);
    return watchDescriptor;
}

void InotifyWatcher::remove(int watchDescriptor, const FileEventSource::State* state) {
    std::lock_guard lock(mutex_);
    auto found = watches_.find(watchDescriptor);
    if (found == watches_.end()) return; // the kernel dropped the watch already
    auto& states = found->second;
    std::erase_if(states, [state](const auto& each) { return each.get() == state; });
    if (states.empty()) {
        ::inotify_rm_watch(instance_, watchDescriptor);
        watches_.erase(found);
    }
}

void InotifyWatcher::dispatch(int watchDescriptor, uint32_t mask, uint32_t cookie, const std::string& name) {
    // The targets are copied so that executors are called without mutex_ held; the shared pointers
    // keep each state alive even if its source is removed meanwhile.
    std::vector<std::shared_ptr<FileEventSource::State>> targets;
    {
        std::lock_guard lock(mutex_);
        // An overflow event belongs to no single watch, so it goes to the states of all of them.
        if (mask & IN_Q_OVERFLOW) {
            for (const auto& [descriptor, states] : watches_)
                targets.insert(targets.end(), states.begin(), states.end());
        } else if (auto found = watches_.find(watchDescriptor); found != watches_.end()) {
            targets = found->second;
            if (mask & IN_IGNORED) watches_.erase(found);
        }
    }
    for (const auto& state : targets) {
        state->signalEntry(mask, cookie, name);
        if (mask & IN_IGNORED) state->silence();
    }
}

void InotifyWatcher::run() {
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(instance_, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "velto: file events stopped (%s)\n", std::strerror(errno));
            return;
        }
        for (ssize_t offset = 0; offset < count;) {
            struct inotify_event event;
            std::memcpy(&event, buffer + offset, sizeof event);
            // The name is NUL-padded to `len` bytes; empty for the object itself.
            const char* name = buffer + offset + sizeof event;
            dispatch(event.wd, event.mask, event.cookie, event.len > 0 ? std::string(name, ::strnlen(name, event.len)) : std::string());
            // Records vary in length: a 16-byte header with a name padded to 16 bytes moves the
            // offset by 32.
            offset += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

} // namespace velto
