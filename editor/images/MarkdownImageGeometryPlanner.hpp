#pragma once

#include "editor/images/MarkdownImageGeometry.hpp"

#include <cstdint>
#include <optional>

namespace velto {

// The sizing rules of decoded images: pure functions, safe from any thread.
namespace MarkdownImageGeometryPlanner {

// The decode of an image of the stored pixel size with an EXIF orientation
// (1 to 8) so that the thumbnail has at most `maximumDecodedPixels` pixels, is
// no wider than `maximumPointWidth` × `backingScale` and is never enlarged.
// Absent when an input is out of range or no thumbnail of one pixel fits.
std::optional<MarkdownImageGeometry> plan(int64_t rawPixelWidth, int64_t rawPixelHeight, int64_t exifOrientation,
                                          int64_t maximumDecodedPixels, double maximumPointWidth,
                                          double backingScale);

// The size in points of a decoded image: its natural size at the backing
// scale, narrowed to `maximumPointWidth` with the aspect ratio kept; never
// rounded. Absent when an input is out of range or the size is not finite.
std::optional<MarkdownImagePointSize> displayPointSize(int64_t decodedPixelWidth, int64_t decodedPixelHeight,
                                                       double maximumPointWidth, double backingScale);

} // namespace MarkdownImageGeometryPlanner

} // namespace velto
