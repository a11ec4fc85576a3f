#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include <QUrl>

#include "desktop/export/VeltoHTMLPublishCommand.hpp"
#include "desktop/export/VeltoHTMLPublishDiagnostics.hpp"

namespace velto {

// Runs a publish command once for a saved HTML page: in a login shell, in
// the page's folder, in a process group of its own, with bounded captures of
// its output, within a time-out after which the whole group is stopped. A
// run that does not exit with status 0 leaves a diagnostics record beside
// the page. One publish at a time in the process. Blocks: run it off the
// main thread.
class VeltoHTMLPublisher {
public:
    static constexpr double standardTimeout = 600;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // A negative or NaN time-out is 0. `clock` (the system clock when empty)
    // dates the diagnostics records.
    explicit VeltoHTMLPublisher(double timeout, std::string shellPath = "/bin/zsh", Clock clock = {});

    double timeout() const { return timeout_; }
    const std::string& shellPath() const { return shellPath_; }

    // /bin/zsh when it is an executable regular file, else the effective
    // user's login shell when it is an absolute path to one named sh, bash,
    // dash, ksh, mksh or zsh, else /bin/sh: shells that read single quotes
    // as the expanded command line assumes. `isExecutable` and `loginShell`
    // default to the system's answers.
    static std::string standardShellPath(const std::function<bool(const std::string&)>& isExecutable = {},
                                         const std::function<std::string()>& loginShell = {});

    std::expected<void, VeltoHTMLPublishFailure> publish(const VeltoHTMLPublishCommand& command,
                                                         const QUrl& page) const;

    // Writes the diagnostics record of a failed publish beside `page` and
    // answers the failure to report; never fails itself.
    VeltoHTMLPublishFailure recordFailure(const VeltoHTMLPublishError& cause, const std::string& templateText,
                                          const std::string& workingDirectory,
                                          const VeltoPublishCaptureResult& standardOutput,
                                          const VeltoPublishCaptureResult& standardError, const QUrl& page) const;
    // The record's text.
    std::string diagnosticRecord(const VeltoHTMLPublishError& cause, const std::string& templateText,
                                 const std::string& workingDirectory, const VeltoPublishCaptureResult& standardOutput,
                                 const VeltoPublishCaptureResult& standardError) const;

private:
    double timeout_;
    std::string shellPath_;
    Clock clock_;
};

} // namespace velto
