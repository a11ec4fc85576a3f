#pragma once

#include <cstdint>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace velto {

// What one output stream of a publish command delivered: the first bytes,
// how many bytes came in all (saturating), and whether its end was read.
// The empty result stands for a stream of a command that never started.
struct VeltoPublishCaptureResult {
    std::vector<uint8_t> bytes;
    uint64_t observedBytes = 0;
    bool reachedEOF = true;

    friend bool operator==(const VeltoPublishCaptureResult&, const VeltoPublishCaptureResult&) = default;
};

// Collects one output stream of a publish command through a pipe, on a
// reader thread of its own that keeps reading (counting and dropping past
// the limit), so the command never blocks on a full pipe.
class VeltoBoundedPublishCapture {
public:
    static constexpr std::size_t maximumBytes = 65536;
    static constexpr double endOfStreamWait = 1.0;

    // The pipe, close-on-exec at both ends; `isOpen()` is false when it could
    // not be made.
    VeltoBoundedPublishCapture();
    ~VeltoBoundedPublishCapture();
    VeltoBoundedPublishCapture(const VeltoBoundedPublishCapture&) = delete;
    VeltoBoundedPublishCapture& operator=(const VeltoBoundedPublishCapture&) = delete;

    bool isOpen() const { return readEnd_ >= 0 && writeEnd_ >= 0 && wakeUp_ >= 0; }
    // The descriptor the command writes to; -1 once closed.
    int writeEnd() const { return writeEnd_; }
    void closeWriteEnd();

    // Starts the reader.
    void start();
    // Waits up to a second for the end of the stream; when it does not come
    // (a background job still holds the write end) the reader is stopped and
    // joined before the read end is closed. Then the result.
    VeltoPublishCaptureResult finish();

private:
    void read();
    void stopReader();

    int readEnd_ = -1;
    int writeEnd_ = -1;
    int wakeUp_ = -1; // an eventfd that ends the reader's poll
    std::thread reader_;
    std::binary_semaphore completion_{0};
    std::mutex lock_;
    VeltoPublishCaptureResult result_{{}, 0, false};
};

} // namespace velto
