/*
 * Provides a small HTTP or HTTPS server that runs inside the test process on a loopback port
 * chosen by the system. Its constructor opens the socket and starts one thread, which accepts
 * connections one at a time, reads a whole request, records it and plays back the script chosen
 * for that connection. Tests set scripts and read recorded requests from their own thread, so that
 * shared state sits behind a mutex, while the stop flag and the connection count are atomic.
 * Destruction sets the flag and joins the thread before releasing what it uses.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/net/HttpSession.hpp"

namespace velto::testing {

// A scripted answer: raw pieces sent in turn with a pause before each one
// after the first, then the bytes of a file, then either a close or silence
// until the client hangs up.
struct TlsTestAnswer {
    std::vector<std::string> pieces;
    std::chrono::milliseconds pause{0};
    // Path of a file sent after the pieces; empty for none. No header is added for it, so the
    // pieces must hold the head.
    std::string bodyFile;
    // Keeps the connection open after the last byte, for clients that must run into a time-out or
    // cancel.
    bool stallAtEnd = false;
};

enum class TestServerMode { tls, plain };

// An HTTPS server on 127.0.0.1 with the committed test certificate (or a
// plain HTTP one). It records each request (head and body) and answers the
// connections in turn with its scripts, the last one repeated: a fixed raw
// response (silence when it is empty) or a script.
class TlsTestServer {
public:
    static std::string fixture(const std::string& name) { return std::string(VELTO_NET_TEST_FIXTURES) + "/" + name; }
    static constexpr const char* host = "feedback.example.test";

    // An empty response sets stallAtEnd, which is how "" comes to mean silence; any other response
    // is sent whole and the connection is then closed.
    static TlsTestAnswer raw(std::string response) { return TlsTestAnswer{{response}, {}, {}, response.empty()}; }

    explicit TlsTestServer(std::string response) : TlsTestServer(raw(std::move(response))) {}

    // Answers each request by what `route` makes of its head and body.
    explicit TlsTestServer(std::function<TlsTestAnswer(const std::string& request)> route)
        : TlsTestServer(TlsTestAnswer{}) {
        // The delegated constructor has already started the thread, so the route is stored under
        // the lock that handle() holds when it looks at it.
        std::lock_guard lock(mutex_);
        route_ = std::move(route);
    }

    explicit TlsTestServer(TlsTestAnswer answer, TestServerMode mode = TestServerMode::tls)
        : TlsTestServer(std::vector<TlsTestAnswer>{std::move(answer)}, mode) {}

    explicit TlsTestServer(std::vector<TlsTestAnswer> answers, TestServerMode mode = TestServerMode::tls)
        : answers_(std::move(answers)) {
        // There must be at least one script: serve() picks with size() - 1, which would wrap round
        // on an empty list.
        if (answers_.empty()) answers_.push_back(raw({}));
        std::signal(SIGPIPE, SIG_IGN); // a client that hung up must not end the test
        // In plain mode context_ stays null, and serve() tells the two modes apart by that.
        if (mode == TestServerMode::tls) {
            context_ = SSL_CTX_new(TLS_server_method());
            if (SSL_CTX_use_certificate_file(context_, fixture("server.pem").c_str(), SSL_FILETYPE_PEM) != 1 ||
                SSL_CTX_use_PrivateKey_file(context_, fixture("server.key").c_str(), SSL_FILETYPE_PEM) != 1)
                throw std::runtime_error("test certificate");
        }
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, so bind() takes a free one, and getsockname() below reads back
        // which. Servers in parallel tests therefore do not collide.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0)
            throw std::runtime_error("listen");
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, because serve() uses the context and the listening socket from the outset.
        thread_ = std::thread([this] { serve(); });
    }

    ~TlsTestServer() {
        // The server's loops check this flag between polls of at most 50 ms. The join must come
        // before the socket is closed and the context freed, since the thread uses both.
        stopping_ = true;
        thread_.join();
        ::close(listener_);
        if (context_ != nullptr) SSL_CTX_free(context_);
    }

    int port() const { return port_; }
    // Maps port 443 of the test host to this server's port. The URL keeps its host name, so the
    // certificate is still checked against that name.
    std::string connectTo() const { return std::string(host) + ":443:127.0.0.1:" + std::to_string(port_); }

    // A session that trusts the test CA, reaches this server for the test
    // host, and gives up within seconds.
    HttpSessionConfiguration session() const {
        HttpSessionConfiguration configuration;
        configuration.caFile = fixture("test-ca.pem");
        configuration.connectTo = {connectTo()};
        configuration.connectTimeoutSeconds = 2;
        configuration.idleTimeoutSeconds = 1;
        configuration.totalTimeoutSeconds = 2;
        return configuration;
    }

    std::vector<std::string> requests() const {
        // The server thread may be appending, so the caller gets a copy made under the lock.
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // Connections accepted so far.
    int connections() const { return connections_.load(); }

    // Replaces the scripts, for answers that name the server's own port.
    void setAnswers(std::vector<TlsTestAnswer> answers) {
        // Takes effect with the next connection, and the index goes on counting instead of
        // starting afresh: with two new scripts set after two connections, the next one has index
        // 2 and gets the second script.
        std::lock_guard lock(mutex_);
        answers_ = std::move(answers);
        if (answers_.empty()) answers_.push_back(raw({}));
    }

private:
    // One accepted connection, over TLS or plain.
    struct Connection {
        SSL* ssl = nullptr;
        int fd = -1;
        // Bytes that the TLS layer has already decrypted no longer show on the socket, so poll()
        // alone would miss them.
        int pending() const { return ssl != nullptr ? SSL_pending(ssl) : 0; }
        int read(char* buffer, int size) const {
            return ssl != nullptr ? SSL_read(ssl, buffer, size) : static_cast<int>(::recv(fd, buffer, size, 0));
        }
        int write(const char* bytes, int size) const {
            // MSG_NOSIGNAL covers the plain socket; for SSL_write the constructor ignores SIGPIPE.
            return ssl != nullptr ? SSL_write(ssl, bytes, size)
                                  : static_cast<int>(::send(fd, bytes, static_cast<std::size_t>(size), MSG_NOSIGNAL));
        }
    };

    std::vector<TlsTestAnswer> answers_;
    std::atomic<int> connections_ = 0;
    std::function<TlsTestAnswer(const std::string&)> route_;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    // Guards answers_, route_ and requests_.
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;

    // Waits at most 50 ms, so callers get back to the stop flag. A hang-up or an error also counts
    // as readable; the read that follows tells them apart.
    bool readable(int fd) {
        pollfd entry{fd, POLLIN, 0};
        return ::poll(&entry, 1, 50) > 0;
    }

    void serve() {
        while (!stopping_) {
            if (!readable(listener_)) continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            const std::size_t index = static_cast<std::size_t>(connections_++);
            TlsTestAnswer answer;
            {
                std::lock_guard lock(mutex_);
                // Copied under the lock because setAnswers() may replace the list. With two
                // scripts, connections 0, 1, 2 and 3 get scripts 0, 1, 1 and 1.
                answer = answers_[std::min(index, answers_.size() - 1)];
            }
            if (context_ == nullptr) {
                handle(Connection{nullptr, client}, answer);
            } else {
                SSL* ssl = SSL_new(context_);
                SSL_set_fd(ssl, client);
                // A failed handshake, such as a client that rejects the certificate, skips
                // handle(): the connection is counted but no request is recorded.
                if (SSL_accept(ssl) == 1) handle(Connection{ssl, client}, answer);
                SSL_shutdown(ssl);
                SSL_free(ssl);
            }
            ::close(client);
        }
    }

    void handle(const Connection& connection, TlsTestAnswer answer) {
        const int client = connection.fd;
        std::string received;
        // npos stands for a head that has not fully arrived.
        std::size_t expected = std::string::npos;
        char buffer[4096];
        while (!stopping_) {
            if (connection.pending() == 0 && !readable(client)) continue;
            const int count = connection.read(buffer, sizeof buffer);
            if (count <= 0) break;
            received.append(buffer, static_cast<std::size_t>(count));
            const auto end = received.find("\r\n\r\n");
            // The head may come in several reads, so the search runs over everything received so
            // far.
            if (end == std::string::npos) continue;
            if (expected == std::string::npos) {
                // Without a Content-Length inside the head the request ends at the blank line. The
                // 16 skips "Content-Length: ", whose spelling must match exactly. With the blank
                // line at offset 100 and a length of 2, the request is complete at 100 + 4 + 2 =
                // 106 bytes.
                std::size_t length = 0;
                const auto at = received.find("Content-Length: ");
                if (at != std::string::npos && at < end) length = std::stoul(received.substr(at + 16));
                expected = end + 4 + length;
            }
            if (received.size() >= expected) break;
        }
        {
            // The route runs with the mutex held, so it must not call requests() or setAnswers()
            // on this server: that would deadlock. A request cut short by a hang-up is recorded as
            // far as it came.
            std::lock_guard lock(mutex_);
            requests_.push_back(received);
            if (route_) answer = route_(received);
        }
        for (std::size_t index = 0; index < answer.pieces.size(); ++index) {
            if (index > 0) std::this_thread::sleep_for(answer.pause);
            if (!send(connection, answer.pieces[index])) return;
        }
        if (!answer.bodyFile.empty()) {
            std::FILE* file = std::fopen(answer.bodyFile.c_str(), "rb");
            if (file == nullptr) return;
            std::vector<char> block(1 << 20);
            std::size_t count = 0;
            while (!stopping_ && (count = std::fread(block.data(), 1, block.size(), file)) > 0)
                if (!send(connection, std::string_view(block.data(), count))) break;
            std::fclose(file);
        }
        // Silent until the client hangs up (or the server stops).
        while (answer.stallAtEnd && !stopping_)
            if (readable(client) && connection.read(buffer, sizeof buffer) <= 0) break;
    }

    // Loops because a write may take just part of the bytes. Each write is capped at 1 MiB, which
    // also keeps the size within an int. Returns false once the client is gone; an empty piece
    // succeeds without a write.
    bool send(const Connection& connection, std::string_view bytes) {
        while (!bytes.empty()) {
            const int count =
                connection.write(bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
            if (count <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(count));
        }
        return true;
    }
};

} // namespace velto::testing
