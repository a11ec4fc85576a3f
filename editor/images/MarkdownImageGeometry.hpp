#pragma once

#include <cstdint>

namespace velto {

// The planned decode of a raster image.
struct MarkdownImageGeometry {
    // The image's size in pixels as it is shown, after its orientation.
    int64_t orientedPixelWidth = 0;
    int64_t orientedPixelHeight = 0;
    // The longest side, in pixels, of the thumbnail asked of the decoder; at least 1.
    int64_t thumbnailMaximumPixelSize = 0;

    bool operator==(const MarkdownImageGeometry&) const = default;
};

// A size in points.
struct MarkdownImagePointSize {
    double width = 0;
    double height = 0;

    bool operator==(const MarkdownImagePointSize&) const = default;
};

} // namespace velto
