/*
 * Runs the update transport against a real TLS server on the loopback interface and checks what it
 * delivers, what it asks for and what it leaves on disk. Small helpers compose raw HTTP answers,
 * including wrong lengths and bodies that stop early. Results arrive through a main queue that
 * moves only when a test runs it, so each test starts a request and then waits with await().
 * Cancelling, replacing and releasing are tested with bodies slow enough to be caught midway.
 */
#include "desktop/updatecore/VeltoBoundedUpdateTransport.hpp"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "desktop/tests/updatecore/UpdateStorageSupport.hpp"
#include "platform/dispatch/ManualScheduler.hpp"
#include "platform/tests/TestFolder.hpp"
#include "platform/tests/net/TlsTestServer.hpp"

namespace velto {
namespace {

using testing::TestFolder;
using testing::TlsTestAnswer;
using testing::TlsTestServer;
using Kind = VeltoUpdateFailure::Kind;
using ManifestResult = VeltoUpdateTransporting::ManifestResult;
using ArchiveResult = VeltoUpdateTransporting::ArchiveResult;

const std::string feedURL = std::string("https://") + TlsTestServer::host + "/update/manifest.json";
const std::string archiveURL = std::string("https://") + TlsTestServer::host + "/update/Velto.zip";

VeltoUpdateFailure failure(Kind kind, const char* sentence) { return {kind, sentence}; }

// `headers` is empty or ends in a line break, since the Connection line follows it directly.
std::string head(const std::string& status, const std::string& headers) {
    return "HTTP/1.1 " + status + "\r\n" + headers + "Connection: close\r\n\r\n";
}
// The announced length is separate from the body, so an answer can promise more than it sends.
std::string withLength(const std::string& body, std::size_t length) {
    return head("200 OK", "Content-Length: " + std::to_string(length) + "\r\n") + body;
}
std::string plain(const std::string& body) { return withLength(body, body.size()); }
// The size line is hexadecimal: 1000 bytes start with 3e8. `bytes` must not be empty, as a chunk
// of size 0 ends the body.
std::string chunk(const std::string& bytes) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return size + bytes + "\r\n";
}
// A chunked answer: the head, one piece per chunk, and the last chunk.
TlsTestAnswer chunked(const std::string& status, const std::vector<std::string>& parts) {
    TlsTestAnswer answer{{head(status, "Transfer-Encoding: chunked\r\n")}, std::chrono::milliseconds(5), {}, false};
    for (const auto& part : parts) answer.pieces.push_back(chunk(part));
    answer.pieces.push_back("0\r\n\r\n");
    return answer;
}
TlsTestAnswer once(std::string response) { return {{std::move(response)}, {}, {}, false}; }
std::vector<std::string> split(const std::string& bytes, std::size_t parts) {
    std::vector<std::string> pieces;
    // Rounded up, so that no more than `parts` pieces result. 65536 bytes in 9 parts give a size
    // of 7282: eight full pieces and one of 7280. `parts` must not be 0.
    const std::size_t size = (bytes.size() + parts - 1) / parts;
    for (std::size_t at = 0; at < bytes.size(); at += size) pieces.push_back(bytes.substr(at, size));
    return pieces;
}

// Hidden files are listed too, so a forgotten temporary file shows up whatever its name.
std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// Linux keeps one folder per running thread of the process here.
int threadCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// A transport against a loopback server, with the main queue run by hand.
struct TransportFixture {
    // Shared by the fixture and the transport's main queue, so callbacks wait here until a test
    // calls runDue().
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    TlsTestServer server;
    std::shared_ptr<VeltoBoundedUpdateTransport> transport;
    TestFolder folder;
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    bool progressOffMain = false;

    explicit TransportFixture(TlsTestAnswer answer) : server(std::move(answer)) {
        transport = std::make_shared<VeltoBoundedUpdateTransport>(server.session(), MainQueue(scheduler));
    }
    // The response is copied and not moved into the answer, because `empty()` is asked of it
    // afterwards in the same list.
    explicit TransportFixture(std::string response)
        : TransportFixture(TlsTestAnswer{{response}, {}, {}, response.empty()}) {}

