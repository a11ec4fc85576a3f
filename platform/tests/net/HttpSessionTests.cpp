/*
 * Drives HTTP transfers against a local scripted server and checks both what reaches the delegate
 * and what reaches the wire. A typical test builds a configuration, hands it to a transfer with a
 * request and a recording delegate, starts it and blocks until completion is signalled; then it
 * compares the recorded events, error and body with what the server was told to send. The tests
 * about program start and exit run in child processes instead, because they depend on the state of
 * the whole process.
 */
#include "platform/net/HttpSession.hpp"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <thread>

#include "platform/tests/net/TlsTestServer.hpp"

namespace velto {
namespace {

using testing::TlsTestServer;

// Records every event and signals the completion.
struct Recorder final : HttpTransferDelegate {
    // Guards the fields below while callbacks may still arrive; the tests read them without it
    // once wait() has returned true.
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::string> events;
    std::optional<HttpResponseHead> head;
    std::string body;
    // The condition wait() checks. Because it is stored, a completion that comes before wait() is
    // called is not lost, and a spurious wake-up does not end the wait.
    bool completedOnce = false;
    std::optional<HttpTransferError> error;
    bool refuseData = false;
    std::optional<std::string> resolved;

    void redirected(long status, const std::string& location) override {
        std::lock_guard lock(mutex);
        events.push_back("redirect " + std::to_string(status) + " " + location);
    }
    // Calls the shorter overload before taking the lock, since that overload locks the same mutex,
    // which is not recursive: locking first would deadlock.
    void redirected(long status, const std::string& location, const std::optional<std::string>& target) override {
        redirected(status, location);
        std::lock_guard lock(mutex);
        resolved = target;
    }
    bool receivedHead(const HttpResponseHead& received) override {
        std::lock_guard lock(mutex);
        events.push_back("head " + std::to_string(received.status));
        head = received;
        return true;
    }
    bool receivedData(std::span<const char> chunk) override {
        std::lock_guard lock(mutex);
        // Refuses before anything is recorded, so a refused chunk leaves neither a "data" event
        // nor bytes in `body`.
        if (refuseData) return false;
        events.push_back("data");
        body.append(chunk.data(), chunk.size());
        return true;
    }
    void completed(std::optional<HttpTransferError> result) override {
        std::lock_guard lock(mutex);
        events.push_back("completed");
        error = result;
        completedOnce = true;
        done.notify_all();
    }
    // Returns false if no completion came within the limit, so a transfer that hangs fails its
    // test instead of blocking the run. The lock is released while waiting, which lets the
    // callbacks record.
    bool wait(std::chrono::seconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex);
        return done.wait_for(lock, limit, [this] { return completedOnce; });
    }
};

HttpSessionConfiguration testConfiguration(const TlsTestServer& server) { return server.session(); }

// The announced Content-Length of 2 is the size of the body "{}"; change both together.
HttpRequest postTo(std::string url) {
    return {std::move(url), "POST", {{"Content-Type", "application/json"}, {"Content-Length", "2"}}, "{}"};
}

// Each line in `headers` must end in CRLF, because Content-Length is appended straight after it.
// The length comes from the body: {"ok":true} is announced as 11. "Connection: close" tells the
// client not to reuse the connection, which the server closes after each answer.
std::string answer(std::string status, std::string headers, std::string body) {
    return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// libcurl, with the many libraries it brings, is loaded by the first use of
// the network, not when the program starts. Checked in a fresh process.
TEST(HttpSessionTest, LibcurlIsLoadedOnlyWhenFirstUsed) {
    // The threadsafe style runs the test binary anew for the child, so libraries that earlier
    // tests loaded into this process do not count.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 0 needs libcurl absent at first, the URL normalised
    // with its trailing slash, and libcurl present afterwards. RTLD_NOLOAD makes dlopen a query
    // that loads nothing itself. _Exit ends the child without running exit handlers.
    EXPECT_EXIT(
        {
            const bool loadedAtStart = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD) != nullptr;
            const bool normalized = normalizedHttpURL("https://example.com") == "https://example.com/";
            const bool loadedAfter = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD) != nullptr;
            std::_Exit(!loadedAtStart && normalized && loadedAfter ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Reports its completion on standard error, slowly: an exit that does not
// wait for the worker ends the process before the report.
struct SlowReporter final : HttpTransferDelegate {
    void redirected(long, const std::string&) override {}
    bool receivedHead(const HttpResponseHead&) override { return true; }
    bool receivedData(std::span<const char>) override { return true; }
    void completed(std::optional<HttpTransferError> error) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The parent matches this text on the child's standard error. A direct write leaves
        // nothing in a stream buffer that would have to be flushed while the process is ending.
        const std::string report = error && error->isCancelled() ? "worker ended: cancelled\n" : "worker ended\n";
        (void)::write(STDERR_FILENO, report.data(), report.size());
    }
};

// A transfer the program still holds when it ends; a global, so the leak
// checker counts it as reachable.
HttpTransfer* volatile heldAtExit = nullptr;

// A worker still inside a TLS handshake when the program exits, whether its
// transfer was destroyed or is still held, is cancelled and waited for
// before libcurl and its TLS library are torn down.
TEST(HttpSessionTest, ExitWaitsForRunningWorkers) {
    // The child starts as a fresh process, so no threads or libcurl state from other tests take
    // part in its exit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool destroyed : {true, false}) {
        // The kernel completes the TCP connection from the listener's backlog, but nobody accepts
        // it or answers the TLS hello, so the worker has nothing to go on with. std::exit then
        // runs the exit handlers, which _Exit would skip. The parent wants both code 0 and the
        // cancellation report: code 0 alone would also come from an exit that did not wait. Code 2
        // means that the listener could not be set up.
        EXPECT_EXIT(
            {
                // Accepts connections in its backlog and never answers.
                const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                socklen_t length = sizeof address;
                if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                    ::listen(listener, 8) != 0 ||
                    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
                    std::_Exit(2);
                HttpSessionConfiguration configuration;
                configuration.caFile = TlsTestServer::fixture("test-ca.pem");
                configuration.connectTo = {std::string(TlsTestServer::host) + ":443:127.0.0.1:" +
                                           std::to_string(ntohs(address.sin_port))};
                auto transfer = std::make_unique<HttpTransfer>(postTo("https://feedback.example.test/api/feedback"),
                                                               configuration, std::make_shared<SlowReporter>());
                transfer->start();
                if (destroyed) transfer.reset();
                else heldAtExit = transfer.release(); // still held when the program ends
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "worker ended: cancelled")
            << (destroyed ? "destroyed" : "held");
    }
}

// The plain successful exchange, checked from both ends: the order of events at the delegate, and
// the raw request as the server received it.
TEST(HttpSessionTest, PostsOverVerifiedTlsAndDeliversTheHeadBeforeTheBody) {
    TlsTestServer server(answer("202 Accepted", "Content-Type: application/json\r\n", R"({"ok":true})"));
    auto recorder = std::make_shared<Recorder>();
    HttpTransfer transfer(postTo("https://feedback.example.test/api/feedback"), testConfiguration(server), recorder);
    transfer.start();
    ASSERT_TRUE(recorder->wait());
    EXPECT_FALSE(recorder->error);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"head 202", "data", "completed"}));
    // Eleven is the length of {"ok":true}, taken from the Content-Length that answer() wrote.
    EXPECT_EQ(recorder->head->announcedLength, 11);
    // Asked for in lower case although the server sent "Content-Type", so the lookup must not
    // depend on case.
    EXPECT_EQ(recorder->head->header("content-type"), "application/json");
    EXPECT_EQ(recorder->body, R"({"ok":true})");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The raw request must be free of headers the caller did not ask for: no Expect, no offer of
    // compressed answers and no cookies.
    EXPECT_EQ(requests[0].find("Expect:"), std::string::npos);
    EXPECT_EQ(requests[0].find("Accept-Encoding"), std::string::npos);
    EXPECT_EQ(requests[0].find("Cookie"), std::string::npos);
    // The body follows the blank line directly and ends the request, with no chunk framing around
    // it.
    EXPECT_TRUE(requests[0].ends_with("\r\n\r\n{}"));
}

