/*
 * Checks the feedback client from its settings to the wire: which endpoint and token are accepted,
 * which text is refused or normalized, how the request is encoded, and how server answers become
 * results. Configuration and submission cases call the code directly, while relay cases build a
 * RelayFixture, which joins a relay to a loopback TLS server and a manual scheduler. Results from
 * the network wait on that scheduler, so a test must pump it through await before reading them.
 * Refusals made before anything is sent arrive inside send itself.
 */
#include "desktop/feedback/VeltoFeedbackRelay.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "desktop/feedback/VeltoFeedbackSubmission.hpp"
#include "desktop/tests/appearance/AppearanceTestSupport.hpp"
#include "platform/plist/PropertyList.hpp"
#include "platform/tests/net/TlsTestServer.hpp"

namespace velto {
namespace {

using testing::TlsTestServer;
using Kind = VeltoFeedbackRelayFailure::Kind;

constexpr std::string_view endpoint = "https://feedback.example.test/api/feedback";
const std::string token(64, 'a');
const std::string otherToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A bad URL, a bad token and a missing token give this same failure, so the caller cannot tell
// from it which part was wrong.
VeltoFeedbackRelayFailure unavailable() { return {Kind::unavailable, VeltoFeedbackRelayText::notConfigured}; }

TEST(VeltoFeedbackRelayConfigurationTest, OnlyTheProductEndpointAndALowercaseHexTokenPass) {
    struct Case {
        std::string url;
        std::string token;
        bool accepted;
    };
    // The URL must match the endpoint as text, so a trailing slash, an explicit :443, a query or a
    // fragment is enough to fail it. The token with U+0663 is 62 letters plus a digit of two UTF-8
    // bytes, 64 bytes in all, so it has the right length and must fail on its characters.
    const Case cases[] = {
        {std::string(endpoint), token, true},
        {std::string(endpoint), otherToken, true},
        {std::string(endpoint), std::string(64, 'A'), false},
        {std::string(endpoint), std::string(63, 'a'), false},
        {std::string(endpoint), std::string(65, 'a'), false},
        {std::string(endpoint), std::string(62, 'a') + "\u0663", false}, // an Arabic-Indic digit
        {std::string(endpoint), "", false},
        {"https://feedback.example.test/api/feedback/", token, false},
        {"https://feedback.example.test:443/api/feedback", token, false},
        {"https://feedback.example.test/api/feedback?x=1", token, false},
        {"https://feedback.example.test/api/feedback#top", token, false},
        {"http://feedback.example.test/api/feedback", token, false},
        {"https://user@feedback.example.test/api/feedback", token, false},
        {"https://elsewhere.example.test/api/feedback", token, false},
        {"", token, false},
    };
    for (const auto& test : cases) {
        const auto configuration = VeltoFeedbackRelayConfiguration::make(test.url, test.token, endpoint);
        EXPECT_EQ(configuration.has_value(), test.accepted) << test.url << " / " << test.token.size();
        if (!configuration) {
            EXPECT_EQ(configuration.error(), unavailable());
        }
    }
    EXPECT_FALSE(VeltoFeedbackRelayConfiguration::make(endpoint, token, "")) << "a build without an endpoint";
}

TEST(VeltoFeedbackRelayConfigurationTest, TokenSettingOverridesTheBundleAndIsNeverPrinted) {
    testing::TestDefaults store;
    PropertyList info = PropertyList::dictionary();
    info.set(VeltoFeedbackRelayConfiguration::endpointInfoKey, std::string(endpoint));
    EXPECT_EQ(VeltoFeedbackRelayConfiguration::from(info, store.defaults, endpoint).error(), unavailable())
        << "no token anywhere";
    info.set(VeltoFeedbackRelayConfiguration::tokenInfoKey, token);
    EXPECT_EQ(VeltoFeedbackRelayConfiguration::from(info, store.defaults, endpoint)->token(), token);

    store.defaults.set(VeltoFeedbackRelayConfiguration::tokenDefaultsKey, otherToken);
    const auto configured = VeltoFeedbackRelayConfiguration::from(info, store.defaults, endpoint);
    ASSERT_TRUE(configured);
    EXPECT_EQ(configured->token(), otherToken);
    // The description has to hide the token yet show that one is set, so both the missing value
    // and the placeholder are checked.
    EXPECT_EQ(configured->description().find(otherToken), std::string::npos);
    EXPECT_NE(configured->description().find("<redacted>"), std::string::npos);

    // Right length, wrong case. The source is chosen first and validated afterwards, so a bad
    // setting is an error and hides the good token in the bundle.
    store.defaults.set(VeltoFeedbackRelayConfiguration::tokenDefaultsKey, std::string(64, 'F'));
    EXPECT_EQ(VeltoFeedbackRelayConfiguration::from(info, store.defaults, endpoint).error(), unavailable())
        << "an invalid setting is not replaced by the bundle's token";
    store.defaults.removeAll();
    EXPECT_EQ(VeltoFeedbackRelayConfiguration::from(info, store.defaults, endpoint)->token(), token)
        << "a reset returns to the bundle's value";
    EXPECT_EQ(VeltoFeedbackRelayConfiguration::from(std::nullopt, store.defaults, endpoint).error(), unavailable());
}

TEST(VeltoFeedbackSubmissionTest, LimitsAndCharacterRules) {
    struct Case {
        const char* label;
        std::string message;
        std::string email;
        std::optional<std::string> diagnostics;
        std::optional<std::string> refusal;
    };
    const std::string cr = "\r";
    // The blank row is 5,005 bytes long yet is refused as blank, so that check comes before the
    // 4,096-byte limit. Email stops at 512 bytes and diagnostics at 4,096, so 513 and 4,097 are
    // the first lengths refused. Tab and line feed are allowed in all three fields. The NUL row
    // gives its length of 3 because a string built from the plain literal would end at the NUL.
    const Case cases[] = {
        {"blank before any length check", " \n\t\r\n" + std::string(5000, ' '), "", std::nullopt,
         "Write a short message before sending feedback."},
        {"CR LF counts as one byte", std::string(2047, 'm') + std::string(1024, '\r') + "\r\n" + std::string(1023, 'n'),
         "", std::nullopt, std::nullopt},
        {"one byte over", std::string(4097, 'm'), "", std::nullopt, "The feedback message exceeds the 4 KiB limit."},
        {"513-byte email", "hi", std::string(513, 'e'), std::nullopt,
         "The feedback optional email exceeds the 512 bytes limit."},
        {"4,097-byte diagnostics", "hi", "", std::string(4097, 'd'),
         "The feedback diagnostic details exceeds the 4 KiB limit."},
        {"tab and line feed", "a\tb\nc", "x\t@y", "d\te\n", std::nullopt},
        {"NUL", std::string("a\0b", 3), "", std::nullopt,
         "The feedback message contains unsupported control characters."},
        {"form feed in the email", "hi", "a\fb", std::nullopt,
         "The feedback optional email contains unsupported control characters."},
        {"DEL", "a\x7f", "", std::nullopt, "The feedback message contains unsupported control characters."},
        {"soft hyphen", "hi", "", "a\u00adb", "The feedback diagnostic details contains unsupported control characters."},
        {"zero-width space", "a\u200bb", "", std::nullopt,
         "The feedback message contains unsupported control characters."},
        {"zero-width joiner in the email", "hi", "a\u200db", std::nullopt,
         "The feedback optional email contains unsupported control characters."},
    };
    for (const auto& test : cases) {
        const auto submission = VeltoFeedbackSubmission::make(test.message, test.email, test.diagnostics);
        if (test.refusal) {
            ASSERT_FALSE(submission) << test.label;
            EXPECT_EQ(submission.error(), (VeltoFeedbackRelayFailure{Kind::invalidSubmission, *test.refusal}))
                << test.label;
        } else {
            EXPECT_TRUE(submission) << test.label;
        }
    }
    // CR LF and a lone CR both become one LF, and absent diagnostics read back as an empty string.
    const auto normalized = VeltoFeedbackSubmission::make("a\r\nb\rc", "", std::nullopt);
    ASSERT_TRUE(normalized);
    EXPECT_EQ(normalized->message(), "a\nb\nc");
    EXPECT_EQ(normalized->diagnostics(), "");
}

TEST(VeltoFeedbackSubmissionTest, EncodingIsCompactSortedAndBounded) {
    const auto small = VeltoFeedbackSubmission::make("Hi / \"there\"", "me@example.test", std::string("OS"));
    ASSERT_TRUE(small);
    // Keys come out in alphabetical order without spaces, and the slash stays unescaped while
    // quotes gain a backslash. In this raw literal the backslashes are real characters of the
    // expected JSON.
    EXPECT_EQ(*small->encodedRequest(),
              R"({"diagnostics":"OS","email":"me@example.test","message":"Hi / \"there\""})");

