/*
 * Derives the resource folder from the path of an executable and reads the property list there
 * anew on each request. The identifier is kept apart from the bundle objects, in one mutex-guarded
 * store for the process, so it may be declared before or after `main()` is first called. Only the
 * object made by `main()` reports it.
 */
#include "platform/bundle/MainBundle.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "platform/plist/PropertyListCoding.hpp"

namespace velto {

namespace {

constexpr std::size_t maximumInfoBytes = 1 << 20;

struct DeclaredIdentifier {
    std::mutex mutex;
    std::optional<std::string> value;
};

// Never freed, so code that runs during static destruction can still use it.
DeclaredIdentifier& declared() {
    static DeclaredIdentifier* identifier = new DeclaredIdentifier();
    return *identifier;
}

std::string parentFolder(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

MainBundle MainBundle::forExecutable(const std::string& executablePath) {
    // "/usr/bin/velto" gives "/usr/bin", then "/usr", hence "/usr/share/velto". For "/bin/velto"
    // the prefix is "/", handled apart to avoid a double slash.
    std::string prefix = parentFolder(parentFolder(executablePath));
    return MainBundle(prefix == "/" ? "/share/velto" : prefix + "/share/velto", false);
}

const MainBundle& MainBundle::main() {
    static const MainBundle bundle = [] {
        std::vector<char> buffer(4096);
        // `readlink` adds no terminator, so the string is built from the returned length.
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
        std::string executable = length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : "";
        MainBundle made = forExecutable(executable);
        made.isMain_ = true;
        return made;
    }();
    return bundle;
}

void MainBundle::declareIdentifier(std::string_view identifier) {
    DeclaredIdentifier& store = declared();
    std::lock_guard lock(store.mutex);
    if (!store.value) {
        store.value = std::string(identifier);
    }
}

std::optional<std::string> MainBundle::identifier() const {
    if (!isMain_) {
        return std::nullopt;
    }
    DeclaredIdentifier& store = declared();
    std::lock_guard lock(store.mutex);
    return store.value;
}

std::optional<PropertyList> MainBundle::infoDictionary() const {
    std::ifstream input(infoPropertyListPath(), std::ios::binary);
    if (!input) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    char chunk[4096];
    // The last, short read fails but still delivers bytes; `gcount` keeps that tail.
    while (input.read(chunk, sizeof chunk) || input.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + input.gcount());
        if (bytes.size() > maximumInfoBytes) {
            return std::nullopt;
        }
    }
    auto read = PropertyListCoding::read(bytes, maximumInfoBytes);
    if (!read || !read->isDictionary()) {
        return std::nullopt;
    }
    return *read;
}

} // namespace velto
