#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/watch/FileEventSource.hpp"

namespace velto {

// The one inotify instance of the process and its reader thread (the number
// of instances per user is small). Sources of the same object share one watch
// descriptor; the watch is removed with the last of them. Never destroyed:
// the reader thread lives as long as the process.
class InotifyWatcher {
public:
    static InotifyWatcher& shared();

    // Adds `state` as a watcher of the object at `path`; answers the watch
    // descriptor or an error number.
    std::expected<int, int> add(std::string_view path, uint32_t events,
                                const std::shared_ptr<FileEventSource::State>& state);
    // Removes `state` from the watch; the last one removes the watch.
    void remove(int watchDescriptor, const FileEventSource::State* state);

private:
    InotifyWatcher();
    void run();
    void dispatch(int watchDescriptor, uint32_t mask, uint32_t cookie, const std::string& name);

    int instance_ = -1;
    int failure_ = 0; // errno of inotify_init1 when it failed
    std::mutex mutex_;
    std::map<int, std::vector<std::shared_ptr<FileEventSource::State>>> watches_;
};

} // namespace velto
