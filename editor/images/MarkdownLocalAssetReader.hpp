#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace velto {

// Reading files that a document names by relative paths.
namespace MarkdownLocalAssetReader {

// An absolute path without symbolic links, "." or ".." segments, or the
// POSIX error number of the failure.
using CanonicalPathResult = std::expected<std::string, int32_t>;

// The canonical path of a file URL (an absolute path) by POSIX realpath;
// EINVAL for a URL with no file-system representation.
CanonicalPathResult canonicalPath(std::string_view url);

} // namespace MarkdownLocalAssetReader

} // namespace velto
