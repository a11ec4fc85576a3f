/*
 * Drives the image cache through its outcomes: a stored picture, a placeholder sentence, a remote
 * fetch and a load made later on a work queue. Fakes for the loader, the network pipeline and both
 * queues let a test decide when each step happens, while two tests use the default loader with
 * real files or a local TLS server. An ask goes to image(), which answers at once; what arrives
 * afterwards is stored and then told through the arrival callback, and asking again gives the
 * result. With LaterLoads, the jobs have to run before the main queue for an arrival to be seen.
 */
#include "desktop/images/VeltoMacImageCache.hpp"

#include <QThread>

#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "desktop/tests/images/ImageTestSupport.hpp"
#include "desktop/tests/images/RemoteImageTestSupport.hpp"
#include "platform/dispatch/ManualScheduler.hpp"

namespace velto {
namespace {

namespace fs = std::filesystem;
namespace Pipeline = VeltoRemoteImagePipeline;
using Authorization = VeltoRemoteImageAuthorization;

// GoogleTest owns the environment and sets it up before the first test; the constant exists to
// make the registration run during static initialization.
const ::testing::Environment* const application = ::testing::AddGlobalTestEnvironment(new testing::GuiApplicationEnvironment);

// A pipeline that keeps each request for the test to answer, or answers at once.
struct FakePipeline {
    struct Request {
        std::string url;
        double width = 0;
        Pipeline::Completion completion;
    };
    std::vector<Request> requests;
    // When set, the completion is called inside the load call itself, before the cache gets
    // control back, and no request is kept.
    std::optional<Pipeline::Result> immediate;

