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
#include "desktop/images/MarkdownImageLoader.hpp"
#include "desktop/images/VeltoRemoteImageAuthorization.hpp"
#include "desktop/images/VeltoRemoteImagePipeline.hpp"

namespace velto {

// An image cache's answer: a ready image, or (without one) the text shown
// while it loads, is withheld or failed.
struct VeltoImageCacheAnswer {
    std::shared_ptr<const VeltoImage> ready;
    std::string placeholder;

    static VeltoImageCacheAnswer readyImage(std::shared_ptr<const VeltoImage> image) {
        return {std::move(image), {}};
    }
    static VeltoImageCacheAnswer placeholderText(std::string text) { return {nullptr, std::move(text)}; }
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
// the asking thread; remote ones answer a placeholder, load through the
// remote image pipeline, and are told through the arrival callback. At most
// 64 entries, the first stored leaving first.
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

    // The loader and the pipeline's `load` when not given.
    explicit VeltoMacImageCache(Loader loader = {}, RemoteLoad remoteLoad = {});
    virtual ~VeltoMacImageCache() = default;

    // An image for a destination, relative to the document, at a width in points.
    virtual VeltoImageCacheAnswer image(std::string_view destination, const std::optional<std::string>& documentURL,
                                        double width, VeltoRemoteImageAuthorization authorization);

    // Forgets every entry; remote answers still under way are dropped.
    void clearMemoryCache();

    // Told the destination of every remote image stored after a placeholder
    // was answered. One slot: the last one set receives every arrival.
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

private:
    struct Shared;
    Loader loader_;
    RemoteLoad remoteLoad_;
    std::shared_ptr<Shared> shared_;

    static void arrive(const std::weak_ptr<Shared>& shared, uint64_t generation, const VeltoImageCacheKey& key,
                       const std::string& destination, VeltoRemoteImagePipeline::Result result);
};

} // namespace velto
