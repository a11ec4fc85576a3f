#pragma once

// A document file of random Markdown-like bytes in the benchmark folder
// ($VELTO_BENCH_FOLDER, else the current folder), removed when done.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "desktop/documents/VeltoRecoveryBaseIdentity.hpp"

namespace velto::bench {

inline constexpr int64_t MiB = 1 << 20;

// Absolute: the guarded save takes absolute paths only.
inline std::string documentFolder() {
    const char* folder = ::getenv("VELTO_BENCH_FOLDER");
    return std::filesystem::absolute(folder != nullptr && folder[0] != '\0' ? folder : ".").lexically_normal();
}

// A document file of `bytes` bytes in the document folder, removed at exit of the benchmark.
class DocumentFile {
public:
    explicit DocumentFile(int64_t bytes)
        : path_(documentFolder() + "/velto-bench-document-" + std::to_string(::getpid()) + "-" + std::to_string(bytes) +
                ".md") {
        std::string text(static_cast<std::size_t>(bytes), '\0');
        std::mt19937_64 random(42);
        static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz   \n#*";
        for (char& c : text) c = alphabet[random() % (sizeof(alphabet) - 1)];
        const int descriptor = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (descriptor < 0 || ::write(descriptor, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
            ::fsync(descriptor) != 0) {
            std::abort();
        }
        ::close(descriptor);
    }
    ~DocumentFile() { ::unlink(path_.c_str()); }

    const std::string& path() const { return path_; }
    VeltoRecoveryBaseIdentity identity() const {
        auto identity = VeltoRecoveryBaseIdentity::inspect(path_);
        if (!identity) std::abort();
        return *identity;
    }

private:
    std::string path_;
};

} // namespace velto::bench
