/*
 * Rewrites a path as absolute, normalized text by splitting it into components and joining the
 * ones that remain.
 */
#include "desktop/recovery/StandardizedPath.hpp"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace velto {

namespace {

// getcwd reports ERANGE while the buffer is too small, so it doubles from 4096 bytes up to 1 MiB.
// Another error, such as a removed working folder, gives "/".
std::string workingFolder() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() >= (1u << 20)) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

} // namespace

std::string standardizePath(std::string_view path, std::string_view currentFolder) {
    std::string joined;
    if (!path.starts_with('/')) {
        joined = currentFolder.empty() ? workingFolder() : std::string(currentFolder);
        joined += '/';
    }
    joined += path;

    // The components are views into joined, which must stay unchanged until the result is built.
    std::vector<std::string_view> components;
    std::string_view rest(joined);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            // At the root there is nothing to pop, so "/../a" becomes "/a".
            if (!components.empty()) components.pop_back();
            continue;
        }
        components.push_back(component);
    }
    if (components.empty()) return "/";
    std::string result;
    for (std::string_view component : components) {
        result += '/';
        result += component;
    }
    return result;
}

} // namespace velto