TEST(HttpSessionTest, RefusesWhatThePolicyForbids) {
    TlsTestServer server(answer("202 Accepted", "Content-Type: application/json\r\n", "{}"));
    struct Case {
        const char* label;
        std::string url;
        bool trustTestCA;
    };
    const Case cases[] = {
        {"plain HTTP", "http://feedback.example.test/api/feedback", true},
        {"an unknown CA", "https://feedback.example.test/api/feedback", false},
        {"a host the certificate does not name", "https://other.example.test/api/feedback", true},
    };
    for (const auto& test : cases) {
        auto configuration = testConfiguration(server);
        if (!test.trustTestCA) configuration.caFile.clear(); // the system store, which lacks the test CA
        // Routes the second host name to this same server. Without it that case could fail on the
        // name lookup and would say nothing about the certificate check.
        configuration.connectTo.push_back("other.example.test:443:127.0.0.1:" + std::to_string(server.port()));
        auto recorder = std::make_shared<Recorder>();
        HttpTransfer transfer(postTo(test.url), configuration, recorder);
        transfer.start();
        ASSERT_TRUE(recorder->wait()) << test.label;
        ASSERT_TRUE(recorder->error) << test.label;
        EXPECT_FALSE(recorder->error->isCancelled()) << test.label;
        // A lone completion shows that no head or body was handed over before the refusal.
        EXPECT_EQ(recorder->events, std::vector<std::string>{"completed"}) << test.label;
    }
}

