#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velto {

// The image formats that documents may show.
enum class MarkdownImageContainer : uint8_t { png, jpeg, gif, tiff, heic, heif, webp, svg };

// The extension written for a new copy.
std::string_view preferredFileExtension(MarkdownImageContainer container);
// The lowercase extensions under which an existing name keeps its own.
std::span<const std::string_view> fileExtensions(MarkdownImageContainer container);
// The container of a platform type identifier (exact), if any; SVG has none.
std::optional<MarkdownImageContainer> containerForTypeIdentifier(std::string_view identifier);
// The raster container that the bytes' signature names, if any of the
// allowlist (AVIF and image sequences are not).
std::optional<MarkdownImageContainer> sniffedRasterContainer(std::span<const uint8_t> bytes);

} // namespace velto
