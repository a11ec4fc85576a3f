/*
 * Lists a folder through a duplicate of the caller's descriptor and copies the names out before
 * the stream is closed.
 */
#include "desktop/updatecore/VeltoFolderListing.hpp"

#include <dirent.h>
#include <unistd.h>

#include <string_view>

namespace velto {

std::optional<std::vector<std::string>> namesInFolder(int folder) {
    // closedir also closes the descriptor handed to fdopendir, so it gets the duplicate.
    const int listing = ::dup(folder);
    if (listing < 0) return std::nullopt;
    DIR* directory = ::fdopendir(listing);
    if (directory == nullptr) {
        ::close(listing);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(directory))
        if (std::string_view name = entry->d_name; name != "." && name != "..") names.emplace_back(name);
    ::closedir(directory);
    return names;
}

} // namespace velto
