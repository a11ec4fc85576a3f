#pragma once

#include "editor/images/LocalAssetSystemCalls.hpp"
#include "editor/images/MarkdownLocalAssetReadResult.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velto {

// Turns the destination of a Markdown image into a bounded bitmap, a remote
// URL for the caller to fetch, or a sentence for the user. No state; every
// function may run on any thread and answers synchronously.
namespace MarkdownImageLoader {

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
