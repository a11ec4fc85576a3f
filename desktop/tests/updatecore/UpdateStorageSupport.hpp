#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/files/FileManager.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto::testing {

// The POSIX file manager with its support folder in a private test folder
// and failures injected on request.
class TestFileManager : public FileManager {
public:
    explicit TestFileManager(std::string support) : support_(std::move(support)) {}

    std::optional<int> createFailure;
    std::optional<int> changeModeFailure;
    std::optional<int> fileChangeModeFailure; // only for the files' mode 0600

    std::expected<void, int> createDirectory(const std::string& path, mode_t mode, bool intermediates) override {
        if (createFailure) return std::unexpected(*createFailure);
        return FileManager::createDirectory(path, mode, intermediates);
    }
    std::expected<void, int> changeMode(const std::string& path, mode_t mode) override {
        if (changeModeFailure) return std::unexpected(*changeModeFailure);
        if (fileChangeModeFailure && mode == 0600) return std::unexpected(*fileChangeModeFailure);
        return FileManager::changeMode(path, mode);
    }
    std::expected<std::string, int> applicationSupportFolder(bool create) override {
        if (create) (void)FileManager::createDirectory(support_, 0700, true);
        return support_;
    }

private:
    std::string support_;
};

inline void writeFile(const std::string& path, const std::string& bytes, mode_t mode = 0600) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ::chmod(path.c_str(), mode);
}

// The whole file, empty when it cannot be opened (the stream buffer copies
// it in blocks, also in an unoptimised test program).
inline std::string readFile(const std::string& path) {
    std::ifstream input(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << input.rdbuf();
    return std::move(bytes).str();
}

inline mode_t permissions(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

} // namespace velto::testing
