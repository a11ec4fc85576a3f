#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "desktop/documents/VeltoExternalDiskState.hpp"
#include "platform/dispatch/MainQueue.hpp"
#include "platform/watch/FileEventSource.hpp"

namespace velto {

// Tells its owner, on the main queue, what is on disk at a path each time the
// file system reports activity on the file the path named when monitoring
// began (writes, attributes and link count, rename, delete, unmount). Every
// delivery inspects the path once on the utility queue; events that come
// before it runs fold into it. Reports carry the path's current state, so
// after a rename or deletion they say `missing` or name another file; owners
// make a new monitor once they adopt a new identity. Reports already posted
// to the main queue when the monitor is cancelled still arrive.
class VeltoMacExternalFileMonitor {
public:
    using OnChange = std::function<void(const VeltoExternalDiskState&)>;

    // Starts watching; nothing when the path cannot be watched (missing, a
    // symbolic link, the watch limit reached).
    static std::unique_ptr<VeltoMacExternalFileMonitor> start(std::string_view fileSystemPath, OnChange onChange,
                                                              const MainQueue& mainQueue = MainQueue::standard());

    ~VeltoMacExternalFileMonitor() { cancel(); }
    VeltoMacExternalFileMonitor(const VeltoMacExternalFileMonitor&) = delete;
    VeltoMacExternalFileMonitor& operator=(const VeltoMacExternalFileMonitor&) = delete;

    // Stops watching; harmless when repeated.
    void cancel();

private:
    explicit VeltoMacExternalFileMonitor(std::unique_ptr<FileEventSource> source) : source_(std::move(source)) {}

    std::unique_ptr<FileEventSource> source_;
};

} // namespace velto
