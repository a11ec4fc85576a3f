#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace velto {

// A child program started with posix_spawn from an argument vector (never a
// shell). Standard input, output and error come from the null device unless
// a descriptor is given; every other descriptor is closed in the child,
// which starts with an empty signal mask and default signal dispositions.
class Process {
public:
    enum class Grouping : uint8_t { inherit, newProcessGroup, newSession };
    enum class TerminationReason : uint8_t { exit, uncaughtSignal };

    struct Launch {
        std::string executable;          // a path; no search
        std::vector<std::string> arguments; // after argv[0], which is the executable
        std::optional<std::vector<std::string>> environment; // NAME=value; none inherits
        int standardInput = -1;          // -1: the null device
        int standardOutput = -1;
        int standardError = -1;
        Grouping grouping = Grouping::inherit;
        std::string workingDirectory;    // empty: the caller's
    };

    // The running child, or the errno of the failed launch.
    static std::expected<Process, int> launch(const Launch& launch);

    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() = default;

    pid_t processIdentifier() const { return pid_; }
    // Whether the child leads a process group of its own (new group or session).
    bool leadsProcessGroup() const { return grouping_ != Grouping::inherit; }

    // Reaps the child without blocking once it has ended; the status is kept.
    bool isRunning();
    void terminate(); // SIGTERM
    void kill();      // SIGKILL
    // Blocks until the child has ended and is reaped.
    void waitUntilExit();

    // After the child has ended: how, and its exit status or signal number.
    TerminationReason terminationReason() const;
    int terminationStatus() const;

private:
    Process(pid_t pid, Grouping grouping) : pid_(pid), grouping_(grouping) {}
    void keep(int status);
    void signal(int number);

    pid_t pid_ = -1;
    Grouping grouping_ = Grouping::inherit;
    std::optional<int> status_; // the wait status once reaped
};

} // namespace velto
