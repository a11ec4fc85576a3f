/*
 * Drives the remote image pipeline from a load request to a decoded result without using the
 * network. Fetches go either to a transport that keeps them until the test answers, or to a data
 * loader that supplies bytes straight away. The pipeline's loader, transport and byte cache
 * outlive a single test, so the fixture resets them both before and after. Fetched results arrive
 * through the event loop, so a test calls load, answers the fetch if it is held, and waits in
 * answered() before it reads the results, which text() turns into comparable sentences.
 */
#include "desktop/images/VeltoRemoteImagePipeline.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "desktop/images/VeltoRemoteImageTransport.hpp"
#include "desktop/tests/images/ImageTestSupport.hpp"
#include "desktop/tests/images/RemoteImageTestSupport.hpp"

namespace velto {
namespace {

namespace Pipeline = VeltoRemoteImagePipeline;
using testing::parsedURL;
using testing::processEventsUntil;

std::vector<uint8_t> png(int width, int height) { return testing::encoded(testing::filled(width, height), "PNG"); }

// A transport that holds every fetch until the test answers it.
class HeldTransport final : public VeltoRemoteImageFetching {
public:
    // Only stores the completion; nothing is answered until the test calls answer() with the index
    // of this fetch.
    void fetch(const URIReference& url, Completion completion) override {
        std::lock_guard lock(mutex);
        fetches.emplace_back(url.serialized(), std::move(completion));
    }
    // Counts the call and leaves the stored completions untouched, so a cancelled fetch stays
    // silent unless a test answers it.
    void cancelAll() override {
        std::lock_guard lock(mutex);
        ++cancellations;
    }
    // The completion is moved out under the lock but called after its release, because it may lead
    // back into this transport and the mutex is not recursive. Moving it out also means an index
    // can be answered only once, and at() throws if that fetch was never made.
    void answer(std::size_t index, VeltoRemoteImageFetchOutcome outcome) {
        Completion completion;
        {
            std::lock_guard lock(mutex);
            completion = std::move(fetches.at(index).second);
        }
        completion(std::move(outcome));
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return fetches.size();
    }

    // Guards both the list of fetches and the cancellation count inside the methods above.
    std::mutex mutex;
    std::vector<std::pair<std::string, Completion>> fetches;
    int cancellations = 0;
};

class VeltoRemoteImagePipelineLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty loader makes requests go to the held transport; a test that wants direct bytes
        // calls serve() afterwards.
        Pipeline::setDataLoaderForTesting({});
        Pipeline::setNetworkForTesting(std::nullopt, transport);
        Pipeline::resetByteCacheForTesting();
    }
    void TearDown() override {
        Pipeline::setDataLoaderForTesting({});
        // Drops the test transport from the pipeline, so that it does not outlive the fixture
        // there.
        Pipeline::setNetworkForTesting(std::nullopt, nullptr);
        Pipeline::resetByteCacheForTesting();
    }

    // Loads and records the answer in `results` at `slot`.
    void load(const std::string& url, double width, std::size_t slot,
              VeltoRemoteImageAuthorization authorization = VeltoRemoteImageAuthorization::documentAction) {
        // The slot must exist before the load starts, because a refused request calls back before
        // Pipeline::load returns.
        if (results.size() <= slot) results.resize(slot + 1);
        Pipeline::load(parsedURL(url), authorization, width, 2, [this, slot](Pipeline::Result result) {
            results[slot] = std::move(result);
            order.push_back(slot);
        });
    }
    // Counts the answers received since the test began, not those of one slot, so callers pass a
    // running total.
    bool answered(std::size_t count) {
        return processEventsUntil([&] { return order.size() >= count; });
    }
    // The bytes to answer fetches with, through the data loader.
    void serve(std::function<std::optional<std::vector<uint8_t>>(const std::string&)> bytes) {
        // Takes over from the held transport. The counter rises once per real load, so a request
        // served from the cache leaves it unchanged.
        Pipeline::setDataLoaderForTesting([this, bytes](const URIReference& url) {
            ++loads;
            return bytes(url.serialized());
        });
    }

    std::shared_ptr<HeldTransport> transport = std::make_shared<HeldTransport>();
    // An empty optional marks a request that has not been answered yet, which text() shows as
    // "unanswered".
    std::vector<std::optional<Pipeline::Result>> results;
    // Slots in the order their answers arrived, which may differ from the order of the requests.
    std::vector<std::size_t> order;
    std::atomic<int> loads = 0;
};

// std::to_string prints six decimals for a double, which is why expected sizes read like
// "40.000000x20.000000".
std::string text(const std::optional<Pipeline::Result>& result) {
    if (!result) return "unanswered";
    if (const auto* image = std::get_if<MarkdownLoadedImage>(&*result))
        return "image " + std::to_string(image->image->size().width()) + "x" + std::to_string(image->image->size().height());
    if (const auto* disabled = std::get_if<Pipeline::Disabled>(&*result)) return "disabled " + disabled->name;
    return std::get<Pipeline::Failure>(*result).text;
}

