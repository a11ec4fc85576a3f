/*
 * Answers a remote image request in stages: load refuses it by authorization or by the URL's text,
 * else looks for the URL's bytes in memory, else joins or starts a fetch. A fetch ends in finish,
 * which checks the bytes, caches them and passes them on to be decoded for each waiting request
 * and answered on the main queue. The cache holds encoded bytes, not decoded images, so one
 * download serves several sizes. The stages share one State behind one mutex, which is released
 * before decoding, fetching or calling a completion.
 */
#include "desktop/images/VeltoRemoteImagePipeline.hpp"

#include <algorithm>
#include <cctype>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "desktop/graphics/VeltoPaintingWork.hpp"
#include "desktop/images/MarkdownBase64.hpp"
#include "desktop/images/MarkdownImageLoader.hpp"
#include "desktop/images/VeltoRemoteImageTransport.hpp"
#include "markdown/base/Utf8.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/dispatch/GlobalQueues.hpp"
#include "platform/dispatch/MainQueue.hpp"

namespace velto::VeltoRemoteImagePipeline {

namespace Setting {

bool isEnabled(const UserDefaults& defaults) {
    const auto value = defaults.object(defaultsKey);
    return value && UserDefaults::booleanReading(*value);
}

void setEnabled(bool enabled, UserDefaults& defaults) { defaults.set(defaultsKey, PropertyList(enabled)); }

} // namespace Setting

namespace {

constexpr std::string_view unsupportedText = "Remote image is not a supported image format.";
using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

// One caller's request. load copies the generation from the State under its lock, so finish can
// tell requests made before a clearMemoryCache from those made after it.
struct Waiter {
    uint64_t generation = 0;
    double maximumPointWidth = 0;
    double backingScale = 0;
    Completion completion;
};

struct Fetch {
    URIReference url;
    std::vector<Waiter> waiters;
};

// The lock guards every field. byteCache and byteCacheOrder hold the same keys, each once, and
// cachedByteCount is the sum of the cached sizes, so the three must change together. An entry in
// waiters means that a fetch for its key is under way.
struct State {
    std::mutex lock;
    std::unordered_map<std::string, Bytes> byteCache;
    std::deque<std::string> byteCacheOrder; // least recently used first
    int64_t cachedByteCount = 0;
    std::unordered_map<std::string, Fetch> waiters;
    uint64_t generation = 0;
    std::function<std::optional<std::vector<uint8_t>>(const URIReference&)> dataLoader;
    int requestCount = 0;
    std::optional<VeltoRemoteImageURLPolicy::Rules> rules;
    std::shared_ptr<VeltoRemoteImageFetching> transport;
};

State& state() {
    static auto* made = new State; // lives as long as the process
    return *made;
}

std::shared_ptr<VeltoRemoteImageFetching> transportLocked(State& pipeline) {
    if (!pipeline.transport) pipeline.transport = std::make_shared<VeltoRemoteImageTransport>();
    return pipeline.transport;
}

// Judges by the leading bytes, not by the type a server announces. The size test comes first
// because the comparisons read up to index 3.
std::optional<std::string> sniffedType(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 4) return std::nullopt;
    if (bytes[0] == 0x89 && bytes[1] == 0x50 && bytes[2] == 0x4E && bytes[3] == 0x47) return "image/png";
    if (bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return "image/jpeg";
    if (bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F' && bytes[3] == '8') return "image/gif";
    return std::nullopt;
}

bool startsAsSVG(const std::vector<uint8_t>& bytes) {
    std::string head(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 512));
    if (!Utf8::isValid(head)) return false;
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return head.find("<svg") != std::string::npos;
}

Result decode(const std::vector<uint8_t>& bytes, const Waiter& waiter) {
    std::optional<std::string> type = startsAsSVG(bytes) ? std::optional<std::string>("image/svg+xml") : sniffedType(bytes);
    if (!type) return Failure{std::string(unsupportedText)};
    // A data URL lets the loader treat fetched bytes like an embedded image. Base64 turns 3 bytes
    // into 4 characters, so a body of 8,388,608 bytes becomes about 11.2 million characters while
    // it is decoded.
    const std::string dataURL = "data:" + *type + ";base64," + MarkdownBase64::encoded(bytes);
    MarkdownImageLoadResult loaded = MarkdownImageLoader::load(
        dataURL, std::nullopt, {268'435'456, 16'777'216, maximumBytes, waiter.maximumPointWidth, waiter.backingScale});
    if (auto* image = std::get_if<MarkdownLoadedImage>(&loaded)) return std::move(*image);
    if (std::holds_alternative<MarkdownImageRemote>(loaded)) return Failure{"Remote image redirected to another remote image."};
    return std::get<MarkdownImageFailure>(std::move(loaded));
}

// Result n belongs to waiter n, so both lists must have the same length.
void answerOnMainQueue(std::vector<Waiter> waiters, std::vector<Result> results) {
    MainQueue::standard().async([waiters = std::move(waiters), results = std::move(results)]() mutable {
        for (std::size_t index = 0; index < waiters.size(); ++index) waiters[index].completion(std::move(results[index]));
    });
}

void answerAll(std::vector<Waiter> waiters, const Result& result) {
    if (waiters.empty()) return;
    std::vector<Result> results(waiters.size(), result);
    answerOnMainQueue(std::move(waiters), std::move(results));
}

// Decodes once per waiter without the lock. The shared pointer keeps the bytes alive even if the
// cache drops them meanwhile.
void deliver(Bytes bytes, std::vector<Waiter> waiters) {
    VeltoPaintingWork::start([bytes = std::move(bytes), waiters = std::move(waiters)]() mutable {
        std::vector<Result> results;
        results.reserve(waiters.size());
        for (const Waiter& waiter : waiters) results.push_back(decode(*bytes, waiter));
        answerOnMainQueue(std::move(waiters), std::move(results));
    });
}

// Under the lock.
void storeLocked(State& pipeline, const std::string& key, Bytes bytes) {
    // A replaced entry must first give back its size and its place in the order, or the total
    // would count it twice and the key would be queued twice.
    if (const auto found = pipeline.byteCache.find(key); found != pipeline.byteCache.end()) {
        pipeline.cachedByteCount -= static_cast<int64_t>(found->second->size());
        pipeline.byteCache.erase(found);
    }
    std::erase(pipeline.byteCacheOrder, key);
    pipeline.cachedByteCount += static_cast<int64_t>(bytes->size());
    pipeline.byteCache[key] = std::move(bytes);
    pipeline.byteCacheOrder.push_back(key);
    // Drops the least recently used entries until both limits hold. finish admits at most
    // 8,388,608 bytes per body, so four full ones reach 33,554,432 exactly and stay; a fifth makes
    // 41,943,040, and dropping the oldest returns to the limit. The new entry is at the back and
    // fits by itself, so it survives.
    while (!pipeline.byteCacheOrder.empty() &&
           (pipeline.byteCacheOrder.size() > static_cast<std::size_t>(maximumCachedByteEntries) ||
            pipeline.cachedByteCount > maximumCachedBytes)) {
        const std::string oldest = std::move(pipeline.byteCacheOrder.front());
        pipeline.byteCacheOrder.pop_front();
        if (const auto found = pipeline.byteCache.find(oldest); found != pipeline.byteCache.end()) {
            pipeline.cachedByteCount -= static_cast<int64_t>(found->second->size());
            pipeline.byteCache.erase(found);
        }
    }
}

// Ends the fetch for a key. A failure passed in wins; otherwise status, presence, size and kind of
// the bytes are tested in that order. A test loader supplies no response head, so the status test
// is skipped for it. Failures are not cached, so a later load fetches again.
void finish(const std::string& key, std::optional<std::vector<uint8_t>> bytes, const std::optional<HttpResponseHead>& response,
            std::optional<std::string> failure) {
    if (!failure) {
        if (response && (response->status < 200 || response->status > 299))
            failure = "Remote image returned HTTP " + std::to_string(response->status) + ".";
        else if (!bytes) failure = "Remote image returned no data.";
        else if (static_cast<int64_t>(bytes->size()) > maximumBytes) failure = VeltoRemoteImageTransport::sizeText(maximumBytes);
        else if (!sniffedType(*bytes) && !startsAsSVG(*bytes)) failure = std::string(unsupportedText);
    }
    State& pipeline = state();
    std::vector<Waiter> current;
    std::vector<Waiter> stale;
    std::string name;
    Bytes stored;
    {
        std::lock_guard held(pipeline.lock);
        if (const auto found = pipeline.waiters.find(key); found != pipeline.waiters.end()) {
            name = VeltoRemoteImageURLPolicy::displayName(found->second.url);
            // Requests of another generation are answered Disabled, the rest with the image or the
            // failure. When the key has no entry, both lists stay empty and the bytes are dropped.
            for (Waiter& waiter : found->second.waiters)
                (waiter.generation == pipeline.generation ? current : stale).push_back(std::move(waiter));
            pipeline.waiters.erase(found);
        }
        // Stored under the same lock as the erase above, so a load for this URL finds either the
        // running fetch or the cached bytes. The dereference is valid because missing bytes have
        // already become a failure.
        if (!failure && !current.empty()) {
            stored = std::make_shared<const std::vector<uint8_t>>(std::move(*bytes));
            storeLocked(pipeline, key, stored);
        }
    }
    answerAll(std::move(stale), Disabled{name});
    if (failure) answerAll(std::move(current), Failure{std::move(*failure)});
    else if (!current.empty()) deliver(std::move(stored), std::move(current));
}

} // namespace

void load(const URIReference& url, VeltoRemoteImageAuthorization authorization, double maximumPointWidth,
          double backingScale, Completion completion) {
    if (!allowsNetwork(authorization)) {
        completion(Disabled{VeltoRemoteImageURLPolicy::displayName(url)});
        return;
    }
    State& pipeline = state();
    VeltoRemoteImageURLPolicy::Rules rules;
    {
        std::lock_guard held(pipeline.lock);
        if (pipeline.rules) rules = *pipeline.rules;
    }
    if (std::optional<std::string> refusal = VeltoRemoteImageURLPolicy::structuralFailure(url, std::nullopt, 0, rules)) {
        completion(Failure{std::move(*refusal)});
        return;
    }
    const std::string key = url.serialized();
    // Held from the cache lookup until the fetch is registered, so two threads asking for one URL
    // cannot both start a download.
    std::unique_lock held(pipeline.lock);
    Waiter waiter{pipeline.generation, maximumPointWidth, backingScale, std::move(completion)};
    // A hit moves the key to the back of the order, so it is dropped last. The pointer is copied
    // before unlocking because the iterator may be invalid afterwards.
    if (const auto cached = pipeline.byteCache.find(key); cached != pipeline.byteCache.end()) {
        std::erase(pipeline.byteCacheOrder, key);
        pipeline.byteCacheOrder.push_back(key);
        Bytes bytes = cached->second;
        held.unlock();
        std::vector<Waiter> one;
        one.push_back(std::move(waiter));
        deliver(std::move(bytes), std::move(one));
        return;
    }
    if (const auto fetching = pipeline.waiters.find(key); fetching != pipeline.waiters.end()) {
        fetching->second.waiters.push_back(std::move(waiter));
        return;
    }
    Fetch& fetch = pipeline.waiters[key];
    fetch.url = url;
    fetch.waiters.push_back(std::move(waiter));
    auto loader = pipeline.dataLoader;
    ++pipeline.requestCount;
    std::shared_ptr<VeltoRemoteImageFetching> transport = loader ? nullptr : transportLocked(pipeline);
    held.unlock();
    if (loader) {
        GlobalQueues::userInitiated().start([loader = std::move(loader), url, key] {
            finish(key, loader(url), std::nullopt, std::nullopt);
        });
        return;
    }
    // Carries only the key: finish looks up the requests when the fetch ends, so those that joined
    // meanwhile are answered too.
    transport->fetch(url, [key](VeltoRemoteImageFetchOutcome outcome) {
        if (auto* response = std::get_if<VeltoRemoteImageFetchResponse>(&outcome))
            finish(key, std::move(response->bytes), response->response, std::nullopt);
        else finish(key, std::nullopt, std::nullopt, std::get<VeltoRemoteImageFetchFailure>(std::move(outcome)).text);
    });
}

void clearMemoryCache() {
    State& pipeline = state();
    std::unordered_map<std::string, Fetch> waiting;
    std::shared_ptr<VeltoRemoteImageFetching> transport;
    {
        std::lock_guard held(pipeline.lock);
        waiting = std::move(pipeline.waiters);
        pipeline.waiters.clear();
        pipeline.byteCache.clear();
        pipeline.byteCacheOrder.clear();
        pipeline.cachedByteCount = 0;
        pipeline.requestCount = 0;
        ++pipeline.generation;
        transport = pipeline.transport;
    }
    // Runs after unlocking: a completion called from within cancelAll would enter finish, which
    // takes this same non-recursive mutex.
    if (transport) transport->cancelAll();
    if (waiting.empty()) return;
    MainQueue::standard().async([waiting = std::move(waiting)]() mutable {
        for (auto& [key, fetch] : waiting)
            for (Waiter& waiter : fetch.waiters) waiter.completion(Disabled{VeltoRemoteImageURLPolicy::displayName(fetch.url)});
    });
}

void resetByteCacheForTesting() { clearMemoryCache(); }

std::size_t cachedByteEntryCountForTesting() {
    std::lock_guard held(state().lock);
    return state().byteCache.size();
}

int64_t cachedByteCountForTesting() {
    std::lock_guard held(state().lock);
    return state().cachedByteCount;
}

int requestCountForTesting() {
    std::lock_guard held(state().lock);
    return state().requestCount;
}

// Applies to fetches started afterwards; a running one keeps the copy it took. URLs still in the
// cache are answered without the loader.
void setDataLoaderForTesting(std::function<std::optional<std::vector<uint8_t>>(const URIReference&)> loader) {
    std::lock_guard held(state().lock);
    state().dataLoader = std::move(loader);
}

void setNetworkForTesting(std::optional<VeltoRemoteImageURLPolicy::Rules> rules,
                          std::shared_ptr<VeltoRemoteImageFetching> transport) {
    std::lock_guard held(state().lock);
    state().rules = std::move(rules);
    state().transport = std::move(transport);
}

} // namespace velto::VeltoRemoteImagePipeline
