#pragma once

#include <functional>
#include <string_view>

#include "platform/dispatch/MainQueue.hpp"
#include "platform/notifications/NotificationCenter.hpp"
#include "platform/notifications/NotificationNames.hpp"
#include "platform/pressure/MemoryPressureSource.hpp"

namespace velto {

// The in-memory caches that can be rebuilt on demand, emptied in this order.
struct VeltoOptionalCaches {
    std::function<void()> mermaidRenders;
    std::function<void()> typesetMath;
    std::function<void()> images;
    std::function<void()> remoteImages;
    std::function<void()> richBlockRenders;

    static VeltoOptionalCaches standard();
};

// Empties the optional caches when the system runs short of memory, then
// announces it. Nothing in the application creates one yet.
class VeltoMemoryPressureMonitor {
public:
    static constexpr std::string_view didReleaseOptionalCachesNotification =
        NotificationNames::memoryPressureDidReleaseOptionalCaches;

    // The one monitor, listening on the main queue.
    static VeltoMemoryPressureMonitor& shared();
    // Listens from now on; its events run on `queue`.
    explicit VeltoMemoryPressureMonitor(MainQueue queue);

    // Empties the caches, then posts the notification, with no object, on
    // the calling thread.
    static void releaseOptionalCaches();
    static void releaseOptionalCaches(const VeltoOptionalCaches& caches, NotificationCenter& center);

    bool isListening() const { return source_.isWatching(); }

private:
    MemoryPressureSource source_;
};

} // namespace velto