    // Runs the main queue until `done()` holds.
    template <typename Condition> bool await(Condition done) {
        // Measured on the real clock, since the server and the transport's worker run in real time
        // while the scheduler only moves by hand.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            scheduler->runDue();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Asks once more, so a result that came with the last turn still counts.
        return done();
    }

    ManifestResult fetch() {
        std::optional<ManifestResult> result;
        transport->fetchManifest(feedURL, [&](const ManifestResult& value) { result = value; });
        // No test expects this failure, so a request that never completes shows as a plain
        // mismatch instead of hanging the run.
        if (!await([&] { return result.has_value(); })) return std::unexpected(failure(Kind::unavailable, "timed out"));
        return *result;
    }

    std::string destination() const { return folder / "Velto.zip"; }

    void startDownload(uint64_t expectedSize, std::optional<ArchiveResult>& result) {
        transport->downloadArchive(
            archiveURL, expectedSize, destination(),
            [this](uint64_t received, uint64_t expected) {
                // Once set it stays set: a single progress call off the main thread is enough to
                // fail the test that looks at it.
                progressOffMain |= !scheduler->isMainThread();
                progress.emplace_back(received, expected);
            },
            [&result](const ArchiveResult& value) { result = value; });
    }

    ArchiveResult download(uint64_t expectedSize) {
        std::optional<ArchiveResult> result;
        // Kept apart from the waiting, so that tests can cancel or release the transport while a
        // download runs.
        startDownload(expectedSize, result);
        if (!await([&] { return result.has_value(); })) return std::unexpected(failure(Kind::unavailable, "timed out"));
        return *result;
    }
};

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(VeltoBoundedUpdateTransportTest, ConfigurationKeepsNothingAndBoundsTime) {
    const auto configuration = VeltoBoundedUpdateTransport::ephemeralConfiguration();
    EXPECT_EQ(configuration.connectTimeoutSeconds, 15);
    EXPECT_EQ(configuration.idleTimeoutSeconds, 15);
    EXPECT_EQ(configuration.totalTimeoutSeconds, 120);
    // Both are empty outside tests: certificates are then checked against the system store, and no
    // connection is sent to another address.
    EXPECT_TRUE(configuration.caFile.empty());
    EXPECT_TRUE(configuration.connectTo.empty());
}

TEST(VeltoBoundedUpdateTransportTest, ManifestRequestIsAPlainGet) {
    TransportFixture fixture(plain("{}"));
    EXPECT_EQ(fixture.fetch(), ManifestResult(bytes("{}")));
    const auto requests = fixture.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].starts_with("GET /update/manifest.json HTTP/1.1\r\n")) << requests[0];
    EXPECT_NE(requests[0].find("\r\nAccept: application/json\r\n"), std::string::npos);
    // The search covers the whole request, so neither cookies nor credentials may appear in any
    // header.
    EXPECT_EQ(requests[0].find("Cookie"), std::string::npos);
    EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
}

