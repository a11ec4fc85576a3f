#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "desktop/export/VeltoHTMLPublishCommand.hpp"

namespace velto {

// Why publishing a saved page failed; each case carries its sentence.
struct VeltoHTMLPublisherError {
    enum class Kind : uint8_t { alreadyPublishing, launchFailed, timedOut, failedWithStatus };
    Kind kind = Kind::launchFailed;
    int64_t value = 0; // the errno of launchFailed, the exit status of failedWithStatus

    std::string errorDescription() const;
    friend bool operator==(const VeltoHTMLPublisherError&, const VeltoHTMLPublisherError&) = default;
};

// Runs a publish command for a saved HTML page in a login shell, in its own
// process group, within a time-out after which the whole group is killed.
// The path replaces "@filename" single-quoted, so it cannot change what the
// command does. One publish at a time in the process. Blocks: run it off the
// main thread.
class VeltoHTMLPublisher {
public:
    static constexpr double standardTimeout = 600;

    VeltoHTMLPublisher(double timeout, std::string shellPath) : timeout_(timeout), shellPath_(std::move(shellPath)) {}

    // /bin/zsh when installed, else the user's login shell when it is a
    // POSIX-family shell (sh, bash, dash, ksh, mksh, zsh), else /bin/sh.
    // `isExecutable` and `loginShell` default to the system's answers.
    static std::string standardShellPath(const std::function<bool(const std::string&)>& isExecutable = {},
                                         const std::function<std::string()>& loginShell = {});

    std::expected<void, VeltoHTMLPublisherError> publish(const VeltoHTMLPublishCommand& command, const std::string& file);

private:
    double timeout_;
    std::string shellPath_;
};

} // namespace velto
