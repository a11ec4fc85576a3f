/*
 * Drains a pipe on a reader thread into `result_`, which `lock_` guards. The expected order is
 * `start`, handing `writeEnd()` to the command, `closeWriteEnd`, then `finish`. The pipe reports
 * its end only when no write end is open, so a copy kept here would hold that end back. The reader
 * announces the end through `completion_`, and `wakeUp_` is the way to stop it sooner.
 */
#include "desktop/export/VeltoBoundedPublishCapture.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <limits>

namespace velto {

VeltoBoundedPublishCapture::VeltoBoundedPublishCapture() {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) == 0) {
        readEnd_ = ends[0];
        writeEnd_ = ends[1];
    }
    wakeUp_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    result_.bytes.reserve(maximumBytes);
}

VeltoBoundedPublishCapture::~VeltoBoundedPublishCapture() {
    stopReader();
    closeWriteEnd();
    if (readEnd_ >= 0) ::close(readEnd_);
    if (wakeUp_ >= 0) ::close(wakeUp_);
}

void VeltoBoundedPublishCapture::closeWriteEnd() {
    if (writeEnd_ >= 0) ::close(writeEnd_);
    writeEnd_ = -1;
}

void VeltoBoundedPublishCapture::start() {
    if (!isOpen() || reader_.joinable()) return;
    reader_ = std::thread([this] { read(); });
}

void VeltoBoundedPublishCapture::read() {
    std::array<uint8_t, 16384> buffer{};
    for (;;) {
        pollfd watched[2] = {{readEnd_, POLLIN, 0}, {wakeUp_, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the pipe, so a stop wins over bytes still waiting there, and those are
        // not counted.
        if (watched[1].revents != 0) return; // stopped by finish()
        const ssize_t count = ::read(readEnd_, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return;
        }
        if (count == 0) {
            bool signalled = false;
            {
                const std::lock_guard guard(lock_);
                signalled = result_.reachedEOF;
                result_.reachedEOF = true;
            }
            // Released at most once, because a binary semaphore must not be raised above 1.
            if (!signalled) completion_.release();
            return;
        }
        const std::lock_guard guard(lock_);
        const auto size = static_cast<uint64_t>(count);
        // Compared by subtraction, since the sum itself could wrap round.
        result_.observedBytes = result_.observedBytes > std::numeric_limits<uint64_t>::max() - size
                                    ? std::numeric_limits<uint64_t>::max()
                                    : result_.observedBytes + size;
        // With 60,000 bytes kept and 16,384 read, room is 5,536: that many are stored, while the
        // count rises by all 16,384.
        const std::size_t room = maximumBytes - result_.bytes.size();
        const std::size_t kept = std::min(room, static_cast<std::size_t>(count));
        result_.bytes.insert(result_.bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(kept));
    }
}

void VeltoBoundedPublishCapture::stopReader() {
    if (!reader_.joinable()) return;
    const uint64_t one = 1;
    while (wakeUp_ >= 0 && ::write(wakeUp_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    reader_.join();
}

VeltoPublishCaptureResult VeltoBoundedPublishCapture::finish() {
    // A reader that left on a poll or read error never signals, so this waits out the full time.
    // Without a reader there is no wait, and `reachedEOF` stays false.
    const bool ended =
        reader_.joinable() && completion_.try_acquire_for(std::chrono::duration<double>(endOfStreamWait));
    if (ended) {
        reader_.join();
    } else {
        // Only once the reader is joined may the read end be closed.
        stopReader();
        if (readEnd_ >= 0) ::close(readEnd_);
        readEnd_ = -1;
    }
    const std::lock_guard guard(lock_);
    return result_;
}

} // namespace velto
