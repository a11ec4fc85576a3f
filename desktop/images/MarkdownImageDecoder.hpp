#pragma once

#include "desktop/images/MarkdownImageContainer.hpp"

#include <QImage>

#include <cstdint>
#include <optional>
#include <span>

namespace velto {

// Decoding of the allowlisted raster containers; no other decoder ever
// parses the bytes. Safe from any thread.
namespace MarkdownImageDecoder {

// The stored size and EXIF orientation, read from the header alone.
struct Header {
    int64_t width = 0;
    int64_t height = 0;
    int64_t orientation = 1;
};

// Every whole decode stays within this many bytes.
inline constexpr int64_t allocationLimitBytes = int64_t{256} << 20;

// Absent when the header gives no positive width and height.
std::optional<Header> header(std::span<const uint8_t> bytes, MarkdownImageContainer container);

// The first image, oriented upright, its longest side at most
// `maximumPixelSize` and never enlarged. Absent when it cannot be decoded
// within the allocation limit.
std::optional<QImage> thumbnail(std::span<const uint8_t> bytes, MarkdownImageContainer container,
                                const Header& header, int64_t maximumPixelSize);

} // namespace MarkdownImageDecoder

} // namespace velto