TEST(VeltoBoundedUpdateTransportTest, ManifestAnswersAreJudgedByTheRules) {
    // 65536 bytes are exactly 64 KiB and still accepted; the next one is built with a single byte
    // more.
    const std::string full(65536, 'm');
    const std::string over(65537, 'm');
    const auto invalidResponse = std::unexpected(failure(Kind::network, "Velto's update server returned an invalid manifest response."));
    const auto tooLarge = std::unexpected(failure(Kind::invalidManifest, "The update manifest exceeds 64 KiB."));
    const auto empty = std::unexpected(failure(Kind::network, "Velto's update server returned an empty manifest."));
    const auto unreachable = std::unexpected(failure(Kind::network, "Velto could not reach its update server."));
    struct Case {
        const char* label;
        TlsTestAnswer answer;
        ManifestResult expected;
    };
    // Too large a manifest fails in two ways. An announced length of 65537 is refused from the
    // head as an invalid response, while an unannounced body is refused as too large once its
    // bytes pass the limit, in one chunk or in many. A body cut short counts as an unreachable
    // server, so a partial manifest is never delivered.
    const Case cases[] = {
        {"65536 bytes in one chunk", once(plain(full)), bytes(full)},
        {"65536 bytes in many chunks", chunked("200 OK", split(full, 9)), bytes(full)},
        {"65537 bytes in one chunk, length unannounced", chunked("200 OK", {over}), tooLarge},
        {"65537 bytes in many chunks", chunked("200 OK", split(over, 9)), tooLarge},
        {"65537 announced", once(plain(over)), invalidResponse},
        {"chunked, no length", chunked("200 OK", {"{\"a\":", "1}"}), bytes("{\"a\":1}")},
        {"200, empty body", once(plain("")), empty},
        {"204", once(head("204 No Content", "")), invalidResponse},
        {"304", once(head("304 Not Modified", "")), invalidResponse},
        {"302 without Location", once(head("302 Found", "Content-Length: 2\r\n") + "{}"), invalidResponse},
        {"401", once(head("401 Unauthorized", "WWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 2\r\n") + "{}"),
         invalidResponse},
        {"404", once(head("404 Not Found", "Content-Length: 2\r\n") + "{}"), invalidResponse},
        {"closed mid-body", once(withLength("{\"a\"", 100)), unreachable},
    };
    for (const auto& test : cases) {
        TransportFixture fixture(test.answer);
        EXPECT_EQ(fixture.fetch(), test.expected) << test.label;
        // One request per case: no failure is tried again, and the 401 does not lead to a second
        // attempt with credentials.
        EXPECT_EQ(fixture.server.requests().size(), 1u) << test.label;
    }
}

TEST(VeltoBoundedUpdateTransportTest, RedirectIsRefusedAndNotFollowed) {
    // Permanent and temporary redirects alike, including those that keep the request method.
    for (const char* status : {"301 Moved Permanently", "302 Found", "307 Temporary Redirect", "308 Permanent Redirect"}) {
        TransportFixture fixture(head(status, "Location: https://" + std::string(TlsTestServer::host) +
                                                  "/elsewhere.json\r\nContent-Length: 0\r\n"));
        EXPECT_EQ(fixture.fetch(),
                  ManifestResult(std::unexpected(failure(
                      Kind::network, "Velto's update server redirected a request; direct HTTPS URLs are required."))))
            << status;
        // The target lies on the same server, so following the redirect would have shown up as a
        // second request.
        EXPECT_EQ(fixture.server.requests().size(), 1u) << status;
        // The same server answers the archive request with the same redirect, which has to fail
        // alike and leave no file behind.
        std::optional<ArchiveResult> archive;
        fixture.startDownload(10, archive);
        ASSERT_TRUE(fixture.await([&] { return archive.has_value(); }));
        EXPECT_EQ(archive->error().errorDescription(),
                  "Velto's update server redirected a request; direct HTTPS URLs are required.");
        EXPECT_EQ(entries(fixture.folder.path()), std::set<std::string>{}) << status;
    }
}

TEST(VeltoBoundedUpdateTransportTest, UntrustedOrSilentServerIsUnreachable) {
    {
        TransportFixture fixture(plain("{}"));
        // A copy of the settings that work in the other tests, so the certificate check is the
        // only difference.
        auto configuration = fixture.server.session();
        configuration.caFile.clear(); // the system store, which lacks the test CA
        fixture.transport = std::make_shared<VeltoBoundedUpdateTransport>(configuration, MainQueue(fixture.scheduler));
        EXPECT_EQ(fixture.fetch().error(), failure(Kind::network, "Velto could not reach its update server."));
    }
    {
        // Sends one byte of ten and then keeps the connection open. The transport's own timeout
        // has to end this within the 8 seconds of await(), or fetch() would report another
        // failure.
        TransportFixture fixture(TlsTestAnswer{{head("200 OK", "Content-Length: 10\r\n") + "{"}, {}, {}, true});
        EXPECT_EQ(fixture.fetch().error(), failure(Kind::network, "Velto could not reach its update server."));
    }
}

