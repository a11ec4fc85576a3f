#pragma once

#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/files/Folders.hpp"

namespace velto::testing {

// A fresh folder under the temporary folder (the build tree's, in tests),
// removed with everything in it when the value goes.
class TestFolder {
public:
    TestFolder() : TestFolder(Folders::temporary()) {}
    // Under `parent`: "/tmp" for a Unix socket, whose path has a short limit.
    explicit TestFolder(const std::string& parent) {
        static int counter = 0;
        path_ = parent + "/velto-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace velto::testing