    // Escaping doubles every quote and backslash: within each limit, over 12 KiB encoded.
    const auto escaped = VeltoFeedbackSubmission::make(std::string(4096, '"'), std::string(512, '"'),
                                                       std::string(4096, '\\'));
    // Construction succeeds because each field is measured before escaping. Encoded, the three
    // texts alone take 8,192 + 1,024 + 8,192 = 17,408 bytes, over the 12,288 allowed.
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->encodedRequest().error(),
              (VeltoFeedbackRelayFailure{Kind::invalidSubmission, "That feedback exceeds Velto's 12 KiB request limit."}));
    // 12,288 bytes exactly, and one more: the fixed part measured from a probe.
    const auto probe = VeltoFeedbackSubmission::make("m", "", std::nullopt);
    // The probe's message is a single m, so taking 1 from its size leaves the braces, keys and
    // empty quotes: 42 bytes for {"diagnostics":"","email":"","message":""}.
    const std::size_t overhead = probe->encodedRequest()->size() - 1;
    const std::size_t room = VeltoFeedbackSubmission::maximumRequestBytes - overhead;
    // 4,096 quotes encode to 8,192 bytes, and plain d's fill what is left: 12,288 - 42 - 8,192 =
    // 4,054, still within the diagnostics limit. One more d below makes 12,289, which only the
    // request limit can refuse.
    const auto exact = VeltoFeedbackSubmission::make(std::string(4096, '"'), "", std::string(room - 8192, 'd'));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->encodedRequest()->size(), VeltoFeedbackSubmission::maximumRequestBytes);
    const auto over = VeltoFeedbackSubmission::make(std::string(4096, '"'), "", std::string(room - 8191, 'd'));
    ASSERT_TRUE(over);
    EXPECT_FALSE(over->encodedRequest());

    // Byte 0xFF never occurs in valid UTF-8. make lets it through and the failure appears only
    // when the text is encoded, so a successful make does not guarantee a request.
    const auto illFormed = VeltoFeedbackSubmission::make("bad \xff byte", "", std::nullopt);
    ASSERT_TRUE(illFormed);
    EXPECT_EQ(illFormed->encodedRequest().error(),
              (VeltoFeedbackRelayFailure{Kind::invalidSubmission, "Velto could not encode that feedback."}));
}