TEST(VeltoBoundedUpdateTransportTest, ArchiveIsKeptOnlyAtExactlyTheAnnouncedSize) {
    const std::string archive(100000, 'z');
    const auto exceeded = failure(Kind::archive, "The downloaded update archive exceeded its declared size.");
    const auto wrongSize = failure(Kind::archive, "The downloaded update archive has the wrong size.");
    const auto invalid = failure(Kind::network, "Velto's update server returned an invalid archive response.");
    struct Case {
        const char* label;
        TlsTestAnswer answer;
        VeltoUpdateFailure expected;
    };
    // Announcing another total fails at the first chunk, while the rest is still to come.
    TlsTestAnswer lying{{withLength(archive.substr(0, 1000), archive.size() + 1)}, {}, {}, true};
    // The cases show the order of the checks. A total other than the expected one is refused
    // first, even on a 404. Without an announced total the status is judged next, so the short
    // chunked 404 is an invalid response, while the short chunked 200 has the wrong size. A
    // connection closed early is a network failure and not a size failure.
    const Case cases[] = {
        {"another total announced", lying, exceeded},
        {"chunked, longer", chunked("200 OK", split(archive + "x", 7)), exceeded},
        {"chunked, shorter", chunked("200 OK", split(archive.substr(1), 7)), wrongSize},
        {"chunked 404, shorter", chunked("404 Not Found", {"missing"}), invalid},
        {"404 announcing another length", once(head("404 Not Found", "Content-Length: 7\r\n") + "missing"), exceeded},
        {"closed mid-body", once(withLength(archive.substr(0, 500), archive.size())),
         failure(Kind::network, "Velto could not download the update.")},
    };
    for (const auto& test : cases) {
        TransportFixture fixture(test.answer);
        EXPECT_EQ(fixture.download(archive.size()), ArchiveResult(std::unexpected(test.expected))) << test.label;
        // Whatever part had been received is gone again, under the final name and any temporary
        // one.
        EXPECT_EQ(entries(fixture.folder.path()), std::set<std::string>{}) << test.label;
    }
}

TEST(VeltoBoundedUpdateTransportTest, ExistingDestinationIsNeverReplaced) {
    const std::string archive(5000, 'z');
    TransportFixture fixture(plain(archive));
    // The file is there before the download starts, and its content differs from the archive, so
    // replacing it would be seen below.
    std::ofstream(fixture.destination()) << "mine";
    std::ofstream(fixture.folder / "other") << "other";
    // The server sends exactly the expected 5000 bytes; it is the occupied destination that makes
    // the download fail.
    EXPECT_EQ(fixture.download(archive.size()).error(),
              failure(Kind::archive, "The downloaded update archive has the wrong size."));
    EXPECT_EQ(entries(fixture.folder.path()), (std::set<std::string>{"Velto.zip", "other"}));
    std::ifstream kept(fixture.destination());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
}

