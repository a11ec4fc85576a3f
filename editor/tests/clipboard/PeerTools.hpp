#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// Runs an outside program from the Debian packages the tests list
// (python3-html5lib, unrtf) over a file of bytes and answers its standard
// output. The program's path and the script are fixed by the tests; the
// file is a private temporary file.
namespace velto::PeerTools {

inline bool installed(const char* path) { return ::access(path, X_OK) == 0; }

// `command` with "%s" replaced by the path of a temporary file holding
// `input`; nothing when it cannot run or exits with a failure.
inline std::optional<std::string> run(std::string_view command, std::string_view input) {
    const char* root = std::getenv("TMPDIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/velto-clipboard-peer-XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int descriptor = ::mkstemp(path.data());
    if (descriptor < 0) {
        return std::nullopt;
    }
    bool written = ::write(descriptor, input.data(), input.size()) == static_cast<ssize_t>(input.size());
    ::close(descriptor);
    std::string line(command);
    const std::size_t at = line.find("%s");
    if (at != std::string::npos) {
        line.replace(at, 2, "'" + std::string(path.data()) + "'");
    }
    std::optional<std::string> output;
    if (written) {
        if (FILE* pipe = ::popen(line.c_str(), "r")) {
            std::string out;
            std::array<char, 4096> buffer{};
            for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
                out.append(buffer.data(), n);
            }
            const int status = ::pclose(pipe);
            if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                output = std::move(out);
            }
        }
    }
    ::unlink(path.data());
    return output;
}

// Splits NUL-terminated records.
inline std::vector<std::string> records(std::string_view output) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at; (at = output.find('\0', start)) != std::string_view::npos; start = at + 1) {
        out.emplace_back(output.substr(start, at - start));
    }
    return out;
}

} // namespace velto::PeerTools
