#pragma once

#include <string>

namespace velto {

// The folder part of an absolute path: "/" for a file at the root, "." for a
// bare name.
inline std::string folderOfPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The last component of a path.
inline std::string fileNameOfPath(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace velto
