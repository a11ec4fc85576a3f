#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/instance/InstanceRequest.hpp"

class QSocketNotifier;

namespace velto {

enum class InstanceChannelError : uint8_t {
    // Another process holds the instance lock.
    heldElsewhere = 0,
    // The lock file or the socket could not be made.
    unavailable = 1,
    // The holder of the lock did not take the request in time.
    noAnswer = 2,
    // The request passes the message limit.
    tooLarge = 3,
};

std::string message(InstanceChannelError error);

// One running instance per user. The first process locks "instance.lock"
// (flock) in a private runtime folder for its whole life and listens on the
// Unix socket "instance" there, read on the main thread through socket
// notifiers. A later process finds the lock taken and forwards its request,
// then waits for the one-byte answer that the first process sends as soon
// as the whole request has arrived. Only a peer of the same user is heard;
// a message past the limit, or broken, is dropped unanswered.
class InstanceChannel {
public:
    using Handler = std::function<void(InstanceRequest)>;

    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    // The first process: takes the lock and listens; `heldElsewhere` when a
    // live process holds it. Needs a Qt application for the notifiers.
    static std::expected<std::unique_ptr<InstanceChannel>, InstanceChannelError> claim(const std::string& folder,
                                                                                      Handler handler);
    // A later process: delivers `request`, waiting at most `timeout` in all.
    static std::expected<void, InstanceChannelError> forward(
        const std::string& folder, const InstanceRequest& request,
        std::chrono::milliseconds timeout = std::chrono::seconds(2));

    static constexpr const char* lockName = "instance.lock";
    static constexpr const char* socketName = "instance";

private:
    struct Connection;
    InstanceChannel(int lock, int listener, Handler handler);
    void acceptPending();
    void readFrom(uint64_t id);
    void drop(uint64_t id);

    int lock_ = -1;
    int listener_ = -1;
    Handler handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<uint64_t, std::unique_ptr<Connection>> connections_;
    uint64_t nextConnection_ = 0;
};

// The private runtime folder of the user's instance: "$XDG_RUNTIME_DIR/velto",
// else "$TMPDIR/velto-<uid>" ("/tmp" without TMPDIR). Made with mode 0700;
// refused (errno) unless it is a real folder owned by the user and closed to others.
std::expected<std::string, int> instanceRuntimeFolder();

} // namespace velto