TEST(VeltoBoundedUpdateTransportTest, SuccessfulDownloadLeavesOnePrivateFile) {
    std::string archive;
    // Products of a running index, "0,7919,15838," and so on, so a lost, repeated or swapped block
    // changes the content. Three million bytes arrive in many reads, which gives progress
    // something to report.
    for (uint64_t index = 0; archive.size() < 3'000'000; ++index) archive += std::to_string(index * 7919) + ",";
    TestFolder source;
    std::ofstream(source / "body", std::ios::binary) << archive;
    TransportFixture fixture(TlsTestAnswer{{head("200 OK", "Content-Length: " + std::to_string(archive.size()) + "\r\n")},
                                           {}, source / "body", false});
    EXPECT_EQ(fixture.download(archive.size()), ArchiveResult(fixture.destination()));
    EXPECT_EQ(entries(fixture.folder.path()), std::set<std::string>{"Velto.zip"});
    struct stat file {};
    ASSERT_EQ(::stat(fixture.destination().c_str(), &file), 0);
    // Readable and writable for the owner alone, with no special bits set.
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    // Compared outside EXPECT_EQ, which would print both texts of three megabytes on a failure.
    EXPECT_TRUE(testing::readFile(fixture.destination()) == archive);
    const auto requests = fixture.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("\r\nAccept: application/zip\r\n"), std::string::npos);

    ASSERT_FALSE(fixture.progress.empty());
    EXPECT_FALSE(fixture.progressOffMain);
    // Equal neighbours are allowed, but the count never goes back, and the last report has to be
    // the full size.
    for (std::size_t index = 1; index < fixture.progress.size(); ++index)
        EXPECT_LE(fixture.progress[index - 1].first, fixture.progress[index].first);
    for (const auto& [received, expected] : fixture.progress) EXPECT_EQ(expected, archive.size());
    EXPECT_EQ(fixture.progress.back().first, archive.size());
}

// A body that trickles in pieces and never ends. It announces no length: a
// manifest fetch ends at a head announcing more than a manifest may hold,
// which could come before the cancellation a test is about.
TlsTestAnswer trickle() {
    TlsTestAnswer answer{{head("200 OK", "")}, std::chrono::milliseconds(20), {}, true};
    // At 20 ms apart the 100 pieces last about two seconds. Their 10,000 bytes stay under the
    // manifest limit and under the size the archive tests expect, so no size check ends the
    // request first.
    for (int index = 0; index < 100; ++index) answer.pieces.push_back(std::string(100, 't'));
    return answer;
}

TEST(VeltoBoundedUpdateTransportTest, CancelDeliversExactlyOneCancellationLater) {
    TransportFixture fixture(trickle());
    // Without an operation there is nobody to tell, so nothing may be queued.
    fixture.transport->cancel(); // nothing running
    EXPECT_EQ(fixture.scheduler->pendingCount(), 0u);

    int manifestCalls = 0;
    std::optional<ManifestResult> manifest;
    fixture.transport->fetchManifest(feedURL, [&](const ManifestResult& value) {
        ++manifestCalls;
        manifest = value;
    });
    // Waits for the request to reach the server, so that cancel() meets a running operation and
    // not one still starting.
    ASSERT_TRUE(fixture.await([&] { return fixture.server.requests().size() == 1; }));
    fixture.transport->cancel();
    // The queue has not run since the call, so a value here would mean that cancel() called the
    // completion itself.
    EXPECT_FALSE(manifest) << "delivered after cancel() returns";
    ASSERT_TRUE(fixture.await([&] { return manifest.has_value(); }));
    EXPECT_EQ(*manifest, ManifestResult(std::unexpected(VeltoUpdateFailure::cancelled())));

    int archiveCalls = 0;
    std::optional<ArchiveResult> archive;
    // A download without a progress callback has to work as well.
    fixture.transport->downloadArchive(archiveURL, 1000000, fixture.destination(), nullptr,
                                       [&](const ArchiveResult& value) {
                                           ++archiveCalls;
                                           archive = value;
                                       });
    // The count includes the manifest request from above.
    ASSERT_TRUE(fixture.await([&] { return fixture.server.requests().size() == 2; }));
    fixture.transport->cancel();
    EXPECT_FALSE(archive);
    ASSERT_TRUE(fixture.await([&] { return archive.has_value(); }));
    EXPECT_EQ(*archive, ArchiveResult(std::unexpected(VeltoUpdateFailure::cancelled())));
    EXPECT_EQ(entries(fixture.folder.path()), std::set<std::string>{}) << "no temporary file is left";

    VeltoBoundedUpdateTransport::abandonAll(); // lets the cancelled workers end
    // Runs whatever the ended workers may still have queued, so that a second delivery would show
    // in the counts below.
    fixture.scheduler->runDue();
    EXPECT_EQ(manifestCalls, 1);
    EXPECT_EQ(archiveCalls, 1);
}