// Registered during static initialisation, so the GUI application is set up before the first test
// runs. GoogleTest takes ownership of the pointer.
const ::testing::Environment* const application = ::testing::AddGlobalTestEnvironment(new testing::GuiApplicationEnvironment);

TEST_F(VeltoRemoteImagePipelineLoadTest, WithheldAnswersBeforeReturningAndNamesTheHost) {
    load("https://img.example.org/a.png", 100, 0, VeltoRemoteImageAuthorization::withheld);
    // Read without waiting for events, which proves that the answer came during the call itself.
    EXPECT_EQ(text(results[0]), "disabled img.example.org");
    // Without a host the URL itself is the name.
    load("https:/a.png", 100, 1, VeltoRemoteImageAuthorization::withheld);
    EXPECT_EQ(text(results[1]), "disabled https:/a.png");
    // A structural refusal answers at once too.
    load("https://intranet/a.png", 100, 2);
    EXPECT_EQ(text(results[2]), "Remote image destination is local or private.");
    // The counts stay at zero because all three requests were settled before a fetch was made.
    EXPECT_EQ(Pipeline::requestCountForTesting(), 0);
    EXPECT_EQ(transport->count(), 0u);
}

// The second request joins the fetch already under way, although it asks for another width. The
// width is applied per request, after the shared bytes arrive.
TEST_F(VeltoRemoteImagePipelineLoadTest, RequestsDuringAFetchShareItAndAreAnsweredInOrderAtTheirWidths) {
    load("https://img.example.org/a.png", 40, 0);
    load("https://img.example.org/a.png", 20, 1);
    EXPECT_EQ(Pipeline::requestCountForTesting(), 1);
    ASSERT_EQ(transport->count(), 1u);
    // One 80x40 image serves both: scaled to a width of 40 it is 20 high, and to a width of 20 it
    // is 10 high.
    transport->answer(0, VeltoRemoteImageFetchResponse{png(80, 40), std::nullopt});
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(text(results[0]), "image 40.000000x20.000000");
    EXPECT_EQ(text(results[1]), "image 20.000000x10.000000");
    EXPECT_EQ(Pipeline::cachedByteEntryCountForTesting(), 1u);
}

TEST_F(VeltoRemoteImagePipelineLoadTest, ACachedURLNeedsNoFetchAndBecomesMostRecent) {
    serve([](const std::string&) { return png(4, 4); });
    // Waiting after each load fixes the order of use, so 0.png is the oldest entry when the cache
    // reaches 16.
    for (std::size_t index = 0; index < 16; ++index) {
        load("https://img.example.org/" + std::to_string(index) + ".png", 10, index);
        ASSERT_TRUE(answered(index + 1));
    }
    EXPECT_EQ(loads.load(), 16);
    load("https://img.example.org/0.png", 10, 16); // a hit makes the first the most recent
    ASSERT_TRUE(answered(17));
    EXPECT_EQ(loads.load(), 16);
    EXPECT_EQ(text(results[16]), "image 4.000000x4.000000");
    load("https://img.example.org/16.png", 10, 17); // the seventeenth evicts the oldest: 1.png
    ASSERT_TRUE(answered(18));
    EXPECT_EQ(Pipeline::cachedByteEntryCountForTesting(), 16u);
    load("https://img.example.org/0.png", 10, 18);
    ASSERT_TRUE(answered(19));
    // Sixteen first loads and 16.png make 17. 0.png adds none, because the earlier hit saved it
    // from eviction.
    EXPECT_EQ(loads.load(), 17);
    load("https://img.example.org/1.png", 10, 19);
    ASSERT_TRUE(answered(20));
    // 1.png had become the oldest entry and was evicted, so it has to be loaded again.
    EXPECT_EQ(loads.load(), 18);
}

TEST_F(VeltoRemoteImagePipelineLoadTest, TheByteBoundEvictsFromTheOldest) {
    // Bytes that pass the checks (a PNG signature) and fail to decode stay cached too.
    const auto sized = [](std::size_t size) {
        std::vector<uint8_t> bytes(size, 0);
        bytes[0] = 0x89, bytes[1] = 'P', bytes[2] = 'N', bytes[3] = 'G';
        return bytes;
    };
    // Both sizes lie under the limit of 8 MiB for one image (8,388,608 bytes), so only the total
    // across entries can cause an eviction.
    serve([&](const std::string& url) { return sized(url.ends_with("big.png") ? 8'000'000 : 7'000'000); });
    for (std::size_t index = 0; index < 4; ++index) {
        load("https://img.example.org/" + std::to_string(index) + ".png", 10, index);
        ASSERT_TRUE(answered(index + 1));
    }
    EXPECT_EQ(Pipeline::cachedByteCountForTesting(), 28'000'000);
    load("https://img.example.org/big.png", 10, 4); // 36,000,000 bytes: the first leaves
    ASSERT_TRUE(answered(5));
    EXPECT_EQ(Pipeline::cachedByteEntryCountForTesting(), 4u);
    // Four entries of 7,000,000 plus 8,000,000 make 36,000,000. Dropping the oldest leaves
    // 29,000,000, which fits, so eviction stops after one.
    EXPECT_EQ(Pipeline::cachedByteCountForTesting(), 29'000'000);
}

