#pragma once

#include "desktop/images/MarkdownImageLoaderResults.hpp"
#include "editor/images/LocalAssetSystemCalls.hpp"
#include "editor/images/MarkdownLocalAssetReadResult.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velto {

// Turns the destination of a Markdown image into a bounded bitmap, a remote
// URL for the caller to fetch, or a sentence for the user. No state; every
// function may run on any thread and answers synchronously.
namespace MarkdownImageLoader {

// The limits every decode is bound by.
struct Limits {
    int64_t maximumSourcePixels = 0;
    int64_t maximumDecodedPixels = 0;
    int64_t maximumEncodedBytes = 0;
    double maximumPointWidth = 0;
    double backingScale = 0;
};

// Whether a destination is an HTTP or HTTPS URL, for the caller to fetch.
bool namesRemoteImage(std::string_view source);

// `prepare`, with the bitmap handed over as an image sized in points.
MarkdownImageLoadResult load(std::string_view source, const std::optional<std::string>& documentURL,
                             const Limits& limits);

// The destination as a remote URL, a decoded data URL or a decoded local file.
MarkdownImagePreparationResult prepare(std::string_view source, const std::optional<std::string>& documentURL,
                                       const Limits& limits);

// Encoded bytes decoded as a bounded thumbnail; `mediaType` (lowercase) is the
// type a data URL declared, absent for files and pasted bytes.
// `limits.maximumEncodedBytes` is not used.
MarkdownEncodedImagePreparationResult prepareEncoded(std::span<const uint8_t> bytes,
                                                     const std::optional<std::string>& mediaType,
                                                     const Limits& limits);

// An SVG document drawn into a bitmap within the limits; never `Remote`.
MarkdownImagePreparationResult rasterizeSVG(std::span<const uint8_t> bytes, const Limits& limits);

// A local file's bytes, or a sentence for the user.
using LocalReadResult = MarkdownLocalAssetReadResult;

// The bytes of the file that a relative destination names inside the
// document's project root. When the system refuses access, one coordinated
// read at a time is tried again, and the caller waits for it at most 500 ms.
// `documentURL` is absent for an unsaved document.
LocalReadResult readLocal(std::string_view source, const std::optional<std::string>& documentURL,
                          int64_t maximumEncodedBytes,
                          const std::shared_ptr<LocalAssetSystemCalls>& calls = LocalAssetSystemCalls::standard());

} // namespace MarkdownImageLoader

} // namespace velto
