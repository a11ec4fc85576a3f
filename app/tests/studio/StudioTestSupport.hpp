#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string_view>
#include <vector>

#include <cstdint>
#include <expected>
#include <optional>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "app/studio/VeltoThemeCodec.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "platform/files/FileSystemCalls.hpp"
#include "platform/files/Folders.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto::StudioTestSupport {

inline std::span<const uint8_t> textBytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The portable file of a built-in theme, parsed.
inline nlohmann::json portableTree(VeltoThemeName name) {
    auto text = VeltoThemeCodec::encode(
        VeltoPortableThemeDocument::make("Night", name, VeltoThemeCatalog::definition(name)), true);
    EXPECT_TRUE(text.has_value());
    return nlohmann::json::parse(text.value_or("null"));
}

// Whether python3's json module, reading `text` with its order kept, finds
// every object's keys in the order json.dumps(sort_keys=True) writes them.
inline bool peerFindsSortedKeys(const std::string& text) {
    std::string path = Folders::temporary() + "/velto-peer-" + std::to_string(::getpid()) + ".json";
    std::ofstream(path, std::ios::binary) << text;
    const std::string script =
        "import json,sys\n"
        "def check(pairs):\n"
        "    keys=[k for k,_ in pairs]\n"
        "    assert keys==list(json.loads(json.dumps(dict(pairs),sort_keys=True,indent=2)).keys()), keys\n"
        "    return dict(pairs)\n"
        "json.load(open(sys.argv[1],encoding='utf-8'),object_pairs_hook=check)\n";
    std::string command = "python3 -c \"$VELTO_PEER_SCRIPT\" '" + path + "'";
    ::setenv("VELTO_PEER_SCRIPT", script.c_str(), 1);
    int status = std::system(command.c_str());
    std::remove(path.c_str());
    return status == 0;
}

// A private folder for one test, removed with everything in it.
using TemporaryFolder = velto::testing::TestFolder;

// A result that must fail with `expected`, or succeed when none is given.
template <typename T, typename E>
void expectOutcome(const std::expected<T, E>& result, const std::optional<E>& expected) {
    if (expected) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), *expected) << result.error().message();
    } else {
        EXPECT_TRUE(result.has_value()) << result.error().message();
    }
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Names in a folder that begin with `prefix`.
inline std::vector<std::string> entriesStartingWith(const std::string& folder, std::string_view prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) {
            names.push_back(name);
        }
    }
    return names;
}

// The real calls, with hooks: a step to run before an open of a path, and
// failures to inject per call.
class HookedCalls : public FileSystemCalls {
public:
    std::function<void(const char* path)> beforeOpen;
    std::vector<std::string> openedPaths;
    int renameError = 0;       // errno of every rename
    int directoryFsyncError = 0; // errno of fsync on a folder
    int interruptedWrites = 0; // writes that fail with EINTR first

    int open(const char* path, int flags, mode_t mode = 0) override {
        if (beforeOpen) {
            beforeOpen(path);
        }
        openedPaths.emplace_back(path);
        return FileSystemCalls::open(path, flags, mode);
    }
    ssize_t write(int descriptor, const void* buffer, std::size_t count) override {
        if (interruptedWrites > 0) {
            --interruptedWrites;
            errno = EINTR;
            return -1;
        }
        return FileSystemCalls::write(descriptor, buffer, count);
    }
    int rename(const char* from, const char* to) override {
        if (renameError != 0) {
            errno = renameError;
            return -1;
        }
        return FileSystemCalls::rename(from, to);
    }
    int fsync(int descriptor) override {
        struct stat status {};
        if (directoryFsyncError != 0 && ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
            errno = directoryFsyncError;
            return -1;
        }
        return FileSystemCalls::fsync(descriptor);
    }
};

} // namespace velto::StudioTestSupport
