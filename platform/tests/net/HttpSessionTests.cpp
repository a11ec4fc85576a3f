#include "platform/net/HttpSession.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "platform/tests/net/TlsTestServer.hpp"

namespace velto {
namespace {

using testing::TlsTestServer;

// Records every event and signals the completion.
struct Recorder final : HttpTransferDelegate {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::string> events;
    std::optional<HttpResponseHead> head;
    std::string body;
    bool completedOnce = false;
    std::optional<HttpTransferError> error;
    bool refuseData = false;

    void redirected(long status, const std::string& location) override {
        std::lock_guard lock(mutex);
        events.push_back("redirect " + std::to_string(status) + " " + location);
    }
    bool receivedHead(const HttpResponseHead& received) override {
        std::lock_guard lock(mutex);
        events.push_back("head " + std::to_string(received.status));
        head = received;
        return true;
    }
    bool receivedData(std::span<const char> chunk) override {
        std::lock_guard lock(mutex);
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
    bool wait(std::chrono::seconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex);
        return done.wait_for(lock, limit, [this] { return completedOnce; });
    }
};

HttpSessionConfiguration testConfiguration(const TlsTestServer& server) { return server.session(); }

HttpRequest postTo(std::string url) {
    return {std::move(url), "POST", {{"Content-Type", "application/json"}, {"Content-Length", "2"}}, "{}"};
}

std::string answer(std::string status, std::string headers, std::string body) {
    return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

TEST(HttpSessionTest, PostsOverVerifiedTlsAndDeliversTheHeadBeforeTheBody) {
    TlsTestServer server(answer("202 Accepted", "Content-Type: application/json\r\n", R"({"ok":true})"));
    auto recorder = std::make_shared<Recorder>();
    HttpTransfer transfer(postTo("https://feedback.example.test/api/feedback"), testConfiguration(server), recorder);
    transfer.start();
    ASSERT_TRUE(recorder->wait());
    EXPECT_FALSE(recorder->error);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"head 202", "data", "completed"}));
    EXPECT_EQ(recorder->head->announcedLength, 11);
    EXPECT_EQ(recorder->head->header("content-type"), "application/json");
    EXPECT_EQ(recorder->body, R"({"ok":true})");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].find("Expect:"), std::string::npos);
    EXPECT_EQ(requests[0].find("Accept-Encoding"), std::string::npos);
    EXPECT_EQ(requests[0].find("Cookie"), std::string::npos);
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
        configuration.connectTo.push_back("other.example.test:443:127.0.0.1:" + std::to_string(server.port()));
        auto recorder = std::make_shared<Recorder>();
        HttpTransfer transfer(postTo(test.url), configuration, recorder);
        transfer.start();
        ASSERT_TRUE(recorder->wait()) << test.label;
        ASSERT_TRUE(recorder->error) << test.label;
        EXPECT_FALSE(recorder->error->isCancelled()) << test.label;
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
    EXPECT_EQ(recorder->events.front(), "redirect 302 https://feedback.example.test/elsewhere");
    EXPECT_EQ(recorder->events.back(), "completed");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpSessionTest, RefusedChunkStopsAndCancelAndSilenceEndTheTransfer) {
    {
        TlsTestServer server(answer("202 Accepted", "Content-Type: application/json\r\n", std::string(5000, 'x')));
        auto recorder = std::make_shared<Recorder>();
        recorder->refuseData = true;
        HttpTransfer transfer(postTo("https://feedback.example.test/api/feedback"), testConfiguration(server), recorder);
        transfer.start();
        ASSERT_TRUE(recorder->wait());
        ASSERT_TRUE(recorder->error);
        EXPECT_TRUE(recorder->body.empty());
    }
    TlsTestServer silent("");
    {
        auto recorder = std::make_shared<Recorder>();
        HttpTransfer transfer(postTo("https://feedback.example.test/api/feedback"), testConfiguration(silent), recorder);
        transfer.start();
        transfer.cancel();
        ASSERT_TRUE(recorder->wait());
        ASSERT_TRUE(recorder->error);
        EXPECT_EQ(recorder->error->code, HttpTransferError::cancelledCode);
    }
    auto recorder = std::make_shared<Recorder>();
    HttpTransfer transfer(postTo("https://feedback.example.test/api/feedback"), testConfiguration(silent), recorder);
    transfer.start();
    ASSERT_TRUE(recorder->wait());
    ASSERT_TRUE(recorder->error);
    EXPECT_FALSE(recorder->error->isCancelled()) << "a time-out, not a cancellation";
}

} // namespace
} // namespace velto
