#pragma once

#include <QImage>

#include <expected>
#include <string>

namespace velto {

// Writes a thumbnail's PNG to the output path: encoded first, then written
// through a descriptor opened without following a symbolic link, created
// owner-only (0600) or truncated. Answers the error number of a failed
// open or write, or EIO when the image cannot be encoded.
std::expected<void, int> writeThumbnailPNG(const QImage& image, const std::string& path);

} // namespace velto
