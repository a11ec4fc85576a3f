/*
 * Answers requests for images from memory, or loads them and remembers the outcome, failures
 * included. Local and embedded images load on the asking thread or, for later delivery, on a work
 * queue; remote ones go to a pipeline that reports back. The maps, the generation and the arrival
 * callback sit in a shared state behind one lock, which is released before loaders, work starters
 * and callbacks run. Background work holds that state weakly, and a generation number keeps its
 * results out of a cache that was cleared in the meantime.
 */
#include "desktop/images/VeltoMacImageCache.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <future>
#include <limits>

#include "desktop/graphics/VeltoPaintingWork.hpp"
#include "desktop/images/VeltoLaterWork.hpp"
#include "markdown/base/SaturatingArithmetic.hpp"
#include "platform/dispatch/MainQueue.hpp"

namespace velto {

namespace {

// 64-bit FNV-1a over the fields in order, each followed by a separator byte
// so that neighbouring fields cannot trade characters.
struct FieldHash {
    uint64_t value = 14'695'981'039'346'656'037ull;
    void add(std::string_view bytes) {
        for (const char c : bytes) mix(static_cast<uint8_t>(c));
        mix(0xFF);
    }
    void mix(uint8_t byte) {
        value ^= byte;
        value *= 1'099'511'628'211ull;
    }
};

// What a loading placeholder names: the file of a local destination, or
// "image" for an embedded one.
std::string loadingName(std::string_view destination) {
    if (destination.starts_with("data:")) return "image";
    const std::size_t slash = destination.find_last_of('/');
    // "img/a.png" gives "a.png"; "img/" leaves no name after the slash, so the whole destination
    // is shown.
    const std::string_view name = slash == std::string_view::npos ? destination : destination.substr(slash + 1);
    return std::string(name.empty() ? destination : name);
}

// The copy of a bitmap at the size it is shown at on the device, made on the
// decode's thread so that the first frame only draws it.
void prepareDeviceCopy(const VeltoImage& image, double deviceScale,
                       const std::function<QSizeF(QSizeF natural)>& shownSize) {
    // The negated comparison turns away a NaN scale as well as 0, which stands for an unknown
    // scale.
    if (image.isVector() || !(deviceScale > 0) || !shownSize) return;
    const QSize pixels = VeltoImage::devicePixels(shownSize(image.size()), deviceScale, deviceScale);
    if (image.shrinksTo(pixels)) image.deviceCopy(pixels);
}

} // namespace

std::size_t VeltoImageCacheKey::hashValue() const {
    FieldHash hash;
    hash.add(destination);
    hash.add(documentPath);
    hash.add(std::string_view(reinterpret_cast<const char*>(&roundedWidth), sizeof roundedWidth));
    hash.add(rawValue(authorization));
    return static_cast<std::size_t>(hash.value);
}

// A load for the work queue, with the generation it was asked in.
struct VeltoMacImageCache::Load : VeltoLaterWork<VeltoImageCacheAnswer> {
    // Compared with the shared generation when the load settles; a difference means the cache was
    // cleared since, and the answer is not stored.
    uint64_t generation = 0;
};

// What the pipeline's answers and the work queue's loads reach after the
// cache: they hold it weakly.
struct VeltoMacImageCache::Shared {
    mutable std::mutex lock;
    std::unordered_map<VeltoImageCacheKey, VeltoImageCacheAnswer> entries;
    // Holds each key of `entries` once; the two must change together, or eviction would miss
    // entries.
    std::deque<VeltoImageCacheKey> order; // first stored first
    // Remote fetches that have not answered yet, so that repeated requests for a key start only
    // one.
    std::unordered_set<VeltoImageCacheKey> inFlight;
    std::unordered_map<VeltoImageCacheKey, std::shared_ptr<Load>> loads; // on the work queue
    uint64_t generation = 0;
    Arrival onRemoteArrival;