TEST(HttpSessionTest, RedirectIsReportedAndNeverFollowed) {
    TlsTestServer server(answer("302 Found", "Location: https://feedback.example.test/elsewhere\r\nContent-Type: text/html\r\n",
                                "<p>moved</p>"));
    auto recorder = std::make_shared<Recorder>();
    HttpTransfer transfer(postTo("https://feedback.example.test/api/feedback"), testConfiguration(server), recorder);
    transfer.start();
    ASSERT_TRUE(recorder->wait());
    // Checks just the first and last events, so whether the redirect's own body is delivered in
    // between is left open.
    EXPECT_EQ(recorder->events.front(), "redirect 302 https://feedback.example.test/elsewhere");
    EXPECT_EQ(recorder->events.back(), "completed");
    // The Location names the same host, which connectTo maps to this server, so a followed
    // redirect would show up here as a second request.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpSessionTest, RefusedChunkStopsAndCancelAndSilenceEndTheTransfer) {
    {
        TlsTestServer server(answer("202 Accepted", "Content-Type: application/json\r\n", std::string(5000, 'x')));
        auto recorder = std::make_shared<Recorder>();
        // The first chunk is turned down, and that must end the transfer with an error although
        // the server's answer was in order.
        recorder->refuseData = true;
        HttpTransfer transfer(postTo("https://feedback.example.test/api/feedback"), testConfiguration(server), recorder);
        transfer.start();
        ASSERT_TRUE(recorder->wait());
        ASSERT_TRUE(recorder->error);
        EXPECT_TRUE(recorder->body.empty());
    }
    // An empty response makes the server read the request and then stay silent, so both transfers
    // below can end only from the client's side.
    TlsTestServer silent("");
    {
        auto recorder = std::make_shared<Recorder>();
        HttpTransfer transfer(postTo("https://feedback.example.test/api/feedback"), testConfiguration(silent), recorder);
        transfer.start();
        // Cancelled directly after the start, so the transfer may be at any stage; the result must
        // be the cancellation code in each case.
        transfer.cancel();
        ASSERT_TRUE(recorder->wait());
        ASSERT_TRUE(recorder->error);
        EXPECT_EQ(recorder->error->code, HttpTransferError::cancelledCode);
    }
    // Nothing cancels this one. The server's session() allows one second of idling and two in
    // total, well inside the ten seconds that wait() grants.
    auto recorder = std::make_shared<Recorder>();
    HttpTransfer transfer(postTo("https://feedback.example.test/api/feedback"), testConfiguration(silent), recorder);
    transfer.start();
    ASSERT_TRUE(recorder->wait());
    ASSERT_TRUE(recorder->error);
    EXPECT_FALSE(recorder->error->isCancelled()) << "a time-out, not a cancellation";
}

