#pragma once

#include "desktop/graphics/VeltoImage.hpp"
#include "desktop/images/MarkdownImageContainer.hpp"

#include <QImage>
#include <QSizeF>

#include <memory>
#include <string>
#include <variant>

namespace velto {

// A decoded bitmap with the sizes it is shown at.
struct MarkdownPreparedImage {
    QImage bitmap;
    // The source's size after its orientation (an SVG's intrinsic size in points).
    QSizeF originalPixelSize;
    // The size in points that layout reserves.
    QSizeF pointSize;
};

// A destination that names an HTTP or HTTPS URL, for the caller to fetch.
struct MarkdownImageRemote {
    std::string url;
    bool operator==(const MarkdownImageRemote&) const = default;
};

// Why no image can be shown, as a sentence for the user.
struct MarkdownImageFailure {
    std::string text;
    bool operator==(const MarkdownImageFailure&) const = default;
};

using MarkdownImagePreparationResult = std::variant<MarkdownPreparedImage, MarkdownImageRemote, MarkdownImageFailure>;

struct MarkdownPreparedEncodedImage {
    MarkdownPreparedImage image;
    MarkdownImageContainer container;
};

using MarkdownEncodedImagePreparationResult = std::variant<MarkdownPreparedEncodedImage, MarkdownImageFailure>;

// A loaded image: the bitmap as an image whose size is the point size, with
// the original pixel size.
struct MarkdownLoadedImage {
    std::shared_ptr<const VeltoImage> image;
    QSizeF originalPixelSize;
};

using MarkdownImageLoadResult = std::variant<MarkdownLoadedImage, MarkdownImageRemote, MarkdownImageFailure>;

} // namespace velto
