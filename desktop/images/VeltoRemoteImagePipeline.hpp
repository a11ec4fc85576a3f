#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/images/MarkdownImageLoaderResults.hpp"
#include "desktop/images/VeltoRemoteImageAuthorization.hpp"
#include "desktop/images/VeltoRemoteImageURLPolicy.hpp"
#include "editor/clipboard/URIReference.hpp"

namespace velto {

class UserDefaults;
class VeltoRemoteImageFetching;

// Loads the images of HTTP and HTTPS destinations: checks the URL, shares
// one fetch among the requests for a URL, keeps the bytes of recent images
// and decodes them for each request at its own size. Process-wide; any
// thread may call it.
namespace VeltoRemoteImagePipeline {

inline constexpr int64_t maximumBytes = 8'388'608;
inline constexpr double timeout = 10.0;
inline constexpr int maximumCachedByteEntries = 16;
inline constexpr int64_t maximumCachedBytes = 33'554'432;

// The application-wide switch for loading remote images.
namespace Setting {

inline constexpr std::string_view defaultsKey = "VeltoRemoteImagesEnabled";

// False when the key holds nothing, otherwise the store's Boolean reading.
bool isEnabled(const UserDefaults& defaults);
void setEnabled(bool enabled, UserDefaults& defaults);

} // namespace Setting

// The document may not fetch: the name to show (the URL's host, or the URL).
struct Disabled {
    std::string name;
    bool operator==(const Disabled&) const = default;
};
using Failure = MarkdownImageFailure;
using Result = std::variant<MarkdownLoadedImage, Disabled, Failure>;
using Completion = std::function<void(Result)>;

// Answers once: before returning when the authorization withholds the
// network or the URL is refused by its text, otherwise later on the main queue.
void load(const URIReference& url, VeltoRemoteImageAuthorization authorization, double maximumPointWidth,
          double backingScale, Completion completion);

// Forgets every cached byte and count, cancels the fetches, and answers
// their waiting requests `Disabled` on the main queue.
void clearMemoryCache();
void resetByteCacheForTesting();

std::size_t cachedByteEntryCountForTesting();
int64_t cachedByteCountForTesting();
int requestCountForTesting();
// Replaces the network with a loader run on a global queue; empty restores it.
void setDataLoaderForTesting(std::function<std::optional<std::vector<uint8_t>>(const URIReference&)> loader);
// Replaces the URL rules and the transport together; null restores the standard pair.
void setNetworkForTesting(std::optional<VeltoRemoteImageURLPolicy::Rules> rules,
                          std::shared_ptr<VeltoRemoteImageFetching> transport);

} // namespace VeltoRemoteImagePipeline

} // namespace velto