    // The caller must hold `lock`. Storing a known key replaces its answer but keeps its place in
    // the order, so eviction goes by first storing, not by last use.
    void storeLocked(const VeltoImageCacheKey& key, VeltoImageCacheAnswer answer) {
        const auto [entry, added] = entries.insert_or_assign(key, std::move(answer));
        if (added) order.push_back(key);
        while (order.size() > maximumEntries) {
            entries.erase(order.front());
            order.pop_front();
        }
    }
};

VeltoMacImageCache::VeltoMacImageCache(Loader loader, RemoteLoad remoteLoad, Work work,
                                       std::shared_ptr<Scheduler> mainQueue)
    : loader_(loader ? std::move(loader) : Loader(&MarkdownImageLoader::load)),
      remoteLoad_(remoteLoad ? std::move(remoteLoad) : RemoteLoad(&VeltoRemoteImagePipeline::load)),
      work_(work ? std::move(work)
                 : Work([](std::function<void()> job) { VeltoPaintingWork::start(std::move(job)); })),
      mainQueue_(std::move(mainQueue)),
      shared_(std::make_shared<Shared>()) {}

// Rounds up to a multiple of 64, so nearby widths share one entry: 100 / 64 rounds up to 2 steps
// and gives 128, as does 128 itself. Zero, negative and NaN widths give 64.
int64_t VeltoMacImageCache::roundedWidth(double width) {
    if (std::isinf(width) && width > 0) return 65'536;
    if (!(width > 0)) return 64;
    const double steps = std::ceil(width / 64);
    // Converting a double beyond the range of int64_t is undefined, so huge step counts are
    // replaced by the maximum before the cast; the multiplication then saturates.
    const int64_t whole = steps >= 9.2e18 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(steps);
    return saturatingMultiply(whole, 64);
}

VeltoImageCacheKey VeltoMacImageCache::key(std::string_view destination, const std::optional<std::string>& documentURL,
                                           double width, VeltoRemoteImageAuthorization authorization) {
    // An absent document URL and an empty one give the same key.
    return {std::string(destination), documentURL.value_or(std::string()), roundedWidth(width), authorization};
}

std::string VeltoMacImageCache::withheldText(const std::string& name) {
    return "Remote image withheld \u2014 choose View \u2192 Load Remote Images \u2014 " + name;
}

MarkdownImageLoader::Limits VeltoMacImageCache::limits(const VeltoImageCacheKey& key) {
    // In the order of the fields: source pixels (the area of 16,384 by 16,384), decoded pixels
    // (4096 by 4096) and encoded bytes (32 MiB). The width is the rounded one, so the bitmap fits
    // every request that shares the key.
    return {268'435'456, 16'777'216, 33'554'432, static_cast<double>(key.roundedWidth), backingScale};
}

// Takes the image or text out of `loaded`. A remote result becomes a withheld notice here, since
// this path starts no fetch.
VeltoImageCacheAnswer VeltoMacImageCache::answer(MarkdownImageLoadResult&& loaded) {
    if (auto* image = std::get_if<MarkdownLoadedImage>(&loaded))
        return VeltoImageCacheAnswer::readyImage(std::move(image->image));
    if (auto* failure = std::get_if<MarkdownImageFailure>(&loaded))
        return VeltoImageCacheAnswer::placeholderText(std::move(failure->text));
    return VeltoImageCacheAnswer::placeholderText(withheldText(std::get<MarkdownImageRemote>(loaded).url));
}

VeltoImageCacheAnswer VeltoMacImageCache::image(std::string_view destination,
                                                const std::optional<std::string>& documentURL, double width,
                                                VeltoRemoteImageAuthorization authorization,
                                                const VeltoImageDelivery& delivery) {
    // Remote destinations take the direct path even for later delivery, because the pipeline
    // already answers them in the background; an empty one has nothing worth queuing.
    if (!delivery.isLater || destination.empty() || MarkdownImageLoader::namesRemoteImage(destination))
        return image(destination, documentURL, width, authorization);
    return loadLater(key(destination, documentURL, width, authorization), destination, documentURL, delivery);
}

std::shared_ptr<Scheduler> VeltoMacImageCache::mainQueue() const {
    return mainQueue_ ? mainQueue_ : MainQueue::qtScheduler();
}

// Finishes a load made on the work queue or taken over by an asker. Requests already waiting on it
// get the answer even when the cache was cleared, but then nothing is stored and no arrival is
// announced.
void VeltoMacImageCache::settle(Shared& shared, const std::weak_ptr<Shared>& weak, Load& load,
                                const VeltoImageCacheKey& key, const std::string& destination,
                                VeltoImageCacheAnswer answer, Scheduler& mainQueue) {
    bool stored = false;
    {
        // The load leaves `loads` and its answer enters `entries` under one lock, so no request
        // can find neither and start the same load again.
        std::lock_guard held(shared.lock);
        const auto under = shared.loads.find(key);
        // After a clear, a newer load may be listed under the same key; the comparison leaves that
        // one in place.
        if (under != shared.loads.end() && under->second.get() == &load) shared.loads.erase(under);
        if (shared.generation == load.generation) {
            shared.storeLocked(key, answer);
            stored = true;
        }
    }
    load.promise.set_value(std::move(answer));
    if (!stored) return;
    mainQueue.schedule(0, [weak, destination] {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared) return;
        Arrival arrival;
        {
            std::lock_guard held(shared->lock);
            // Copied under the lock and called after it is released, so the callback may ask the
            // cache for images without deadlocking. It is read only now, so a callback replaced in
            // the meantime is not called.
            arrival = shared->onRemoteArrival;
        }
        if (arrival) arrival(destination);
    });
}