// A relay against the loopback server, with results gathered on a manual main queue.
struct RelayFixture {
    // Nothing posted here runs until runDue is called, so network completions arrive at a known
    // point and on the test's own thread.
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    TlsTestServer server;
    // Declared last because its initializer uses server.session() and scheduler, and members are
    // built in declaration order.
    VeltoFeedbackRelay relay;

    // useToken must be a valid token, since the result of make is dereferenced without a check. An
    // empty response makes the request end as a network failure.
    explicit RelayFixture(std::string response, std::string useToken = token)
        : server(std::move(response)),
          relay(*VeltoFeedbackRelayConfiguration::make(endpoint, useToken, endpoint), server.session(),
                MainQueue(scheduler)) {}

    // Runs the main queue until `result` is set.
    template <typename Result> bool await(const std::optional<Result>& result) {
        // The network runs in real time, so this polls with short sleeps and gives up after 10
        // seconds instead of hanging the suite.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!result && std::chrono::steady_clock::now() < deadline) {
            scheduler->runDue();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return result.has_value();
    }

    VeltoFeedbackResult sendAndWait() {
        std::optional<VeltoFeedbackResult> result;
        relay.send("Hello", "me@example.test", std::string("Linux"),
                   [&](const VeltoFeedbackResult& value) { result = value; });
        // No expected result carries this text, so a hang shows up as a mismatch and cannot pass
        // for the network failure of the silent server.
        if (!await(result)) return std::unexpected(VeltoFeedbackRelayFailure{Kind::network, "test timed out"});
        return *result;
    }
};

