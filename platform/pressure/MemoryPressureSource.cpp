/*
 * Registers a memory-pressure trigger and turns its events into handler calls on a queue. The
 * constructor opens the file, writes the trigger and starts the polling thread; if a step before
 * the thread fails, no thread runs. The destructor clears alive_, wakes the thread through the
 * eventfd, joins it and only then closes the descriptors it polls.
 */
#include "platform/pressure/MemoryPressureSource.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velto {

MemoryPressureSource::MemoryPressureSource(MainQueue queue, std::function<void()> handler, std::string pressureFile) {
    pressure_ = ::open(pressureFile.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (pressure_ < 0) return;
    // The trigger is written with its terminating NUL.
    if (::write(pressure_, trigger, std::strlen(trigger) + 1) < 0 || (wake_ = ::eventfd(0, EFD_CLOEXEC)) < 0) {
        ::close(pressure_);
        pressure_ = -1;
        return;
    }
    // The thread captures copies rather than `this`, and shares the handler and alive flag,
    // because queued calls can outlive the source.
    watcher_ = std::thread([pressure = pressure_, wake = wake_, queue = std::move(queue),
                            handler = std::make_shared<std::function<void()>>(std::move(handler)), alive = alive_] {
        while (true) {
            pollfd entries[2] = {{pressure, POLLPRI, 0}, {wake, POLLIN, 0}};
            if (::poll(entries, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // The stop signal is tested first, so it wins over a pressure event from the same
            // poll.
            if (entries[1].revents != 0 || (entries[0].revents & (POLLERR | POLLNVAL)) != 0) return;
            if ((entries[0].revents & POLLPRI) != 0) {
                queue.async([handler, alive] {
                    if (alive->load() && *handler) (*handler)();
                });
            }
        }
    });
}

MemoryPressureSource::~MemoryPressureSource() {
    alive_->store(false);
    if (watcher_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof(one));
        watcher_.join();
    }
    if (wake_ >= 0) ::close(wake_);
    if (pressure_ >= 0) ::close(pressure_);
}

} // namespace velto
