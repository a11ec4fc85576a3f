/*
 * Runs the remote image transport against small servers on the loopback interface and compares
 * each outcome as text, either the number of body bytes or the failure sentence. Raw HTTP answers
 * are scripted, a server hands them out in turn, and the transport is built with rules that admit
 * that server's port and resolve the test host names. fetched() blocks until the completion is
 * called, so most tests read as one request and one expected sentence. Two tests need no server
 * and check the status and size decisions directly.
 */
#include "desktop/images/VeltoRemoteImageTransport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "desktop/images/VeltoRemoteImagePipeline.hpp"
#include "desktop/images/VeltoRemoteImageTransferBuffer.hpp"
#include "desktop/tests/images/RemoteImageTestSupport.hpp"

namespace velto {
namespace {

using testing::TlsTestAnswer;
using testing::TlsTestServer;
using testing::TestServerMode;
namespace Policy = VeltoRemoteImageURLPolicy;

// Signed, because a declared length can be -1; the value is 8,388,608 bytes.
constexpr int64_t limit = VeltoRemoteImagePipeline::maximumBytes;
const std::string sizeSentence = "Remote image exceeds the 8 MiB limit.";

// Content-Length is taken from the body, so the two agree. Extra headers go in just before the
// blank line, and each must bring its own line ending.
std::string answer(int status, const std::string& body, const std::string& extraHeaders = {}) {
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

std::string redirectTo(const std::string& location, const std::string& extraHeaders = {}) {
    return answer(302, "", "Location: " + location + "\r\n" + extraHeaders);
}

// The outcome as text: the body's size, or the failure sentence.
std::string described(const VeltoRemoteImageFetchOutcome& outcome) {
    if (const auto* failure = std::get_if<VeltoRemoteImageFetchFailure>(&outcome)) return failure->text;
    return "bytes " + std::to_string(std::get<VeltoRemoteImageFetchResponse>(outcome).bytes.size());
}

// Turns the asynchronous fetch into a blocking call. The completion shares ownership of the
// promise, so one that arrives after the wait has ended still finds it alive.
std::string fetched(VeltoRemoteImageTransport& transport, const std::string& url) {
    auto promise = std::make_shared<std::promise<VeltoRemoteImageFetchOutcome>>();
    auto future = promise->get_future();
    transport.fetch(testing::parsedURL(url), [promise](VeltoRemoteImageFetchOutcome outcome) {
        promise->set_value(std::move(outcome));
    });
    // A bounded wait makes a lost completion show up as a failed comparison instead of a test that
    // hangs.
    if (future.wait_for(std::chrono::minutes(1)) != std::future_status::ready) return "no completion";
    return described(future.get());
}

// The port differs per server and has to be in the URL. The host name is resolved by the test
// rules, not by real DNS.
std::string base(const TlsTestServer& server, const char* host = "img.test") {
    return "https://" + std::string(host) + ":" + std::to_string(server.port());
}

TEST(VeltoRemoteImageTransportTest, ResponseStepJudgesStatusThenDeclaredLength) {
    struct Case {
        long status;
        int64_t length;
        std::optional<std::string> finding;
    };
    // A 404 with an oversized length reports the status, which shows that status is judged first.
    // A length equal to the limit passes, and -1 stands for no declared length.
    const Case cases[] = {
        {199, 10, "Remote image returned HTTP 199."}, {200, 10, std::nullopt},
        {299, 10, std::nullopt},                      {300, 10, "Remote image returned HTTP 300."},
        {404, limit + 1, "Remote image returned HTTP 404."},
        {200, limit, std::nullopt},                   {200, limit + 1, sizeSentence},
        {200, -1, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VeltoRemoteImageTransport::responseFinding(c.status, c.length, limit), c.finding)
            << c.status << " " << c.length;
}

// With a limit of 5, a second chunk of 3 would make 6 and is refused whole, so the buffer still
// holds 3. The chunk of 2 then fits exactly, and one more byte does not.
TEST(VeltoRemoteImageTransportTest, TransferBufferRefusesAChunkThatDoesNotFitWhole) {
    VeltoRemoteImageTransferBuffer buffer(5);
    const std::string bytes = "abcdef";
    EXPECT_TRUE(buffer.append(std::span(bytes.data(), 3)));
    EXPECT_FALSE(buffer.append(std::span(bytes.data(), 3)));
    EXPECT_TRUE(buffer.append(std::span(bytes.data(), 2)));
    EXPECT_EQ(buffer.data().size(), 5u);
    EXPECT_FALSE(buffer.append(std::span(bytes.data(), 1)));
    // A negative limit is raised to zero.
    EXPECT_EQ(VeltoRemoteImageTransferBuffer(-3).maximumBytes(), 0);
}

TEST(VeltoRemoteImageTransportTest, StatusAndDeclaredLengthAgainstTheServer) {
    struct Case {
        std::string response;
        std::string expected;
    };
    // The last answer declares one byte over the limit and sends no body, so the refusal must come
    // from the header alone.
    const Case cases[] = {
        {answer(200, "abcd"), "bytes 4"},
        {answer(300, "x"), "Remote image returned HTTP 300."},
        {answer(404, "missing"), "Remote image returned HTTP 404."},
        {"HTTP/1.1 200 OK\r\nContent-Length: 8388609\r\n\r\n", sizeSentence},
    };
    for (const Case& c : cases) {
        TlsTestServer server(TlsTestServer::raw(c.response));
        VeltoRemoteImageTransport transport(testing::loopbackTransport(testing::loopbackRules(server.port())));
        EXPECT_EQ(fetched(transport, base(server) + "/a.png"), c.expected) << c.response.substr(0, 30);
    }
}

// A head, then a body of `size` bytes in pieces of 65,537 bytes.
TlsTestAnswer oddlyChunked(const std::string& head, std::size_t size) {
    TlsTestAnswer script{{head}, {}, {}, false};
    // The last piece holds what is left: for 8,388,608 bytes that is 127 full pieces and one of
    // 65,409. The odd size keeps piece borders away from round buffer sizes.
    for (std::size_t sent = 0; sent < size; sent += 65'537) script.pieces.emplace_back(std::min<std::size_t>(65'537, size - sent), 'x');
    return script;
}

TEST(VeltoRemoteImageTransportTest, BodiesAreHeldToTheLimitDeclaredOrNot) {
    // Without a Content-Length the body ends when the connection closes, so its size is known only
    // by counting what arrives.
    const std::string undeclared = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    struct Case {
        TlsTestAnswer script;
        std::string expected;
    };
    // Exactly the limit is accepted, declared or not. One undeclared byte more is refused while
    // the body is being received.
    const Case cases[] = {
        {oddlyChunked("HTTP/1.1 200 OK\r\nContent-Length: 8388608\r\n\r\n", limit), "bytes 8388608"},
        {oddlyChunked(undeclared, limit), "bytes 8388608"},
        {oddlyChunked(undeclared, limit + 1), sizeSentence}, // the size, not the cancellation
    };
    for (const Case& c : cases) {
        TlsTestServer server(c.script);
        VeltoRemoteImageTransport transport(testing::loopbackTransport(testing::loopbackRules(server.port())));
        EXPECT_EQ(fetched(transport, base(server) + "/a.png"), c.expected);
    }
}

TEST(VeltoRemoteImageTransportTest, RedirectTargetsPassTheWholePolicy) {
    // Would answer normally if it were reached, so its connection count at the end shows that the
    // downgrade was refused before connecting.
    TlsTestServer plain(TlsTestServer::raw(answer(200, "abcd")), TestServerMode::plain);
    const std::string plainPort = std::to_string(plain.port());
    struct Case {
        const char* label;
        std::string location; // "PORT" stands for the redirecting server's port
        std::string expected;
    };
    const Case cases[] = {
        {"private address", "https://10.0.0.1:PORT/b.png", std::string(Policy::localOrPrivateText)},
        {"one-label host", "https://intranet:PORT/b.png", std::string(Policy::localOrPrivateText)},
        {"another port", "https://img.test:1/b.png", std::string(Policy::portText)},
        {"https to http", "http://img.test:" + plainPort + "/b.png", std::string(Policy::downgradeText)},
        {"unresolvable location", "http://[::1", std::string(VeltoRemoteImageTransport::noRedirectDestinationText)},
        {"relative", "/b.png", "bytes 4"},
        {"another host", "https://other.img.test:PORT/b.png", "bytes 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts without answers because the redirect has to name this server's port, which is
        // known only once the server exists.
        TlsTestServer server(std::vector<TlsTestAnswer>{});
        std::string location = c.location;
        if (const auto at = location.find("PORT"); at != std::string::npos)
            location.replace(at, 4, std::to_string(server.port()));
        server.setAnswers({TlsTestServer::raw(redirectTo(location)), TlsTestServer::raw(answer(200, "abcd"))});
        // The plain server's port is given to the rules as well, so that the step from https to
        // http is refused for its scheme and not for its port.
        VeltoRemoteImageTransport transport(
            testing::loopbackTransport(testing::loopbackRules(server.port(), plain.port())));
        EXPECT_EQ(fetched(transport, base(server) + "/a.png"), c.expected);
    }
    EXPECT_EQ(plain.connections(), 0);
}

// Five redirects need five requests plus one for the image. With six, the sixth request brings one
// redirect too many and no seventh is sent, so both cases end at 6 requests.
TEST(VeltoRemoteImageTransportTest, TheSixthRedirectIsRefused) {
    for (const int redirects : {5, 6}) {
        SCOPED_TRACE(redirects);
        TlsTestServer server(std::vector<TlsTestAnswer>{});
        std::vector<TlsTestAnswer> answers(static_cast<std::size_t>(redirects),
                                           TlsTestServer::raw(redirectTo(base(server) + "/next.png")));
        answers.push_back(TlsTestServer::raw(answer(200, "abcd")));
        server.setAnswers(answers);
        VeltoRemoteImageTransport transport(testing::loopbackTransport(testing::loopbackRules(server.port())));
        EXPECT_EQ(fetched(transport, base(server) + "/a.png"),
                  redirects == 5 ? "bytes 4" : std::string(Policy::tooManyRedirectsText));
        EXPECT_EQ(server.requests().size(), 6u);
    }
}

TEST(VeltoRemoteImageTransportTest, EveryRequestAsksForImagesAndCarriesNoCredentialsOrCookies) {
    TlsTestServer server(std::vector<TlsTestAnswer>{});
    // The first redirect stays on the host that set the cookie, where a client with a cookie store
    // would send it back; the second moves to another host.
    server.setAnswers({TlsTestServer::raw(redirectTo(base(server) + "/b.png", "Set-Cookie: session=secret; Path=/\r\n")),
                       TlsTestServer::raw(redirectTo(base(server, "other.img.test") + "/c.png",
                                                     "Set-Cookie: second=secret\r\n")),
                       TlsTestServer::raw(answer(200, "abcd"))});
    VeltoRemoteImageTransport transport(testing::loopbackTransport(testing::loopbackRules(server.port())));
    EXPECT_EQ(fetched(transport, base(server) + "/a.png"), "bytes 4");
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[0].starts_with("GET /a.png HTTP/1.1\r\n"));
    EXPECT_TRUE(requests[1].starts_with("GET /b.png HTTP/1.1\r\n"));
    EXPECT_TRUE(requests[2].starts_with("GET /c.png HTTP/1.1\r\n"));
    // The Host header must follow the redirect to the new name.
    EXPECT_NE(requests[2].find("Host: other.img.test:"), std::string::npos);
    for (const std::string& request : requests) {
        EXPECT_NE(request.find("\r\nAccept: image/*\r\n"), std::string::npos) << request;
        EXPECT_NE(request.find("\r\nUser-Agent: Velto"), std::string::npos) << request;
        // Checked on all three requests, since a header such as Referer or Cookie would typically
        // appear only after the first redirect.
        for (const char* header : {"Referer:", "Authorization:", "Cookie:", "Accept-Encoding: "})
            EXPECT_EQ(request.find(header), std::string::npos) << header << " in " << request;
    }
}

TEST(VeltoRemoteImageTransportTest, CancellingBeforeTheTransferStartsAnswersCancelled) {
    TlsTestServer server(TlsTestServer::raw(answer(200, "abcd")));
    // The check waits in the resolver until the fetch has been cancelled.
    auto released = std::make_shared<std::promise<void>>();
    // A shared future can be copied, which the resolver lambda needs because std::function
    // requires a copyable target.
    std::shared_future<void> release = released->get_future().share();
    auto resolving = std::make_shared<std::promise<void>>();
    Policy::Rules rules = testing::loopbackRules(server.port());
    const Policy::Resolver resolve = rules.resolve;
    // Announces that the address check has begun, then blocks until the test lets it go on to the
    // original resolver.
    rules.resolve = [=](const std::string& host) {
        resolving->set_value();
        release.wait();
        return resolve(host);
    };
    VeltoRemoteImageTransport transport(testing::loopbackTransport(rules));
    auto outcome = std::make_shared<std::promise<std::string>>();
    transport.fetch(testing::parsedURL(base(server) + "/a.png"),
                    [outcome](VeltoRemoteImageFetchOutcome result) { outcome->set_value(described(result)); });
    // The order matters: wait until the check is running, cancel, and only then release it. The
    // fetch is then cancelled after it was accepted but before it connects.
    resolving->get_future().wait();
    transport.cancelAll();
    released->set_value();
    auto answered = outcome->get_future();
    ASSERT_EQ(answered.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    EXPECT_EQ(answered.get(), VeltoRemoteImageTransport::cancelledText);
    // The cancellation was noticed after the check, so no connection was opened.
    EXPECT_EQ(server.connections(), 0);
}

// Unlike a fetch cancelled before its transfer, which answers with the cancelled sentence, a
// running one is dropped without calling its completion.
TEST(VeltoRemoteImageTransportTest, CancellingARunningTransferNeverCompletesIt) {
    // The first answer sends nothing, which keeps that transfer open until it is cancelled; the
    // second serves the follow-up fetch.
    TlsTestServer server(std::vector{TlsTestAnswer{{}, {}, {}, true}, TlsTestServer::raw(answer(200, "abcd"))});
    VeltoRemoteImageTransport transport(testing::loopbackTransport(testing::loopbackRules(server.port())));
    std::atomic<int> completions = 0;
    transport.fetch(testing::parsedURL(base(server) + "/a.png"), [&](VeltoRemoteImageFetchOutcome) { ++completions; });
    // A deadline that hides the byte limit of the same name inside this test.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (server.requests().empty() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    // The server has received the request, so the transfer is under way when cancelAll runs.
    ASSERT_EQ(server.requests().size(), 1u);
    transport.cancelAll();
    // The server serves one connection at a time: the next fetch is answered
    // only once the cancelled one has hung up and ended.
    EXPECT_EQ(fetched(transport, base(server) + "/b.png"), "bytes 4");
    EXPECT_EQ(completions.load(), 0);
}

TEST(VeltoRemoteImageTransportTest, ASilentServerTimesOut) {
    // The server sends no response, so only the transport's own short timeout can end the fetch.
    TlsTestServer server("");
    VeltoRemoteImageTransport transport(testing::loopbackTransport(testing::loopbackRules(server.port()), 0.5));
    const std::string outcome = fetched(transport, base(server) + "/a.png");
    EXPECT_TRUE(outcome.starts_with("Remote image request failed: ")) << outcome;
    // The first letter is left out so that both "Timeout" and "timeout" match.
    EXPECT_NE(outcome.find("imeout"), std::string::npos) << outcome;
}

TEST(VeltoRemoteImageTransportTest, ConnectsOnlyToTheAddressesTheCheckJudged) {
    TlsTestServer server(TlsTestServer::raw(answer(200, "abcd")));
    // "img.test" resolves only through the rules: the pinned address is what was reached.
    VeltoRemoteImageTransport pinned(testing::loopbackTransport(testing::loopbackRules(server.port())));
    EXPECT_EQ(fetched(pinned, base(server) + "/a.png"), "bytes 4");
    EXPECT_EQ(server.connections(), 1);

    // Admitted by name, refused at the socket.
    Policy::Rules rules = testing::loopbackRules(server.port());
    // Puts the real public-address test back for the connection step alone. The name still passes
    // the earlier check, but the loopback address is refused when the socket is about to connect.
    rules.connectionIsPublic = [](const Policy::IPLiteral& address) { return Policy::isPublic(address); };
    VeltoRemoteImageTransport checked(testing::loopbackTransport(rules));
    EXPECT_EQ(fetched(checked, base(server) + "/a.png"), Policy::localOrPrivateText);
    // Still the one connection from the first transport, so the refused fetch did not reach the
    // server.
    EXPECT_EQ(server.connections(), 1);
}

TEST(VeltoRemoteImageTransportTest, ProxiesFromTheEnvironmentAreNotUsed) {
    // Answers with an empty body, so a request that went through the proxy would read "bytes 0"
    // and not "bytes 4".
    TlsTestServer proxy(TlsTestServer::raw("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), TestServerMode::plain);
    TlsTestServer server(TlsTestServer::raw(answer(200, "abcd")));
    const std::string address = "http://127.0.0.1:" + std::to_string(proxy.port());
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        ::setenv(name, address.c_str(), 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    // Built after the variables are set, so they are visible both when the transport is created
    // and when it fetches.
    VeltoRemoteImageTransport transport(testing::loopbackTransport(testing::loopbackRules(server.port())));
    const std::string outcome = fetched(transport, base(server) + "/a.png");
    // The environment belongs to the whole process, so the variables are removed before the checks
    // and later tests do not see them.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) ::unsetenv(name);
    EXPECT_EQ(outcome, "bytes 4");
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(proxy.connections(), 0);
}

} // namespace
} // namespace velto