VeltoImageCacheAnswer VeltoMacImageCache::loadLater(const VeltoImageCacheKey& wanted, std::string_view destination,
                                                    const std::optional<std::string>& documentURL,
                                                    const VeltoImageDelivery& delivery) {
    VeltoImageCacheAnswer loading = VeltoImageCacheAnswer::loadingText("Loading " + loadingName(destination) + "\u2026");
    auto load = std::make_shared<Load>();
    {
        std::lock_guard held(shared_->lock);
        if (const auto found = shared_->entries.find(wanted); found != shared_->entries.end()) return found->second;
        if (const auto under = shared_->loads.find(wanted); under != shared_->loads.end()) {
            // Joins the load already listed. The device scale and shown size of the first asker
            // stay in force; those of this request are not used.
            under->second->add(delivery.requester);
            return loading;
        }
        load->requesters.push_back(delivery.requester);
        load->generation = shared_->generation;
        shared_->loads.emplace(wanted, load);
    }
    // Runs after the lock is released, because a work starter that ran the job at once would lock
    // the same mutex again. The loader and the main queue are captured by value, so the job needs
    // nothing from the cache object itself.
    work_([weak = std::weak_ptr(shared_), load, wanted, loader = loader_, mainQueue = mainQueue(),
           destination = std::string(destination), documentURL, deviceScale = delivery.deviceScale,
           shownSize = delivery.shownSize] {
        const std::shared_ptr<Shared> shared = weak.lock();
        bool skipped = !shared;
        if (shared) {
            std::lock_guard held(shared->lock);
            if (load->started) return; // taken over by an asker that needed it now
            // Set under the same lock that a direct request uses to take a load over, so only one
            // of them decodes the image.
            load->started = true;
            skipped = !load->isWanted();
            const auto under = shared->loads.find(wanted);
            // A skipped load is taken off the list, so the next request for the key queues a new
            // one instead of joining work that will not happen.
            if (skipped && under != shared->loads.end() && under->second == load) shared->loads.erase(under);
        }
        if (skipped) {
            load->promise.set_value(VeltoImageCacheAnswer::loadingText({}));
            return;
        }
        VeltoImageCacheAnswer loaded = answer(loader(destination, documentURL, limits(wanted)));
        // Done before settling, so the copy is made before the arrival callback prompts anyone to
        // draw the image.
        if (loaded.ready) prepareDeviceCopy(*loaded.ready, deviceScale, shownSize);
        settle(*shared, weak, *load, wanted, destination, std::move(loaded), *mainQueue);
    });
    return loading;
}