// An empty contentType leaves the header out altogether. extra goes in verbatim, so it must hold
// complete header lines ending in CR LF. Content-Length is computed from body, so the cases that
// need a different or absent length write their response by hand.
std::string answer(const std::string& status, const std::string& contentType, const std::string& body,
                   const std::string& extra = "") {
    std::string head = "HTTP/1.1 " + status + "\r\n";
    if (!contentType.empty()) head += "Content-Type: " + contentType + "\r\n";
    return head + extra + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The id is in capitals and there is an additional key, so tests using this receipt also cover
// lowercasing of the id and tolerance of unknown keys.
const std::string receipt = R"({"ok":true,"feedback_id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","extra":1})";

TEST(VeltoFeedbackRelayTest, SendsTheRequestTheRelayExpects) {
    RelayFixture fixture(answer("202 Accepted", "application/json", receipt));
    EXPECT_EQ(fixture.sendAndWait(), VeltoFeedbackResult("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
    const auto requests = fixture.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string body = R"({"diagnostics":"Linux","email":"me@example.test","message":"Hello"})";
    const std::string& request = requests[0];
    EXPECT_TRUE(request.starts_with("POST /api/feedback HTTP/1.1\r\n")) << request;
    // Each header is searched for with CR LF on both sides, so it must be a whole line. The body
    // is 67 ASCII bytes, which is the Content-Length expected.
    for (const std::string& header : {"Authorization: Bearer " + token, std::string("Content-Type: application/json"),
                                     std::string("Accept: application/json"), std::string("User-Agent: VeltoFeedback/1"),
                                     "Content-Length: " + std::to_string(body.size())})
        EXPECT_NE(request.find("\r\n" + header + "\r\n"), std::string::npos) << header;
    EXPECT_TRUE(request.ends_with("\r\n\r\n" + body));
}

TEST(VeltoFeedbackRelayTest, AnswersAreReadByTheRules) {
    const VeltoFeedbackRelayFailure invalidReceipt{Kind::invalidResponse, VeltoFeedbackRelayText::invalidReceipt};
    const VeltoFeedbackRelayFailure invalidResponse{Kind::invalidResponse, VeltoFeedbackRelayText::invalidResponse};
    const VeltoFeedbackRelayFailure tooLarge{Kind::invalidResponse, VeltoFeedbackRelayText::responseTooLarge};
    const std::string id = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
    struct Case {
        const char* label;
        std::string response;
        VeltoFeedbackResult expected;
    };
    // Apart from its size this is a valid receipt, so nothing but the size limit can refuse it. It
    // is sent without a Content-Length, so the relay learns the size only by reading.
    const std::string bigBody = R"({"ok":true,"feedback_id":")" + id + R"(","pad":")" + std::string(4097 - 62, 'p') + "\"}";
    // The status is judged before the body: 200 with a good receipt is still unconfirmed, and the
    // 302 row gives redirected although its type is text/html. A Content-Length of 5,000 is
    // refused as invalidResponse, whereas a body that turns out too long while being read gives
    // tooLarge.
    const Case cases[] = {
        {"202 with a receipt", answer("202 Accepted", "application/json", receipt), id},
        {"charset parameter", answer("202 Accepted", "application/json; charset=utf-8", receipt), id},
        {"capitals", answer("202 Accepted", "Application/JSON", receipt), id},
        {"200 with a receipt", answer("200 OK", "application/json", receipt),
         std::unexpected(VeltoFeedbackRelayFailure{Kind::rejected, VeltoFeedbackRelayText::unconfirmed})},
        {"ok false", answer("202 Accepted", "application/json", R"({"ok":false,"feedback_id":")" + id + "\"}"),
         std::unexpected(invalidReceipt)},
        {"ok as a number", answer("202 Accepted", "application/json", R"({"ok":1,"feedback_id":")" + id + "\"}"),
         std::unexpected(invalidReceipt)},
        {"not a UUID", answer("202 Accepted", "application/json", R"({"ok":true,"feedback_id":"abc"})"),
         std::unexpected(invalidReceipt)},
        {"empty object", answer("202 Accepted", "application/json", "{}"), std::unexpected(invalidReceipt)},
        {"not JSON", answer("202 Accepted", "application/json", "ok"), std::unexpected(invalidReceipt)},
        {"text/plain", answer("202 Accepted", "text/plain", receipt), std::unexpected(invalidResponse)},
        {"no content type", answer("202 Accepted", "", receipt), std::unexpected(invalidResponse)},
        {"announced 5,000", "HTTP/1.1 202 Accepted\r\nContent-Type: application/json\r\nContent-Length: 5000\r\n\r\n" +
                                receipt,
         std::unexpected(invalidResponse)},
        {"4,097-byte body, length unannounced",
         "HTTP/1.1 202 Accepted\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" + bigBody,
         std::unexpected(tooLarge)},
        {"302 with Location",
         answer("302 Found", "text/html", "<p>moved</p>", "Location: https://feedback.example.test/other\r\n"),
         std::unexpected(VeltoFeedbackRelayFailure{Kind::invalidResponse, VeltoFeedbackRelayText::redirected})},
        {"401", answer("401 Unauthorized", "application/json", "{}"),
         std::unexpected(VeltoFeedbackRelayFailure{Kind::unavailable, VeltoFeedbackRelayText::buildRefused})},
        {"403", answer("403 Forbidden", "application/json", "{}"),
         std::unexpected(VeltoFeedbackRelayFailure{Kind::unavailable, VeltoFeedbackRelayText::buildRefused})},
        {"404", answer("404 Not Found", "application/json", "{}"),
         std::unexpected(VeltoFeedbackRelayFailure{Kind::unavailable, VeltoFeedbackRelayText::buildRefused})},
        {"413", answer("413 Content Too Large", "application/json", "{}"),
         std::unexpected(VeltoFeedbackRelayFailure{Kind::invalidSubmission, VeltoFeedbackRelayText::tooLarge})},
        {"429", answer("429 Too Many Requests", "application/json", "{}"),
         std::unexpected(VeltoFeedbackRelayFailure{Kind::rejected, VeltoFeedbackRelayText::tooMany})},
        {"500", answer("500 Internal Server Error", "application/json", "{}"),
         std::unexpected(VeltoFeedbackRelayFailure{Kind::rejected, VeltoFeedbackRelayText::unconfirmed})},
        {"silent server", "",
         std::unexpected(VeltoFeedbackRelayFailure{Kind::network, VeltoFeedbackRelayText::unconfirmed})},
    };
    for (const auto& test : cases) {
        RelayFixture fixture(test.response);
        EXPECT_EQ(fixture.sendAndWait(), test.expected) << test.label;
        // One request shows that the relay neither retries a failure nor follows the redirect.
        EXPECT_EQ(fixture.server.requests().size(), 1u) << test.label << ": exactly one request";
    }
}

