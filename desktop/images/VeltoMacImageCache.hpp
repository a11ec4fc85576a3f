#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "desktop/graphics/VeltoImage.hpp"
#include "desktop/images/VeltoImageDelivery.hpp"
#include "desktop/images/MarkdownImageLoader.hpp"
#include "desktop/images/VeltoRemoteImageAuthorization.hpp"
#include "desktop/images/VeltoRemoteImagePipeline.hpp"
#include "platform/dispatch/Scheduler.hpp"

namespace velto {

// An image cache's answer: a ready image, or (without one) the text shown
// while it loads, is withheld or failed.
struct VeltoImageCacheAnswer {
    std::shared_ptr<const VeltoImage> ready;
    std::string placeholder;
    // The placeholder stands for an image still on its way: not worth keeping.
    bool loading = false;

    static VeltoImageCacheAnswer readyImage(std::shared_ptr<const VeltoImage> image) {
        return {std::move(image), {}};
    }
    static VeltoImageCacheAnswer placeholderText(std::string text) { return {nullptr, std::move(text)}; }
    static VeltoImageCacheAnswer loadingText(std::string text) { return {nullptr, std::move(text), true}; }
};

// What an image is stored under: the destination, the document's path
// (empty without a document), the width rounded up to 64-point steps and
// the authorization.
struct VeltoImageCacheKey {
    std::string destination;
    std::string documentPath;
    int64_t roundedWidth = 0;
    VeltoRemoteImageAuthorization authorization = VeltoRemoteImageAuthorization::withheld;

    friend bool operator==(const VeltoImageCacheKey&, const VeltoImageCacheKey&) = default;
    std::size_t hashValue() const;
};

} // namespace velto

template <>
struct std::hash<velto::VeltoImageCacheKey> {
    std::size_t operator()(const velto::VeltoImageCacheKey& key) const noexcept { return key.hashValue(); }
};

namespace velto {

// The images of Markdown destinations, shared by the canvas, the text
// measurer and the rich blocks: local and embedded images load at once on
// the asking thread, or on a work queue when the asker takes them later;
// remote ones answer a placeholder, load through the remote image pipeline,
// and are told through the arrival callback, as are images loaded later. A
// load under way is never started twice: an asker that must have the image
// now waits for it. At most 64 entries, the first stored leaving first.
class VeltoMacImageCache {
public:
    static constexpr std::size_t maximumEntries = 64;
    static constexpr double backingScale = 2;

    using Loader = std::function<MarkdownImageLoadResult(std::string_view destination,
                                                         const std::optional<std::string>& documentURL,
                                                         const MarkdownImageLoader::Limits& limits)>;
    using RemoteLoad = std::function<void(const URIReference& url, VeltoRemoteImageAuthorization authorization,
                                          double maximumPointWidth, double backingScale,
                                          VeltoRemoteImagePipeline::Completion completion)>;
    using Arrival = std::function<void(const std::string& destination)>;
    // Starts a job on a worker thread.
    using Work = std::function<void(std::function<void()> job)>;

    // The loader, the pipeline's `load`, painting work (VeltoPaintingWork)
    // and the standard main queue when not given.
    explicit VeltoMacImageCache(Loader loader = {}, RemoteLoad remoteLoad = {}, Work work = {},
                                std::shared_ptr<Scheduler> mainQueue = nullptr);
    virtual ~VeltoMacImageCache() = default;

    // An image for a destination, relative to the document, at a width in points.
    virtual VeltoImageCacheAnswer image(std::string_view destination, const std::optional<std::string>& documentURL,
                                        double width, VeltoRemoteImageAuthorization authorization);
    // The same, delivered as `delivery` says: later, a local or embedded
    // image not stored yet answers a loading placeholder while it loads on
    // the work queue, and is told through the arrival callback on the main
    // queue once stored.
    VeltoImageCacheAnswer image(std::string_view destination, const std::optional<std::string>& documentURL,
                                double width, VeltoRemoteImageAuthorization authorization,
                                const VeltoImageDelivery& delivery);

    // Forgets every entry; remote answers still under way are dropped.
    void clearMemoryCache();

    // Told the destination of every image stored after a placeholder was
    // answered, on the main queue. One slot: the last one set receives every
    // arrival.
    void setOnRemoteArrival(Arrival arrival);
    Arrival onRemoteArrival() const;

    // The width entries are stored at: 64-point steps, 64 at least; 65,536
    // for an infinite width.
    static int64_t roundedWidth(double width);
    static VeltoImageCacheKey key(std::string_view destination, const std::optional<std::string>& documentURL,
                                  double width, VeltoRemoteImageAuthorization authorization);
    static std::string withheldText(const std::string& name);

    std::size_t entryCountForTesting() const;
    bool containsForTesting(const VeltoImageCacheKey& key) const;
    // Loads started on the work queue and not finished.
    std::size_t loadsUnderWayForTesting() const;

private:
    struct Shared;
    struct Load;
    Loader loader_;
    RemoteLoad remoteLoad_;
    Work work_;
    std::shared_ptr<Scheduler> mainQueue_;
    std::shared_ptr<Shared> shared_;

    static MarkdownImageLoader::Limits limits(const VeltoImageCacheKey& key);
    static VeltoImageCacheAnswer answer(MarkdownImageLoadResult&& loaded);
    std::shared_ptr<Scheduler> mainQueue() const;
    // Stores a load's answer unless the cache was cleared since it was asked
    // for, hands it to those waiting, and tells the arrival on the main queue.
    static void settle(Shared& shared, const std::weak_ptr<Shared>& weak, Load& load, const VeltoImageCacheKey& key,
                       const std::string& destination, VeltoImageCacheAnswer answer, Scheduler& mainQueue);
    VeltoImageCacheAnswer loadLater(const VeltoImageCacheKey& key, std::string_view destination,
                                    const std::optional<std::string>& documentURL,
                                    const VeltoImageDelivery& delivery);

    static void arrive(const std::weak_ptr<Shared>& shared, uint64_t generation, const VeltoImageCacheKey& key,
                       const std::string& destination, VeltoRemoteImagePipeline::Result result);
};

} // namespace velto
