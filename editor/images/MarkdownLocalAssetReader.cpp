#include "editor/images/MarkdownLocalAssetReader.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace velto::MarkdownLocalAssetReader {

CanonicalPathResult canonicalPath(std::string_view url) {
    if (url.empty() || url.front() != '/' || url.find('\0') != std::string_view::npos)
        return std::unexpected(EINVAL);
    const std::string path(url);
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::unexpected(static_cast<int32_t>(errno));
    return std::string(resolved.get());
}

} // namespace velto::MarkdownLocalAssetReader