TEST(VeltoFeedbackRelayTest, NewerSendCancelsTheRunningOneOnTheMainQueue) {
    RelayFixture fixture("");
    std::optional<VeltoFeedbackResult> first;
    fixture.relay.send("one", "", std::nullopt, [&](const VeltoFeedbackResult& result) { first = result; });
    std::optional<VeltoFeedbackResult> second;
    // Blank text fails before any request is made for it, yet this call still cancels the send
    // already running.
    fixture.relay.send(" \n ", "", std::nullopt, [&](const VeltoFeedbackResult& result) { second = result; });
    ASSERT_TRUE(second) << "a preparation failure completes before send returns";
    EXPECT_EQ(second->error().text, VeltoFeedbackRelayText::blankMessage);
    EXPECT_FALSE(first) << "the cancellation arrives on the main queue";
    ASSERT_TRUE(fixture.await(first));
    EXPECT_EQ(*first, VeltoFeedbackResult(std::unexpected(VeltoFeedbackRelayFailure::cancelled())));
    EXPECT_EQ(first->error().userMessage(), "Feedback sending was cancelled.");

    std::optional<VeltoFeedbackResult> third;
    fixture.relay.send("three", "", std::nullopt, [&](const VeltoFeedbackResult& result) { third = result; });
    fixture.relay.cancel();
    ASSERT_TRUE(fixture.await(third));
    EXPECT_EQ(third->error().kind, Kind::cancelled);
}

TEST(VeltoFeedbackRelayTest, NoFailureShowsTheToken) {
    const std::string secret = "feedc0de" + std::string(56, '7');
    std::vector<std::string> messages;
    ::testing::internal::CaptureStderr();
    for (const std::string& response :
         {answer("401 Unauthorized", "application/json", "{}"), answer("500 Oops", "application/json", "{}"),
          answer("202 Accepted", "text/plain", "{}"), answer("202 Accepted", "application/json", "{}"), std::string()}) {
        RelayFixture fixture(response, secret);
        const auto result = fixture.sendAndWait();
        if (!result) messages.push_back(result.error().userMessage());
        messages.push_back(fixture.relay.configuration().description());
        std::optional<VeltoFeedbackResult> refused;
        // 5,000 bytes is over the 4,096 limit, so the refusal arrives before send returns and
        // refused can be dereferenced at once.
        fixture.relay.send(std::string(5000, 'x'), "", std::nullopt,
                           [&](const VeltoFeedbackResult& value) { refused = value; });
        messages.push_back(refused->error().userMessage());
    }
    const std::string standardError = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(standardError.find(secret), std::string::npos);
    // Five rounds of three texts: the failure, the configuration's description and the refusal of
    // the long message. A round that unexpectedly succeeded would add only two, so the count also
    // proves that all five sends failed.
    ASSERT_EQ(messages.size(), 15u);
    for (const auto& message : messages) EXPECT_EQ(message.find(secret), std::string::npos);
}

} // namespace
} // namespace velto
