/*
 * Takes file events to the owner in two hops: the report inspects the path on the utility queue,
 * which keeps disk access off the main queue, then posts the state it found to the main queue.
 */
#include "desktop/documents/VeltoMacExternalFileMonitor.hpp"

#include <string>

#include "platform/dispatch/GlobalQueues.hpp"

namespace velto {

std::unique_ptr<VeltoMacExternalFileMonitor>
VeltoMacExternalFileMonitor::start(std::string_view fileSystemPath, OnChange onChange, const MainQueue& mainQueue) {
    // Owns copies of what it uses and never refers to the monitor, so it stays valid if it
    // outlives it.
    auto report = [path = std::string(fileSystemPath), onChange = std::move(onChange), mainQueue](uint32_t) {
        const VeltoExternalDiskState state = VeltoExternalDiskState::inspect(path);
        mainQueue.async([onChange, state] { onChange(state); });
    };
    auto onUtilityQueue = [](std::function<void()> task) { GlobalQueues::utility().start(std::move(task)); };
    auto source = FileEventSource::watch(fileSystemPath, FileEventSource::fileEvents, std::move(report),
                                         std::move(onUtilityQueue));
    if (!source) return nullptr;
    return std::unique_ptr<VeltoMacExternalFileMonitor>(new VeltoMacExternalFileMonitor(std::move(*source)));
}

void VeltoMacExternalFileMonitor::cancel() {
    // Dropping the source makes a second call, such as the destructor's after an explicit cancel,
    // do nothing.
    if (source_) source_->cancel();
    source_.reset();
}

} // namespace velto
