#pragma once

#include "editor/images/LocalAssetSystemCalls.hpp"
#include "editor/images/MarkdownLocalAssetReadResult.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// Reading files that a document names by relative paths: the walk starts at
// an open handle of the root folder and follows no symbolic link; the file's
// identity and size are checked before and while it is read. URLs here are
// absolute file-system paths. No state; safe from any thread.
namespace MarkdownLocalAssetReader {

// An absolute path without symbolic links, "." or ".." segments, or the
// POSIX error number of the failure.
using CanonicalPathResult = std::expected<std::string, int32_t>;

// The canonical path of a file URL (an absolute path) by POSIX realpath;
// EINVAL for a URL with no file-system representation.
CanonicalPathResult canonicalPath(std::string_view url,
                                  LocalAssetSystemCalls& calls = *LocalAssetSystemCalls::standard());

// The file named by `components` below the root (the document's own folder
// when `rootDirectory` is absent), at most `maximumBytes` long. `documentURL`
// is the document's file; `coordinatedURL` names the target as the caller
// does (the root joined with the components). Refusals by EPERM or EACCES are
// `AccessDenied`.
MarkdownLocalAssetDetailedReadResult readDetailed(const std::vector<std::string>& components,
                                                  std::string_view documentURL, std::string_view coordinatedURL,
                                                  int64_t maximumBytes,
                                                  const std::optional<std::string>& rootDirectory,
                                                  LocalAssetSystemCalls& calls = *LocalAssetSystemCalls::standard());

// The result with a permission refusal reported as a failure, same text.
MarkdownLocalAssetReadResult deniedAsFailure(MarkdownLocalAssetDetailedReadResult result);

// `readDetailed` below the document's own folder, every refusal a failure.
MarkdownLocalAssetReadResult read(const std::vector<std::string>& components, std::string_view documentURL,
                                  std::string_view coordinatedURL, int64_t maximumBytes,
                                  LocalAssetSystemCalls& calls = *LocalAssetSystemCalls::standard());

} // namespace MarkdownLocalAssetReader

} // namespace velto