TEST(VeltoBoundedUpdateTransportTest, NewerFetchCancelsTheRunningOne) {
    TransportFixture fixture(plain("{}"));
    std::optional<ManifestResult> first;
    std::optional<ManifestResult> second;
    fixture.transport->fetchManifest(feedURL, [&](const ManifestResult& value) { first = value; });
    // Started before the queue has run at all. The older request still gets its one answer, a
    // cancellation, and is not dropped silently.
    fixture.transport->fetchManifest(feedURL, [&](const ManifestResult& value) { second = value; });
    ASSERT_TRUE(fixture.await([&] { return first && second; }));
    EXPECT_EQ(*first, ManifestResult(std::unexpected(VeltoUpdateFailure::cancelled())));
    EXPECT_EQ(*second, ManifestResult(bytes("{}")));
}

// The older request's completion must not drop the newer request from the
// transport, or cancel() would no longer reach it.
TEST(VeltoBoundedUpdateTransportTest, OlderCompletionKeepsTheNewerOperationCancellable) {
    // The slow body keeps the second request unfinished while the completion of the first one is
    // delivered.
    TransportFixture fixture(trickle());
    std::optional<ManifestResult> first;
    std::optional<ManifestResult> second;
    fixture.transport->fetchManifest(feedURL, [&](const ManifestResult& value) { first = value; });
    fixture.transport->fetchManifest(feedURL, [&](const ManifestResult& value) { second = value; });
    ASSERT_TRUE(fixture.await([&] { return first.has_value(); }));
    // Shows that the second request is still open, without which the cancel below would prove
    // nothing.
    EXPECT_FALSE(second);
    fixture.transport->cancel();
    ASSERT_TRUE(fixture.await([&] { return second.has_value(); }));
    EXPECT_EQ(*second, ManifestResult(std::unexpected(VeltoUpdateFailure::cancelled())));
    // The cancelled workers are ended before the fixture and its server go away.
    VeltoBoundedUpdateTransport::abandonAll();
}

TEST(VeltoBoundedUpdateTransportTest, ReleasedTransportStillDelivers) {
    const std::string archive(200000, 'r');
    // The body comes in two halves with pauses of 50 ms, so the transport is released long before
    // the download can finish.
    TransportFixture fixture(TlsTestAnswer{
        {head("200 OK", "Content-Length: " + std::to_string(archive.size()) + "\r\n"), archive.substr(0, 100000),
         archive.substr(100000)},
        std::chrono::milliseconds(50), {}, false});
    std::optional<ArchiveResult> result;
    fixture.startDownload(archive.size(), result);
    // Gives up the fixture's own reference. The running download has to keep alive whatever it
    // still needs and deliver through the main queue.
    fixture.transport.reset();
    ASSERT_TRUE(fixture.await([&] { return result.has_value(); }));
    EXPECT_EQ(*result, ArchiveResult(fixture.destination()));
}

TEST(VeltoBoundedUpdateTransportTest, AbandonAllLeavesNoWorker) {
    TransportFixture fixture(trickle());
    // Counted once the server is up, so that its threads are not mistaken for the worker.
    const int before = threadCount();
    std::optional<ArchiveResult> result;
    fixture.startDownload(1000000, result);
    // Progress proves that the worker exists and has received data.
    ASSERT_TRUE(fixture.await([&] { return !fixture.progress.empty(); }));
    EXPECT_GT(threadCount(), before);
    VeltoBoundedUpdateTransport::abandonAll();
    // Read right after the call without waiting, so abandonAll() has to have ended the worker by
    // the time it returns.
    EXPECT_EQ(threadCount(), before);
}

} // namespace
} // namespace velto
