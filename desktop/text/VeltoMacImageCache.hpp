#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/graphics/VeltoImage.hpp"
#include "desktop/text/VeltoRemoteImageAuthorization.hpp"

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

// What the text measurer asks of the shared image cache. Until the images
// component provides the cache, every answer is a placeholder.
class VeltoMacImageCache {
public:
    virtual ~VeltoMacImageCache() = default;

    // An image for a destination, relative to the document, at a width in points.
    virtual VeltoImageCacheAnswer image(std::string_view destination, const std::optional<std::string>& documentURL,
                                        double width, VeltoRemoteImageAuthorization authorization);

    // Told the destination of every remote image that arrives after a
    // placeholder was answered; set on the main thread.
    std::function<void(const std::string& destination)> onRemoteArrival;
};

} // namespace velto
