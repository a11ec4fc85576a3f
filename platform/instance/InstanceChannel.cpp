/*
 * Lets one process own a folder through a file lock and take requests from later processes over a
 * Unix socket beside it. The owner's side starts in claim, which locks, binds and listens; Qt's
 * event loop then drives acceptPending for new peers and readFrom for their bytes, and drop ends a
 * connection whether it succeeded, broke or ran out of time. The sender's side, forward, encodes a
 * request, connects, sends it and waits for one byte. Connections are kept by number, so a late
 * signal for one already gone finds nothing.
 */
#include "platform/instance/InstanceChannel.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <QSocketNotifier>
#include <QTimer>

namespace velto {
namespace {

// How long a connected peer may take to send its whole request.
constexpr int connectionLifetimeMilliseconds = 10000;

std::optional<sockaddr_un> socketAddress(const std::string& folder) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = folder + "/" + InstanceChannel::socketName;
    // The ending zero needs room too: sun_path holds 108 bytes on Linux, so a path of 107 bytes
    // fits and one of 108 gives none.
    if (path.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool peerIsSameUser(int socket) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    // The kernel supplies these credentials, so nothing the peer sends can change them. A failed
    // query counts as another user.
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::geteuid();
}

using Clock = std::chrono::steady_clock;

int remainingMilliseconds(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Not below zero, since poll takes a negative timeout as endless.
    return left > 0 ? static_cast<int>(left) : 0;
}

// Connects, retrying while the holder of the lock is not yet listening.
int connectBefore(const sockaddr_un& address, Clock::time_point deadline) {
    while (true) {
        // A fresh socket for each try: POSIX leaves a socket's state unspecified after a failed
        // connect.
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0) return -1;
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return socket;
        ::close(socket);
        // Looked at after the try, so even a zero timeout attempts one connection.
        if (remainingMilliseconds(deadline) == 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool sendAll(int socket, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        pollfd entry{socket, POLLOUT, 0};
        if (::poll(&entry, 1, remainingMilliseconds(deadline)) <= 0) return false;
        // MSG_NOSIGNAL turns a peer that hung up into an error instead of a SIGPIPE that would end
        // the process; MSG_DONTWAIT keeps a full buffer from blocking past the deadline.
        const ssize_t written = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return false;
        }
        // A send may take only part: of 100 bytes with 60 written, the last 40 go round again.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

struct InstanceChannel::Connection {
    int socket = -1;
    std::string received;
    // Both deleted later: either may be signalling when the connection goes.
    QSocketNotifier* notifier = nullptr;
    QTimer* expiry = nullptr;

    ~Connection() {
        if (notifier) {
            // Switched off before the descriptor is closed below, as the system may give the same
            // number to the next file opened.
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        if (expiry) {
            expiry->stop();
            expiry->deleteLater();
        }
        if (socket >= 0) ::close(socket);
    }
};

std::string message(InstanceChannelError error) {
    switch (error) {
    case InstanceChannelError::heldElsewhere: return "Another Velto instance is running.";
    case InstanceChannelError::unavailable: return "Velto could not set up its instance channel.";
    case InstanceChannelError::noAnswer: return "The running Velto instance did not answer.";
    case InstanceChannelError::tooLarge: return "The request is too large for the running Velto instance.";
    }
    return {};
}

InstanceChannel::InstanceChannel(int lock, int listener, Handler handler)
    : lock_(lock), listener_(listener), handler_(std::move(handler)) {
    notifier_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { acceptPending(); });
}

// Connections and the notifier go first because their signals call back into this object. The lock
// goes last, so a successor can't hold it while this listener is open. The socket's file stays
// behind for the next claim to remove.
InstanceChannel::~InstanceChannel() {
    connections_.clear();
    notifier_.reset();
    ::close(listener_);
    ::close(lock_); // releases the lock
}

std::expected<std::unique_ptr<InstanceChannel>, InstanceChannelError> InstanceChannel::claim(const std::string& folder,
                                                                                              Handler handler) {
    const std::optional<sockaddr_un> address = socketAddress(folder);
    if (!address) return std::unexpected(InstanceChannelError::unavailable);
    const std::string lockPath = folder + "/" + lockName;
    // The folder must exist already, as O_CREAT makes only the file. O_CLOEXEC matters for the
    // lock: a child program that inherited the descriptor would keep it held after this process
    // ended.
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) return std::unexpected(InstanceChannelError::unavailable);
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        // Read before close, which may change errno.
        const bool held = errno == EWOULDBLOCK;
        ::close(lock);
        return std::unexpected(held ? InstanceChannelError::heldElsewhere : InstanceChannelError::unavailable);
    }
    // Holding the lock, any socket left here belongs to an ended instance.
    ::unlink(address->sun_path);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // A peer that connects between bind and listen is refused; the retries in connectBefore cover
    // that gap.
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
        ::listen(listener, 16) != 0) {
        if (listener >= 0) ::close(listener);
        ::close(lock);
        return std::unexpected(InstanceChannelError::unavailable);
    }
    return std::unique_ptr<InstanceChannel>(new InstanceChannel(lock, listener, std::move(handler)));
}

void InstanceChannel::acceptPending() {
    while (true) {
        // One signal may stand for several peers, so this takes them until accept4 fails, which
        // the non-blocking listener does once its queue is empty.
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket < 0) return;
        if (!peerIsSameUser(socket)) {
            ::close(socket);
            continue;
        }
        // Unlike descriptors, these numbers are not reused, so an old signal can't reach a newer
        // connection.
        const uint64_t id = ++nextConnection_;
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        connection->notifier = new QSocketNotifier(socket, QSocketNotifier::Read);
        QObject::connect(connection->notifier, &QSocketNotifier::activated, [this, id] { readFrom(id); });
        connection->expiry = new QTimer();
        connection->expiry->setSingleShot(true);
        QObject::connect(connection->expiry, &QTimer::timeout, [this, id] { drop(id); });
        // Arriving bytes don't restart the timer: a peer that sends one byte now and then is still
        // dropped after 10 seconds.
        connection->expiry->start(connectionLifetimeMilliseconds);
        connections_.emplace(id, std::move(connection));
    }
}

