#include "desktop/export/VeltoHTMLPublisher.hpp"

#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace velto {

namespace {

std::atomic<bool>& publishing() {
    static std::atomic<bool> running{false};
    return running;
}

bool isPosixFamilyShell(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    static constexpr std::array<std::string_view, 6> names{"sh", "bash", "dash", "ksh", "mksh", "zsh"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

std::string VeltoHTMLPublisherError::errorDescription() const {
    switch (kind) {
    case Kind::alreadyPublishing: return "Another publish command is still running.";
    case Kind::launchFailed: return "The publish command could not be started (errno " + std::to_string(value) + ").";
    case Kind::timedOut: return "The publish command did not finish in time and was stopped.";
    case Kind::failedWithStatus: return "The publish command failed with exit status " + std::to_string(value) + ".";
    }
    return "The publish command failed.";
}

std::string VeltoHTMLPublisher::standardShellPath(const std::function<bool(const std::string&)>& isExecutable,
                                                  const std::function<std::string()>& loginShell) {
    const auto executable = [&](const std::string& path) {
        return isExecutable ? isExecutable(path) : ::access(path.c_str(), X_OK) == 0;
    };
    if (executable("/bin/zsh")) return "/bin/zsh";
    std::string shell;
    if (loginShell) {
        shell = loginShell();
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_shell) {
        shell = entry->pw_shell;
    }
    if (!shell.empty() && shell.front() == '/' && isPosixFamilyShell(shell) && executable(shell)) return shell;
    return "/bin/sh";
}

std::expected<void, VeltoHTMLPublisherError> VeltoHTMLPublisher::publish(const VeltoHTMLPublishCommand& command,
                                                                       const std::string& file) {
    using Kind = VeltoHTMLPublisherError::Kind;
    if (publishing().exchange(true)) return std::unexpected(VeltoHTMLPublisherError{Kind::alreadyPublishing});
    struct Release {
        ~Release() { publishing() = false; }
    } release;

    const std::string line = command.commandLine(file);
    std::array<char*, 5> arguments{const_cast<char*>(shellPath_.c_str()), const_cast<char*>("-l"),
                                   const_cast<char*>("-c"), const_cast<char*>(line.c_str()), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, shellPath_.c_str(), nullptr, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return std::unexpected(VeltoHTMLPublisherError{Kind::launchFailed, spawned});

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) return std::unexpected(VeltoHTMLPublisherError{Kind::launchFailed, errno});
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(-child, SIGKILL);
            ::waitpid(child, &status, 0);
            return std::unexpected(VeltoHTMLPublisherError{Kind::timedOut});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (exitStatus != 0) return std::unexpected(VeltoHTMLPublisherError{Kind::failedWithStatus, exitStatus});
    return {};
}

} // namespace velto