VeltoImageCacheAnswer VeltoMacImageCache::image(std::string_view destination,
                                                const std::optional<std::string>& documentURL, double width,
                                                VeltoRemoteImageAuthorization authorization) {
    const VeltoImageCacheKey wanted = key(destination, documentURL, width, authorization);
    std::shared_ptr<Load> underWay;
    bool takenOver = false;
    {
        std::lock_guard held(shared_->lock);
        if (const auto found = shared_->entries.find(wanted); found != shared_->entries.end()) return found->second;
        if (const auto under = shared_->loads.find(wanted); under != shared_->loads.end()) {
            underWay = under->second;
            // Taking over means setting `started` before the queued job does; the job then finds
            // it set and returns. If it was set already, the load is running elsewhere and its
            // result is awaited below, outside the lock.
            takenOver = !underWay->started;
            underWay->started = true;
        }
    }
    // A load already running is waited for; one still waiting for its turn
    // is done here, so that no asker waits on a queue its own thread may be
    // holding up.
    if (underWay && !takenOver) return underWay->result.get();
    if (underWay) {
        VeltoImageCacheAnswer loaded = answer(loader_(destination, documentURL, limits(wanted)));
        // Announces the arrival too, because others may have been shown a loading placeholder for
        // this key.
        settle(*shared_, shared_, *underWay, wanted, std::string(destination), loaded, *mainQueue());
        return loaded;
    }
    MarkdownImageLoadResult loaded = loader_(destination, documentURL, limits(wanted));
    VeltoImageCacheAnswer answer;
    if (auto* image = std::get_if<MarkdownLoadedImage>(&loaded)) {
        answer = VeltoImageCacheAnswer::readyImage(std::move(image->image));
    } else if (auto* failure = std::get_if<MarkdownImageFailure>(&loaded)) {
        answer = VeltoImageCacheAnswer::placeholderText(std::move(failure->text));
    } else {
        const std::string& address = std::get<MarkdownImageRemote>(loaded).url;
        std::optional<URIReference> url = URIReference::parse(address);
        const std::string name = url ? VeltoRemoteImageURLPolicy::displayName(*url) : address;
        // Without network permission, or with an address that does not parse, the answer is a
        // withheld notice. It is stored under a key that includes the authorization, so a request
        // with another authorization looks under a different key.
        if (!allowsNetwork(authorization) || !url) {
            answer = VeltoImageCacheAnswer::placeholderText(withheldText(name));
        } else {
            uint64_t generation = 0;
            bool started = false;
            {
                std::lock_guard held(shared_->lock);
                started = shared_->inFlight.contains(wanted);
                // The key is claimed under the lock but the fetch starts after it is released,
                // since `arrive` takes the same lock.
                if (!started) shared_->inFlight.insert(wanted);
                generation = shared_->generation;
            }
            if (!started)
                remoteLoad_(*url, authorization, static_cast<double>(wanted.roundedWidth), backingScale,
                            [shared = std::weak_ptr(shared_), generation, wanted,
                             destination = std::string(destination)](VeltoRemoteImagePipeline::Result result) {
                                arrive(shared, generation, wanted, destination, std::move(result));
                            });
            // Returned without being stored, or later requests would keep finding the placeholder
            // as a finished answer.
            return VeltoImageCacheAnswer::loadingText("Loading " + name + "\u2026");
        }
    }
    std::lock_guard held(shared_->lock);
    shared_->storeLocked(wanted, answer);
    return answer;
}

void VeltoMacImageCache::arrive(const std::weak_ptr<Shared>& weak, uint64_t generation, const VeltoImageCacheKey& key,
                                const std::string& destination, VeltoRemoteImagePipeline::Result result) {
    const std::shared_ptr<Shared> shared = weak.lock();
    if (!shared) return;
    VeltoImageCacheAnswer answer;
    if (auto* image = std::get_if<MarkdownLoadedImage>(&result)) answer = VeltoImageCacheAnswer::readyImage(std::move(image->image));
    else if (auto* disabled = std::get_if<VeltoRemoteImagePipeline::Disabled>(&result))
        answer = VeltoImageCacheAnswer::placeholderText(withheldText(disabled->name));
    else answer = VeltoImageCacheAnswer::placeholderText(std::get<VeltoRemoteImagePipeline::Failure>(std::move(result)).text);
    Arrival arrival;
    {
        std::lock_guard held(shared->lock);
        // A stale answer leaves `inFlight` alone: the clear emptied it, and a newer fetch may have
        // claimed the key since.
        if (shared->generation != generation) return;
        shared->inFlight.erase(key);
        shared->storeLocked(key, std::move(answer));
        arrival = shared->onRemoteArrival;
    }
    if (arrival) arrival(destination);
}

// Cancels no work. Queued loads and fetches still run, but raising the generation keeps their
// results from being stored or announced. The arrival callback stays set.
void VeltoMacImageCache::clearMemoryCache() {
    std::lock_guard held(shared_->lock);
    shared_->entries.clear();
    shared_->order.clear();
    shared_->inFlight.clear();
    shared_->loads.clear();
    ++shared_->generation;
}

// Despite its name, the callback also announces local and embedded images that were loaded later.
// Remote arrivals call it on whichever thread the pipeline answers from, the others through the
// main queue.
void VeltoMacImageCache::setOnRemoteArrival(Arrival arrival) {
    std::lock_guard held(shared_->lock);
    shared_->onRemoteArrival = std::move(arrival);
}

VeltoMacImageCache::Arrival VeltoMacImageCache::onRemoteArrival() const {
    std::lock_guard held(shared_->lock);
    return shared_->onRemoteArrival;
}

std::size_t VeltoMacImageCache::entryCountForTesting() const {
    std::lock_guard held(shared_->lock);
    return shared_->entries.size();
}

std::size_t VeltoMacImageCache::loadsUnderWayForTesting() const {
    std::lock_guard held(shared_->lock);
    // Counts queued and running loads for later delivery, not remote fetches.
    return shared_->loads.size();
}

bool VeltoMacImageCache::containsForTesting(const VeltoImageCacheKey& wanted) const {
    std::lock_guard held(shared_->lock);
    return shared_->entries.contains(wanted);
}

} // namespace velto