TEST_F(VeltoRemoteImagePipelineLoadTest, AFailureLeavesNoEntryAndTheNextRequestFetchesAgain) {
    // The 404 case carries a valid PNG, so the status alone must refuse it. The oversized case is
    // one byte over the limit, and the last is a bare JPEG signature.
    const std::pair<VeltoRemoteImageFetchOutcome, std::string> cases[] = {
        {VeltoRemoteImageFetchFailure{"Remote image request failed: Timeout was reached"},
         "Remote image request failed: Timeout was reached"},
        {VeltoRemoteImageFetchResponse{png(2, 2), HttpResponseHead{404, {}, -1, {}}}, "Remote image returned HTTP 404."},
        {VeltoRemoteImageFetchResponse{{}, std::nullopt}, "Remote image is not a supported image format."},
        {VeltoRemoteImageFetchResponse{std::vector<uint8_t>(Pipeline::maximumBytes + 1, 0x89), std::nullopt},
         "Remote image exceeds the 8 MiB limit."},
        {VeltoRemoteImageFetchResponse{{0xFF, 0xD8, 0xFF}, std::nullopt}, "Remote image is not a supported image format."},
    };
    std::size_t slot = 0;
    for (const auto& [outcome, expected] : cases) {
        load("https://img.example.org/a.png", 10, slot);
        // Answers the newest fetch. This works only because failures are not cached: had the URL
        // been remembered, no new fetch would exist and this would reach a completion already
        // used.
        transport->answer(transport->count() - 1, outcome);
        ASSERT_TRUE(answered(slot + 1));
        EXPECT_EQ(text(results[slot]), expected);
        EXPECT_EQ(Pipeline::cachedByteEntryCountForTesting(), 0u);
        ++slot;
    }
    EXPECT_EQ(transport->count(), std::size(cases));
    // No bytes at all (a data loader that answers nothing).
    serve([](const std::string&) { return std::nullopt; });
    load("https://img.example.org/b.png", 10, slot);
    ASSERT_TRUE(answered(slot + 1));
    EXPECT_EQ(text(results[slot]), "Remote image returned no data.");
}

TEST_F(VeltoRemoteImagePipelineLoadTest, ClearingDuringAFetchAnswersDisabledAndCancels) {
    load("https://img.example.org/a.png", 10, 0);
    // Taken as a baseline, so that cancellations made before this point do not affect the
    // comparison.
    const int cancellations = transport->cancellations;
    // Ends the shared request at once, but its waiting caller still gets an answer, delivered
    // later through the event loop.
    Pipeline::clearMemoryCache();
    EXPECT_EQ(Pipeline::requestCountForTesting(), 0);
    EXPECT_EQ(transport->cancellations, cancellations + 1);
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(text(results[0]), "disabled img.example.org");
    // A request after the clear starts a new fetch (the cancelled one never answers).
    load("https://img.example.org/a.png", 10, 1);
    ASSERT_EQ(transport->count(), 2u);
    EXPECT_EQ(Pipeline::requestCountForTesting(), 1);
    transport->answer(1, VeltoRemoteImageFetchResponse{png(3, 3), std::nullopt});
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(text(results[1]), "image 3.000000x3.000000");
    // Two answers for two requests: the cleared one was not answered a second time.
    EXPECT_EQ(order.size(), 2u);
}

TEST_F(VeltoRemoteImagePipelineLoadTest, FormatsAreRecognisedBySignatureOrAnEarlySVGTag) {
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"4\"/>";
    struct Case {
        const char* label;
        std::string bytes;
        std::string expected;
    };
    // Only the first 512 bytes are searched for the tag. With 513 spaces in front it starts too
    // late; in the capital case the tag in the comment is found early, in either letter case,
    // although the real one comes after more than 600 bytes.
    const Case cases[] = {
        {"GIF signature that does not decode", "GIF89a-not-really", "cached"},
        {"JPEG signature alone", "\xFF\xD8\xFF", "Remote image is not a supported image format."},
        {"tag after byte 512", std::string(513, ' ') + svg, "Remote image is not a supported image format."},
        {"capital tag within 512 bytes", "<!-- <SVG> -->" + std::string(600, ' ') + svg, "image 8.000000x4.000000"},
        {"tag within 512 bytes", svg, "image 8.000000x4.000000"},
    };
    std::size_t slot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one URL, so bytes cached by an earlier case would otherwise answer this
        // one.
        Pipeline::resetByteCacheForTesting();
        serve([&](const std::string&) { return std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()); });
        load("https://img.example.org/a.img", 100, slot);
        ASSERT_TRUE(answered(slot + 1));
        // "cached" is a marker in the table, not a result. The GIF signature passes the format
        // check, so the bytes are kept even though they do not decode.
        if (c.expected == "cached") {
            EXPECT_NE(text(results[slot]), "Remote image is not a supported image format.");
            EXPECT_EQ(Pipeline::cachedByteEntryCountForTesting(), 1u); // kept, and decoded again next time
        } else {
            EXPECT_EQ(text(results[slot]), c.expected);
        }
        ++slot;
    }
}

} // namespace
} // namespace velto
