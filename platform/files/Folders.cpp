/*
 * Finds the user's folders through two replaceable lookups in `Sources`, one for the environment
 * and one for the home folder. The XDG functions share `xdgFolder` and differ only in variable and
 * default. Nothing is created, checked for existence or cached here.
 */
#include "platform/files/Folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace velto::Folders {

namespace {

std::optional<std::string> xdgFolder(const Sources& sources, const char* variable, const char* underHome) {
    // An empty or relative value counts as unset. With "/srv/data" the home lookup is not even
    // made.
    if (auto value = sources.environment(variable); value && value->starts_with('/')) {
        return value;
    }
    auto homeFolder = sources.home();
    if (!homeFolder) {
        return std::nullopt;
    }
    return *homeFolder + "/" + underHome;
}

} // namespace

std::optional<std::string> processEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    // Copied because a later setenv may change or free the text getenv pointed to.
    return std::string(value);
}

std::optional<std::string> userDatabaseHome() {
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    while (true) {
        int status = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result);
        // ERANGE means the buffer was too small. It doubles, from 16384 to 32768 and so on, and
        // once it holds 1 MiB or more a further ERANGE counts as failure.
        if (status == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A missing entry gives status 0 with a null `result`, so both are checked.
        if (status != 0 || result == nullptr || entry.pw_dir == nullptr || entry.pw_dir[0] == '\0') {
            return std::nullopt;
        }
        // `pw_dir` points into `buffer`, so the text is copied out before that goes away.
        return std::string(entry.pw_dir);
    }
}

std::optional<std::string> home(const Sources& sources) { return sources.home(); }
std::optional<std::string> config(const Sources& sources) { return xdgFolder(sources, "XDG_CONFIG_HOME", ".config"); }
std::optional<std::string> data(const Sources& sources) { return xdgFolder(sources, "XDG_DATA_HOME", ".local/share"); }
std::optional<std::string> state(const Sources& sources) { return xdgFolder(sources, "XDG_STATE_HOME", ".local/state"); }
std::optional<std::string> cache(const Sources& sources) { return xdgFolder(sources, "XDG_CACHE_HOME", ".cache"); }

std::string temporary(const Sources& sources) {
    if (auto value = sources.environment("TMPDIR"); value && !value->empty()) {
        return *value;
    }
    return "/tmp";
}

} // namespace velto::Folders
