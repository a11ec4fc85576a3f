#pragma once

#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

namespace velto {

// The PNG bytes of a drawn thumbnail, in sRGB: 8-bit RGB when every pixel
// is opaque, RGBA otherwise; written for speed over size, since a file
// manager waits for it. None when the image cannot be encoded.
std::optional<std::vector<uint8_t>> encodeThumbnailPNG(const QImage& image);

} // namespace velto