TEST(HttpSessionTest, RedirectCarriesItsLocationResolvedAgainstTheRequest) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"../b/c.png?x=1", "https://feedback.example.test/a/b/c.png?x=1"},
        {"//other.example.test/d.png", "https://other.example.test/d.png"},
        {"http://[::1", std::nullopt},
    };
    for (const auto& [location, expected] : cases) {
        TlsTestServer server(answer("301 Moved", "Location: " + std::string(location) + "\r\n", ""));
        auto recorder = std::make_shared<Recorder>();
        HttpTransfer transfer({"https://feedback.example.test/a/z/y.png", "GET", {}, {}}, testConfiguration(server), recorder);
        transfer.start();
        ASSERT_TRUE(recorder->wait());
        EXPECT_EQ(recorder->resolved, expected) << location;
    }
}

TEST(HttpSessionTest, PinnedPartsOverPlainHttpWithTheSocketJudged) {
    // One server serves both rounds, which lets the request count at the end cover them together.
    TlsTestServer server(testing::TlsTestServer::raw(answer("200 OK", "", "image")), testing::TestServerMode::plain);
    const std::string port = std::to_string(server.port());
    for (const bool admitted : {true, false}) {
        HttpSessionConfiguration configuration;
        configuration.protocols = "http,https";
        configuration.withoutProxy = true;
        // A name nothing resolves: only the pinned address can be reached.
        configuration.pinnedAddresses = {"pinned.invalid:" + port + ":127.0.0.1"};
        // These parts replace the request's own URL, which names a different host that must not be
        // contacted.
        configuration.urlParts = HttpURLParts{"http", "pinned.invalid", port, "/a%20b.png", "q=1"};
        configuration.totalTimeoutMilliseconds = 10'000;
        std::vector<std::string> judged;
        // Captures `judged` and `admitted` by reference; both are declared before the transfer and
        // so outlive it.
        configuration.admitsSocketAddress = [&](int family, std::span<const uint8_t> address) {
            judged.push_back(std::to_string(family == AF_INET) + ":" + std::to_string(address[0]) + "." +
                             std::to_string(address[3]));
            return admitted;
        };
        auto recorder = std::make_shared<Recorder>();
        HttpTransfer transfer({"http://ignored.invalid/", "GET", {}, {}}, configuration, recorder);
        transfer.start();
        ASSERT_TRUE(recorder->wait());
        // A single entry means that the check was asked once, and about the pinned address.
        EXPECT_EQ(judged, std::vector<std::string>{"1:127.1"});
        // A refused address must end in an error, an admitted one must not.
        EXPECT_EQ(recorder->error.has_value(), !admitted);
        if (admitted) {
            EXPECT_EQ(recorder->body, "image");
        }
    }
    // One request for two rounds: the admitted round sent it, and the refused one must not have
    // got that far.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The escaped space arrives as %20, neither decoded nor escaped a second time, and the Host
    // header carries the pinned name with its port.
    EXPECT_TRUE(requests[0].starts_with("GET /a%20b.png?q=1 HTTP/1.1\r\nHost: pinned.invalid:" + port + "\r\n"))
        << requests[0];
}

} // namespace
} // namespace velto
