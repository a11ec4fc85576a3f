/*
 * Works out how large a raster image is decoded and how large it is then shown, by plain
 * arithmetic without state. `plan` takes the smallest of a pixel-budget scale, a width scale and
 * 1, and turns it into the longest side of a thumbnail; `displayPointSize` converts the pixels of
 * a decoded image into points. Both answer with nothing when a size would be zero, infinite or too
 * large to hold.
 */
#include "editor/images/MarkdownImageGeometryPlanner.hpp"

#include <algorithm>
#include <cmath>

namespace velto::MarkdownImageGeometryPlanner {

namespace {

bool positiveFinite(double value) { return std::isfinite(value) && value > 0; }

// 2^63, the first double past the largest int64_t.
constexpr double int64Limit = 9223372036854775808.0;

} // namespace

std::optional<MarkdownImageGeometry> plan(int64_t rawPixelWidth, int64_t rawPixelHeight, int64_t exifOrientation,
                                          int64_t maximumDecodedPixels, double maximumPointWidth,
                                          double backingScale) {
    if (rawPixelWidth < 1 || rawPixelHeight < 1 || exifOrientation < 1 || exifOrientation > 8 ||
        maximumDecodedPixels < 1 || !positiveFinite(maximumPointWidth) || !positiveFinite(backingScale))
        return std::nullopt;
    // Orientations 5 to 8 include a quarter turn, so the stored height becomes the shown width.
    const bool quarterTurn = exifOrientation >= 5;
    const int64_t orientedWidth = quarterTurn ? rawPixelHeight : rawPixelWidth;
    const int64_t orientedHeight = quarterTurn ? rawPixelWidth : rawPixelHeight;
    // Multiplied as doubles, because the product of two large int64_t sides can overflow.
    const double pixels = static_cast<double>(orientedWidth) * static_cast<double>(orientedHeight);
    if (!positiveFinite(pixels)) return std::nullopt;
    const double targetWidth = maximumPointWidth * backingScale;
    if (!positiveFinite(targetWidth)) return std::nullopt;
    // Pixels grow with the square of the scale, hence the root: 4000 × 3000 with a budget of
    // 3,000,000 gives sqrt(0.25) = 0.5, so a longest side of 2000 if the width allows it.
    const double budgetScale = std::sqrt(static_cast<double>(maximumDecodedPixels) / pixels);
    const double widthScale = targetWidth / static_cast<double>(orientedWidth);
    const double scale = budgetScale < 1 ? std::min(widthScale, budgetScale) : std::min(widthScale, 1.0);
    if (!positiveFinite(scale)) return std::nullopt;
    const double longestSide =
        std::floor(scale * static_cast<double>(std::max(rawPixelWidth, rawPixelHeight)));
    // Converting a double of 2^63 or more to int64_t is undefined, so the range is tested before
    // the cast.
    if (!std::isfinite(longestSide) || longestSide < 1 || longestSide >= int64Limit) return std::nullopt;
    return MarkdownImageGeometry{orientedWidth, orientedHeight, static_cast<int64_t>(longestSide)};
}

std::optional<MarkdownImagePointSize> displayPointSize(int64_t decodedPixelWidth, int64_t decodedPixelHeight,
                                                       double maximumPointWidth, double backingScale) {
    if (decodedPixelWidth < 1 || decodedPixelHeight < 1 || !positiveFinite(maximumPointWidth) ||
        !positiveFinite(backingScale))
        return std::nullopt;
    const double naturalWidth = static_cast<double>(decodedPixelWidth) / backingScale;
    const double width = naturalWidth < maximumPointWidth ? naturalWidth : maximumPointWidth;
    if (!std::isfinite(width)) return std::nullopt;
    const double height =
        width * static_cast<double>(decodedPixelHeight) / static_cast<double>(decodedPixelWidth);
    if (!(height > 0) || !(width > 0) || !std::isfinite(height)) return std::nullopt;
    return MarkdownImagePointSize{width, height};
}

} // namespace velto::MarkdownImageGeometryPlanner