void InstanceChannel::readFrom(uint64_t id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) return;
    Connection& connection = *found->second;
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(connection.socket, buffer, sizeof(buffer));
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) return; // more to come
        if (count <= 0) return drop(id);                               // ended before the whole request
        connection.received.append(buffer, static_cast<std::size_t>(count));
        if (connection.received.size() < InstanceMessage::headerBytes) continue;
        const std::size_t total = InstanceMessage::headerBytes + InstanceMessage::bodyLength(connection.received);
        // A header announcing 10 makes the total 14: with 9 bytes the loop reads on, 14 complete
        // the message and 15 drop it, since a connection carries one message. The limit is tested
        // as soon as the header is in, before an oversized body is gathered.
        if (total > InstanceMessage::maximumBytes || connection.received.size() > total) return drop(id);
        if (connection.received.size() < total) continue;

        std::optional<InstanceRequest> request =
            InstanceMessage::decode(std::string_view(connection.received).substr(InstanceMessage::headerBytes));
        if (request) {
            // Says that the request arrived and could be decoded, not that the handler is done.
            // After a broken body the sender sees the stream end instead.
            const char answer = 1;
            [[maybe_unused]] const ssize_t sent = ::send(connection.socket, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        // From here the connection reference dangles, while request owns its strings. Dropping
        // first means that a slow handler doesn't keep the peer's socket open.
        drop(id);
        if (request && handler_) handler_(std::move(*request));
        return;
    }
}

// Erasing a number that is already gone does nothing.
void InstanceChannel::drop(uint64_t id) { connections_.erase(id); }

std::expected<void, InstanceChannelError> InstanceChannel::forward(const std::string& folder,
                                                                   const InstanceRequest& request,
                                                                   std::chrono::milliseconds timeout) {
    const std::optional<std::string> encoded = InstanceMessage::encode(request);
    if (!encoded) return std::unexpected(InstanceChannelError::tooLarge);
    const std::optional<sockaddr_un> address = socketAddress(folder);
    if (!address) return std::unexpected(InstanceChannelError::unavailable);
    // Connecting, sending and waiting share this deadline: if 300 of 2000 ms go on connecting,
    // 1700 remain for the rest.
    const Clock::time_point deadline = Clock::now() + timeout;
    const int socket = connectBefore(*address, deadline);
    if (socket < 0) return std::unexpected(InstanceChannelError::noAnswer);
    char answer = 0;
    pollfd entry{socket, POLLIN, 0};
    // The order counts: the listener's user is checked before any of the request is sent, and poll
    // bounds the recv that could otherwise block. A closed connection also wakes poll, but recv
    // then gives 0 and the request counts as unanswered.
    const bool answered = peerIsSameUser(socket) && sendAll(socket, *encoded, deadline) &&
                          ::poll(&entry, 1, remainingMilliseconds(deadline)) > 0 && ::recv(socket, &answer, 1, 0) == 1;
    ::close(socket);
    if (!answered) return std::unexpected(InstanceChannelError::noAnswer);
    return {};
}

std::expected<std::string, int> instanceRuntimeFolder() {
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative path is passed over, as it would name another folder from each working directory.
    if (runtime && *runtime == '/') {
        folder = std::string(runtime) + "/velto";
    } else {
        const char* temporary = std::getenv("TMPDIR");
        const std::string base = temporary && *temporary == '/' ? temporary : "/tmp";
        folder = base + "/velto-" + std::to_string(::geteuid());
    }
    // Makes the last folder only, so a missing parent is an error. EEXIST may also mean a file or
    // another user's folder, which the checks below refuse.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno);
    // The owner check and the mode change go through this one descriptor, so both concern the same
    // folder even if its name is moved meanwhile.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return std::unexpected(errno);
    // A mode of 0755 has the bits 055 for group and others and is set to 0700; 0700 has none and
    // is left as it is.
    struct stat status {};
    const bool owned = ::fstat(descriptor, &status) == 0 && status.st_uid == ::geteuid();
    // Ours but opened up by someone: close it again.
    const bool closed = owned && ((status.st_mode & 077) == 0 || ::fchmod(descriptor, 0700) == 0);
    ::close(descriptor);
    if (!owned) return std::unexpected(EPERM);
    if (!closed) return std::unexpected(EACCES);
    return folder;
}

} // namespace velto