    // The returned function points back to this object, so the pipeline must outlive the cache.
    // The tests declare it first, since locals are destroyed in reverse order.
    VeltoMacImageCache::RemoteLoad load() {
        return [this](const URIReference& url, Authorization, double width, double, Pipeline::Completion completion) {
            if (immediate) completion(*immediate);
            else requests.push_back({url.serialized(), width, std::move(completion)});
        };
    }
};

// A loader that counts its calls and answers a sentence naming what it was asked.
struct CountingLoader {
    int calls = 0;
    // Destinations starting with "https:" are counted too and then handed back as remote, which
    // sends the cache to its pipeline. The sentence for the others repeats the rounded width and
    // the document, so a test can see exactly what the cache passed on.
    VeltoMacImageCache::Loader load() {
        return [this](std::string_view destination, const std::optional<std::string>& document,
                      const MarkdownImageLoader::Limits& limits) -> MarkdownImageLoadResult {
            ++calls;
            if (destination.starts_with("https:")) return MarkdownImageRemote{std::string(destination)};
            return MarkdownImageFailure{std::string(destination) + " in " + document.value_or("-") + " at " +
                                        std::to_string(static_cast<int>(limits.maximumPointWidth))};
        };
    }
};

// Gives one comparable string for both kinds of answer: the picture's width in whole points if it
// is ready, otherwise the placeholder.
std::string shown(const VeltoImageCacheAnswer& answer) {
    if (answer.ready) return "image " + std::to_string(static_cast<int>(answer.ready->size().width()));
    return answer.placeholder;
}

// Widths go up to the next multiple of 64, with 64 as the least: 64.5 gives 128, and zero,
// negative numbers and NaN give 64. Infinity has a value of its own, and 1e300 stops at the
// largest int64_t, because converting a double beyond that range is undefined in C++.
TEST(VeltoMacImageCacheTest, WidthsRoundUpToSixtyFourPointSteps) {
    const std::pair<double, int64_t> cases[] = {
        {0, 64}, {-5, 64}, {std::nan(""), 64}, {-std::numeric_limits<double>::infinity(), 64}, {64, 64}, {64.5, 128},
        {100, 128}, {128, 128}, {std::numeric_limits<double>::infinity(), 65'536},
        {1e300, std::numeric_limits<int64_t>::max()},
    };
    for (const auto& [width, rounded] : cases) EXPECT_EQ(VeltoMacImageCache::roundedWidth(width), rounded) << width;
    // A missing document becomes an empty string in the key, and the width is stored already
    // rounded.
    EXPECT_EQ(VeltoMacImageCache::key("d", std::nullopt, 10, Authorization::withheld),
              (VeltoImageCacheKey{"d", "", 64, Authorization::withheld}));
}

TEST(VeltoMacImageCacheTest, LocalImagesAreStoredPerDocumentAndWidthStep) {
    // The process ID keeps test programs that run at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("velto-image-cache-" + std::to_string(::getpid()));
    fs::create_directories(root / "one");
    fs::create_directories(root / "two");
    for (const char* folder : {"one", "two"}) {
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before the cache reads them.
        std::ofstream(root / folder / "d.md") << "![](i.png)\n";
        const std::vector<uint8_t> bytes = testing::encoded(testing::filled(400, 200), "PNG");
        std::ofstream(root / folder / "i.png", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                       static_cast<std::streamsize>(bytes.size()));
    }
    const std::string first = (root / "one" / "d.md").string();
    const std::string second = (root / "two" / "d.md").string();
    VeltoMacImageCache cache;
    // The same relative name means a different file in each folder, so the document has to be part
    // of the key. 100 and 120 both round to 128 and share one picture, while 140 rounds to 192 and
    // loads the file again. That makes three entries: two widths for the first document and one
    // for the second.
    const VeltoImageCacheAnswer answer = cache.image("i.png", first, 100, Authorization::withheld);
    EXPECT_EQ(shown(answer), "image 128");
    EXPECT_EQ(cache.image("i.png", first, 120, Authorization::withheld).ready, answer.ready); // the same entry
    EXPECT_EQ(cache.entryCountForTesting(), 1u);
    EXPECT_EQ(shown(cache.image("i.png", first, 140, Authorization::withheld)), "image 192");
    EXPECT_EQ(shown(cache.image("i.png", second, 100, Authorization::withheld)), "image 128");
    EXPECT_EQ(cache.entryCountForTesting(), 3u);
    // Without a document there is no folder to look in. The failure is stored like a picture, so
    // the same ask does not try again.
    EXPECT_EQ(shown(cache.image("missing.png", std::nullopt, 10, Authorization::withheld)).empty(), false);
    EXPECT_TRUE(cache.containsForTesting({"missing.png", "", 64, Authorization::withheld}));
    fs::remove_all(root);
}

// Joined with a bar, both asks would give the text i.png|/t|/u/d.md and the second would get the
// first one's answer. The fields must be compared one by one.
TEST(VeltoMacImageCacheTest, KeysWithBarsInTheirFieldsStayApart) {
    CountingLoader loader;
    FakePipeline pipeline;
    VeltoMacImageCache cache(loader.load(), pipeline.load());
    EXPECT_EQ(shown(cache.image("i.png", std::string("/t|/u/d.md"), 64, Authorization::withheld)), "i.png in /t|/u/d.md at 64");
    EXPECT_EQ(shown(cache.image("i.png|/t", std::string("/u/d.md"), 64, Authorization::withheld)), "i.png|/t in /u/d.md at 64");
    EXPECT_EQ(loader.calls, 2);
    EXPECT_EQ(cache.entryCountForTesting(), 2u);
}

// The cache holds 64 entries and drops the oldest stored, not the least recently used. Key 0 is
// asked again just before the limit is passed and still goes first.
TEST(VeltoMacImageCacheTest, TheSixtyFifthKeyEvictsTheFirstStoredEvenAfterARecentHit) {
    CountingLoader loader;
    FakePipeline pipeline;
    VeltoMacImageCache cache(loader.load(), pipeline.load());
    for (int index = 0; index < 64; ++index) cache.image(std::to_string(index), std::nullopt, 10, Authorization::withheld);
    cache.image("0", std::nullopt, 10, Authorization::withheld); // a hit changes nothing
    EXPECT_EQ(loader.calls, 64);
    cache.image("64", std::nullopt, 10, Authorization::withheld);
    EXPECT_EQ(cache.entryCountForTesting(), 64u);
    EXPECT_FALSE(cache.containsForTesting(VeltoMacImageCache::key("0", std::nullopt, 10, Authorization::withheld)));
    cache.image("0", std::nullopt, 10, Authorization::withheld);
    // 64 first loads, one for key 64 and one for key 0, which had been dropped. Storing key 0
    // again in turn pushes out key 1, now the oldest.
    EXPECT_EQ(loader.calls, 66);
    EXPECT_FALSE(cache.containsForTesting(VeltoMacImageCache::key("1", std::nullopt, 10, Authorization::withheld)));
}

TEST(VeltoMacImageCacheTest, RemoteImagesAreWithheldOrFetchedOnce) {
    CountingLoader loader;
    FakePipeline pipeline;
    VeltoMacImageCache cache(loader.load(), pipeline.load());
    const std::string destination = "https://img.example.org/a.png";
    // The withheld answer is stored under its own authorization and sends no request. Because
    // authorization is part of the key, the later permitted ask is not answered with this entry.
    EXPECT_EQ(shown(cache.image(destination, std::nullopt, 10, Authorization::withheld)),
              "Remote image withheld \u2014 choose View \u2192 Load Remote Images \u2014 img.example.org");
    EXPECT_TRUE(cache.containsForTesting(VeltoMacImageCache::key(destination, std::nullopt, 10, Authorization::withheld)));
    EXPECT_TRUE(pipeline.requests.empty());

    EXPECT_EQ(shown(cache.image(destination, std::nullopt, 10, Authorization::documentAction)),
              "Loading img.example.org\u2026");
    EXPECT_EQ(shown(cache.image(destination, std::nullopt, 10, Authorization::documentAction)),
              "Loading img.example.org\u2026");
    // The second ask came while the first request was still open, so it joined that one. The width
    // passed on is the rounded 64, not 10.
    ASSERT_EQ(pipeline.requests.size(), 1u);
    EXPECT_EQ(pipeline.requests[0].url, destination);
    EXPECT_EQ(pipeline.requests[0].width, 64);

    // The arrival is stored, then told with the destination (not the key).
    std::vector<std::string> arrivals;
    cache.setOnRemoteArrival([&](const std::string& arrived) {
        EXPECT_TRUE(cache.containsForTesting(VeltoMacImageCache::key(destination, std::nullopt, 10, Authorization::documentAction)));
        arrivals.push_back(arrived);
    });
    // A Disabled result shows the same sentence as a withheld image but is stored under the
    // documentAction key, so asking again does not start another fetch.
    pipeline.requests[0].completion(Pipeline::Disabled{"img.example.org"});
    EXPECT_EQ(arrivals, std::vector<std::string>{destination});
    EXPECT_EQ(shown(cache.image(destination, std::nullopt, 10, Authorization::documentAction)),
              "Remote image withheld \u2014 choose View \u2192 Load Remote Images \u2014 img.example.org");
}

// The pipeline may complete before its load call returns, so the cache has to cope with an arrival
// in the middle of image(). The callback has already run when the first ask returns, yet that ask
// still answers with the loading text, which names the host without its port; the stored failure
// is seen from the second ask on.
TEST(VeltoMacImageCacheTest, AnEarlyFailureIsStoredAndToldBeforeTheLoadingAnswer) {
    CountingLoader loader;
    FakePipeline pipeline;
    pipeline.immediate = Pipeline::Failure{"Remote image URL uses a nonstandard network port."};
    VeltoMacImageCache cache(loader.load(), pipeline.load());
    const std::string destination = "https://img.example.org:8080/a.png";
    std::vector<std::string> arrivals;
    cache.setOnRemoteArrival([&](const std::string& arrived) { arrivals.push_back(arrived); });
    EXPECT_EQ(shown(cache.image(destination, std::nullopt, 10, Authorization::automaticForNewDocument)),
              "Loading img.example.org\u2026");
    EXPECT_EQ(arrivals, std::vector<std::string>{destination});
    EXPECT_EQ(shown(cache.image(destination, std::nullopt, 10, Authorization::automaticForNewDocument)),
              "Remote image URL uses a nonstandard network port.");
}

// The brackets of an IPv6 address belong to the URL and are left out of the text shown.
TEST(VeltoMacImageCacheTest, AnArrivalAfterAClearIsDropped) {
    CountingLoader loader;
    FakePipeline pipeline;
    VeltoMacImageCache cache(loader.load(), pipeline.load());
    const std::string destination = "https://[2606:4700::1]/a.png";
    int arrivals = 0;
    cache.setOnRemoteArrival([&](const std::string&) { ++arrivals; });
    EXPECT_EQ(shown(cache.image(destination, std::nullopt, 10, Authorization::documentAction)), "Loading 2606:4700::1\u2026");
    cache.clearMemoryCache();
    // The pipeline still holds the completion from before the clear. Calling it must neither fill
    // the emptied cache nor notify anyone.
    pipeline.requests[0].completion(Pipeline::Failure{"late"});
    EXPECT_EQ(arrivals, 0);
    EXPECT_EQ(cache.entryCountForTesting(), 0u);
    cache.image(destination, std::nullopt, 10, Authorization::documentAction);
    // The clear also forgets the open request; otherwise the new ask would join it and wait for an
    // arrival that is dropped.
    EXPECT_EQ(pipeline.requests.size(), 2u);
}

TEST(VeltoMacImageCacheTest, ARemotePNGLoadsEndToEndThroughTheTestServer) {
    const std::vector<uint8_t> png = testing::encoded(testing::filled(160, 80), "PNG");
    const std::string body(png.begin(), png.end());
    // The content length is taken from the same bytes that are sent, so the client knows when the
    // body is complete.
    testing::TlsTestServer server(testing::TlsTestServer::raw(
        "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body));
    // The port is known once the server is up, so the rules are made after it. Pipeline and
    // transport get the same rules, and the byte cache is emptied so that the picture has to come
    // over the connection.
    const VeltoRemoteImageURLPolicy::Rules rules = testing::loopbackRules(server.port());
    Pipeline::setNetworkForTesting(rules, std::make_shared<VeltoRemoteImageTransport>(testing::loopbackTransport(rules)));
    Pipeline::resetByteCacheForTesting();

    VeltoMacImageCache cache;
    const std::string destination = "https://img.test:" + std::to_string(server.port()) + "/a.png";
    std::vector<std::string> arrivals;
    bool onMainThread = false;
    cache.setOnRemoteArrival([&](const std::string& arrived) {
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        arrivals.push_back(arrived);
    });
    EXPECT_EQ(shown(cache.image(destination, std::nullopt, 100, Authorization::documentAction)), "Loading img.test\u2026");
    // The callback comes through the main thread's event queue, so the test has to process events
    // instead of just waiting.
    ASSERT_TRUE(testing::processEventsUntil([&] { return !arrivals.empty(); }));
    EXPECT_EQ(arrivals, std::vector<std::string>{destination});
    EXPECT_TRUE(onMainThread);
    const VeltoImageCacheAnswer answer = cache.image(destination, std::nullopt, 100, Authorization::documentAction);
    ASSERT_TRUE(answer.ready) << answer.placeholder;
    // The ask for 100 points was rounded to 128, and the 160 × 80 picture is reduced to 128 × 64.
    // This second ask is answered from the cache, so there is still one arrival.
    EXPECT_EQ(answer.ready->size(), QSizeF(128, 64));
    EXPECT_EQ(arrivals.size(), 1u);
    // The network setting belongs to the whole process, so it is put back for the tests that
    // follow.
    Pipeline::setNetworkForTesting(std::nullopt, nullptr);
}

// A work queue that keeps its jobs for the test to run, and a loader that
// counts its loads and answers a 300 × 200 point image.
struct LaterLoads {
    // The order of the members matters: they are built from top to bottom and destroyed in
    // reverse. The cache takes this queue in its constructor, and its functions use the members
    // above it, so it has to come after them.
    std::shared_ptr<ManualScheduler> mainQueue = std::make_shared<ManualScheduler>();
    std::vector<std::function<void()>> jobs;
    // Atomic because one test runs jobs on a worker thread while the main thread may be loading
    // too.
    std::atomic<int> loads = 0;
    std::vector<std::string> arrivals;
    // The loader does not count remote destinations as loads. The remote load is left empty
    // because these tests ask with the authorization withheld, so no fetch is started.
    VeltoMacImageCache cache{[this](std::string_view destination, const std::optional<std::string>&,
                                    const MarkdownImageLoader::Limits&) -> MarkdownImageLoadResult {
                                 if (destination.starts_with("https:")) return MarkdownImageRemote{std::string(destination)};
                                 ++loads;
                                 return MarkdownLoadedImage{VeltoImage::bitmap(testing::filled(300, 200)), {300, 200}};
                             },
                             {}, [this](std::function<void()> job) { jobs.push_back(std::move(job)); }, mainQueue};
    // Stands for whoever is waiting for the picture; its value is not read. Resetting the pointer
    // is how a test makes the requester go away.
    std::shared_ptr<const bool> requester = std::make_shared<const bool>(true);

    LaterLoads() {
        cache.setOnRemoteArrival([this](const std::string& destination) { arrivals.push_back(destination); });
    }
    // Document, width and authorization are fixed, so two calls with the same destination have the
    // same key. The document does not need to exist, as the loader ignores it.
    VeltoImageCacheAnswer later(std::string_view destination = "photo.jpg") {
        return cache.image(destination, "/d/doc.md", 640, Authorization::withheld, VeltoImageDelivery::later(requester));
    }
    // The list is moved out before the jobs run, so a job that queues another cannot disturb the
    // loop; the new one waits for the next call.
    void runJobs() {
        auto running = std::move(jobs);
        jobs.clear();
        for (auto& job : running) job();
    }
};

TEST(VeltoMacImageCacheTest, ALaterLoadAnswersAtOnceRunsOnceOnTheWorkQueueAndArrivesOnTheMainQueue) {
    LaterLoads later;
    for (int ask = 0; ask < 3; ++ask) {
        const VeltoImageCacheAnswer answer = later.later();
        EXPECT_EQ(answer.placeholder, "Loading photo.jpg\u2026");
        EXPECT_TRUE(answer.loading);
    }
    // A data URL has no file name to show, so the placeholder uses a general word instead of the
    // long text.
    EXPECT_EQ(later.later("data:image/png;base64,AAAA").placeholder, "Loading image\u2026");
    EXPECT_EQ(later.loads, 0);
    EXPECT_EQ(later.jobs.size(), 2u); // one load per key, however often asked
    later.runJobs();
    EXPECT_EQ(later.loads, 2);
    EXPECT_TRUE(later.arrivals.empty()); // told on the main queue, not on the worker
    // Running the jobs has stored the results; the callback is called from here, in the order the
    // jobs ran.
    later.mainQueue->runDue();
    EXPECT_EQ(later.arrivals, (std::vector<std::string>{"photo.jpg", "data:image/png;base64,AAAA"}));
    EXPECT_EQ(shown(later.later()), "image 300");
    EXPECT_EQ(later.loads, 2);
    // A finished load must leave the list of open ones, or later asks for its key would keep
    // joining it.
    EXPECT_EQ(later.cache.loadsUnderWayForTesting(), 0u);

    // Remote destinations keep their own path.
    EXPECT_EQ(later.later("https://example.com/a.png").placeholder,
              VeltoMacImageCache::withheldText("example.com"));
    EXPECT_TRUE(later.jobs.empty());
}

// The load made later also makes the copy at the size the picture is shown
// at on the device, so that the first frame after it arrives only draws it.
TEST(VeltoMacImageCacheTest, ALaterLoadMakesTheCopyItsFirstFrameDraws) {
    // The picture is 300 × 200 and shown at half size, 150 × 100 points. Times the device scale
    // this gives 150 × 100, 225 × 150 and 300 × 200 pixels; the last equals the bitmap, so there
    // is nothing to scale down. With a scale of 0 the size on the device cannot be worked out and
    // no copy is made.
    const struct {
        const char* label;
        double deviceScale;
        std::optional<QSize> copy;
    } cases[] = {
        {"half size at 1x: a copy of the shown pixels", 1, QSize(150, 100)},
        {"half size at 1.5x", 1.5, QSize(225, 150)},
        {"at 2x the bitmap is already the device's size", 2, std::nullopt},
        {"a device scale not known", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        LaterLoads later;
        VeltoImageDelivery delivery = VeltoImageDelivery::later(later.requester);
        delivery.deviceScale = c.deviceScale;
        delivery.shownSize = [](QSizeF natural) { return natural / 2; };
        later.cache.image("photo.jpg", "/d/doc.md", 640, Authorization::withheld, delivery);
        later.runJobs();
        // The main queue has not run yet. A finished load can be answered before its arrival is
        // told.
        const auto image = later.later().ready;
        ASSERT_TRUE(image);
        // Rows that expect no copy are probed at 150 × 100, the shown size in points.
        EXPECT_EQ(image->hasDeviceCopyForTesting(c.copy.value_or(QSize(150, 100))), c.copy.has_value());
        if (!c.copy) continue;
        // A frame drawing the picture at that size draws that copy.
        QImage frame(QSize(400, 300), QImage::Format_ARGB32_Premultiplied);
        // Set before painting, so that the painter works in points: the rectangle at (10, 10)
        // covers 150 × 100 points at either scale.
        frame.setDevicePixelRatio(c.deviceScale);
        frame.fill(Qt::white);
        // A QImage's cache key changes when its pixels are replaced. The same key after drawing
        // shows that the copy was not made anew.
        const qint64 made = image->deviceCopy(*c.copy).cacheKey();
        {
            QPainter painter(&frame);
            image->draw(painter, QRectF(QPointF(10, 10), image->size() / 2));
        }
        EXPECT_EQ(image->deviceCopy(*c.copy).cacheKey(), made);
        // The point (40, 40) lies inside the picture; at 1.5x it is pixel (60, 60). The painter's
        // block has ended by now, so the drawing is finished.
        EXPECT_NE(frame.pixelColor((QPointF(40, 40) * c.deviceScale).toPoint()), QColor(Qt::white));
    }
}

TEST(VeltoMacImageCacheTest, ALoadWhoseRequestersAreGoneIsSkippedAndAskingAgainStartsAnother) {
    LaterLoads later;
    later.later();
    later.requester.reset();
    // The job is still in the queue and does run, but finds no requester left and returns without
    // loading. The key must also leave the list of open loads, or the next ask would wait for a
    // load that never happens.
    later.runJobs();
    later.mainQueue->runDue();
    EXPECT_EQ(later.loads, 0);
    EXPECT_TRUE(later.arrivals.empty());
    EXPECT_EQ(later.cache.loadsUnderWayForTesting(), 0u);
    EXPECT_EQ(later.cache.entryCountForTesting(), 0u);

    // later() passes this pointer on, so a new requester is needed before asking again.
    later.requester = std::make_shared<const bool>(true);
    EXPECT_TRUE(later.later().loading);
    later.runJobs();
    EXPECT_EQ(later.loads, 1);
}

TEST(VeltoMacImageCacheTest, AnAskerThatNeedsTheImageNowTakesOverAWaitingLoadOrWaitsForARunningOne) {
    // The work queue never gets to the load (its threads may be busy with
    // the asker itself): the asker loads it, and the later requester is told.
    {
        LaterLoads later;
        later.later();
        // This ask names no delivery and so needs the picture in its answer. It takes the waiting
        // load over instead of starting a second one.
        EXPECT_EQ(shown(later.cache.image("photo.jpg", "/d/doc.md", 640, Authorization::withheld)), "image 300");
        EXPECT_EQ(later.loads, 1);
        // The job is still queued after its load was taken over; it has to notice this and do
        // nothing.
        later.runJobs();
        EXPECT_EQ(later.loads, 1);
        later.mainQueue->runDue();
        EXPECT_EQ(later.arrivals, std::vector<std::string>{"photo.jpg"});
    }
    // The job and the asker meet in either order, with the later requester
    // alive or gone: one load, and the asker gets the image.
    for (const bool requesterAlive : {true, false}) {
        LaterLoads later;
        later.later();
        // Done before the thread starts, so the pointer is not changed while the job may be
        // looking at it.
        if (!requesterAlive) later.requester.reset();
        std::thread worker([&] {
            // The pause makes it likely that the asker comes first, but the checks hold for both
            // orders. If the job is first and the requester is gone, it skips and the asker loads;
            // if the requester is alive, the asker waits for the job's result.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            later.runJobs();
        });
        const VeltoImageCacheAnswer now = later.cache.image("photo.jpg", "/d/doc.md", 640, Authorization::withheld);
        // Joined before the checks, so that the count is final and the worker no longer uses the
        // fixture when it is destroyed.
        worker.join();
        EXPECT_EQ(shown(now), "image 300") << requesterAlive;
        EXPECT_EQ(later.loads, 1) << requesterAlive;
    }
}

TEST(VeltoMacImageCacheTest, ALaterLoadFinishedAfterAClearIsNotStoredNorTold) {
    LaterLoads later;
    later.later();
    // The clear forgets the load but cannot take the job out of the queue. The job runs
    // afterwards, and its result must not bring back an entry from before the clear.
    later.cache.clearMemoryCache();
    EXPECT_EQ(later.cache.loadsUnderWayForTesting(), 0u);
    later.runJobs();
    later.mainQueue->runDue();
    EXPECT_TRUE(later.arrivals.empty());
    EXPECT_EQ(later.cache.entryCountForTesting(), 0u);
    EXPECT_TRUE(later.later().loading); // a new load
    // runJobs emptied the list, so this one job is the new load.
    EXPECT_EQ(later.jobs.size(), 1u);
}

} // namespace
} // namespace velto
