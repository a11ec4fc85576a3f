#pragma once

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Runs an outside program from the Debian packages the tests list
// (python3-html5lib, unrtf) over a file of bytes and answers its standard
// output. The program is started directly, without a shell; the file is a
// private temporary file.
namespace velto::PeerTools {

inline bool installed(const char* path) { return ::access(path, X_OK) == 0; }

// Runs `arguments` (the program's path first) with the path of a temporary
// file holding `input` appended; nothing when it cannot run or fails.
inline std::optional<std::string> run(std::vector<std::string> arguments, std::string_view input) {
    const char* root = std::getenv("TMPDIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/velto-peer-XXXXXX";
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) {
        return std::nullopt;
    }
    const bool written = ::write(descriptor, input.data(), input.size()) == static_cast<ssize_t>(input.size());
    ::close(descriptor);
    arguments.push_back(pattern);
    std::optional<std::string> output;
    int pipeEnds[2];
    if (written && ::pipe(pipeEnds) == 0) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        pid_t child = 0;
        const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        std::string out;
        std::array<char, 4096> buffer{};
        for (ssize_t n; (n = ::read(pipeEnds[0], buffer.data(), buffer.size())) > 0;) {
            out.append(buffer.data(), static_cast<std::size_t>(n));
        }
        ::close(pipeEnds[0]);
        int status = 0;
        if (spawned == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            output = std::move(out);
        }
    }
    ::unlink(pattern.c_str());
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
