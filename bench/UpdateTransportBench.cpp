// The update transport against a same-run baseline, downloading a 256 MiB
// body from the loopback HTTPS server (test certificate) into a file:
//   Transport          VeltoBoundedUpdateTransport::downloadArchive, with the
//                      Qt main loop running and consuming every progress post;
//   CurlBaseline       one libcurl easy transfer of the same URL, with the
//                      same TLS settings, written to a file.
// Compare the medians (target ratio 1.25 or less): the per-chunk progress
// posts and checks must not slow the download. The body lies in
// $VELTO_BENCH_FOLDER, else the current folder.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "desktop/updatecore/VeltoBoundedUpdateTransport.hpp"
#include "desktop/updatecore/VeltoUpdateLimits.hpp"
#include "platform/tests/net/TlsTestServer.hpp"

namespace {

using namespace velto;
using testing::TlsTestServer;

// The size is tied to the update's archive limit, so the benchmark follows if that limit changes,
// and the download has exactly the largest size it passes as allowed.
constexpr std::size_t bodyBytes = VeltoUpdateLimits::archiveBytes;
const std::string url = std::string("https://") + TlsTestServer::host + "/Velto.zip";

// Returns the folder itself; the process id in the file names below keeps parallel runs apart.
std::filesystem::path benchFolder() {
    const char* folder = std::getenv("VELTO_BENCH_FOLDER");
    return std::filesystem::absolute(folder != nullptr && folder[0] != '\0' ? folder : ".");
}

// The body file, made once, and a server that sends it to every request.
struct Served {
    std::string body = (benchFolder() / ("velto-bench-body-" + std::to_string(::getpid()))).string();
    std::string destination = (benchFolder() / ("velto-bench-download-" + std::to_string(::getpid()))).string();
    // Optional so that the server can start after the body is written and stop before the body is
    // removed.
    std::optional<TlsTestServer> server;

    Served() {
        std::vector<char> bytes(bodyBytes);
        std::mt19937_64 random(7);
        // Each draw gives one byte, its low 8 bits. The fixed seed makes the body the same in each
        // run.
        for (auto& byte : bytes) byte = static_cast<char>(random());
        const int descriptor = ::open(body.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The body has to go out in a single write, and a short count aborts like an error. Linux
        // accepts just under 2 GiB in one call, well above this size.
        if (descriptor < 0 || ::write(descriptor, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        ::close(descriptor);
        // "Connection: close" ends the connection with each response, so both benchmarks pay for a
        // new connection and TLS handshake in each iteration.
        server.emplace(testing::TlsTestAnswer{
            {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bodyBytes) + "\r\nConnection: close\r\n\r\n"},
            {}, body, false});
    }
    ~Served() {
        // The server goes first, so the body file is not removed while a server that sends it
        // still exists.
        server.reset();
        ::unlink(body.c_str());
        ::unlink(destination.c_str());
    }
    // Changes a copy of the server's configuration, so the server's own stays as it was. Both
    // benchmarks take their connection settings from here.
    HttpSessionConfiguration session() const {
        auto configuration = server->session();
        configuration.idleTimeoutSeconds = 15;
        configuration.totalTimeoutSeconds = 120;
        return configuration;
    }
};

// The first benchmark that runs makes the body and starts the server, before its timed loop; the
// other reuses them.
Served& served() {
    static Served instance;
    return instance;
}

void Transport(benchmark::State& state) {
    auto& setting = served();
    auto transport = std::make_shared<VeltoBoundedUpdateTransport>(setting.session());
    uint64_t reports = 0;
    for (auto _ : state) {
        ::unlink(setting.destination.c_str());
        // A new empty optional for each download: it stays empty until the completion callback
        // runs. The callbacks hold references to locals, so the iteration must not end before
        // that.
        std::optional<VeltoUpdateTransporting::ArchiveResult> result;
        transport->downloadArchive(
            url, bodyBytes, setting.destination, [&](uint64_t, uint64_t) { ++reports; },
            [&](const VeltoUpdateTransporting::ArchiveResult& value) { result = value; });
        while (!result) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The outer optional says that the answer arrived; the value inside says whether the
        // download succeeded.
        if (!*result) std::abort();
    }
    // The average number of progress calls per download, which shows how much posting the measured
    // time includes.
    state.counters["reports"] = static_cast<double>(reports) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bodyBytes));
}

// libcurl takes a return value other than the byte count it passed as a failure and ends the
// transfer with CURLE_WRITE_ERROR. So a short write returns 0 and makes curl_easy_perform fail.
size_t writeToFile(char* data, size_t size, size_t count, void* context) {
    const int descriptor = *static_cast<int*>(context);
    return ::write(descriptor, data, size * count) == static_cast<ssize_t>(size * count) ? size * count : 0;
}

void CurlBaseline(benchmark::State& state) {
    auto& setting = served();
    const auto configuration = setting.session();
    for (auto _ : state) {
        int descriptor = ::open(setting.destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        CURL* curl = curl_easy_init();
        // Sends the connection to the loopback server while the certificate is still checked
        // against the host in the URL. libcurl keeps a pointer to this list and makes no copy, so
        // it is freed only after the handle is cleaned up.
        curl_slist* connectTo = curl_slist_append(nullptr, configuration.connectTo.front().c_str());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CAINFO, configuration.caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo);
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeToFile);
        // The callback gets the address of `descriptor`, which therefore has to stay in scope
        // until the transfer ends.
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &descriptor);
        if (curl_easy_perform(curl) != CURLE_OK) std::abort();
        curl_easy_cleanup(curl);
        curl_slist_free_all(connectTo);
        ::close(descriptor);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bodyBytes));
}

// Five downloads in three repetitions make 15 per benchmark. Real time counts the waiting and the
// work on other threads, which the main thread's CPU time would miss.
BENCHMARK(Transport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);
BENCHMARK(CurlBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);

} // namespace

// A main of its own takes the place of BENCHMARK_MAIN because the Qt application object must exist
// before Transport runs the event loop, and must outlive the benchmarks.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
