#pragma once

#include <QImage>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/text/VeltoRemoteImageAuthorization.hpp"

namespace velto {

// An image cache's answer: a ready image, or the text shown while it loads,
// is withheld or failed.
struct VeltoImageCacheAnswer {
    std::optional<QImage> ready;
    std::string placeholder;

    static VeltoImageCacheAnswer readyImage(QImage image) { return {std::move(image), {}}; }
    static VeltoImageCacheAnswer placeholderText(std::string text) { return {std::nullopt, std::move(text)}; }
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
