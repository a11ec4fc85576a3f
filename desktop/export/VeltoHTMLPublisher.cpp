/*
 * Runs one publish command through a shell and turns its end into success or a recorded failure.
 * publish() takes the process-wide lock, expands the command for the page, starts both captures,
 * launches the shell, waits, and then finishes the captures before it judges the exit. Each
 * failing path goes through recordFailure(), while the lock is still held if this call got it.
 * standardShellPath() is a separate static choice that a caller can make before constructing the
 * publisher.
 */
#include "desktop/export/VeltoHTMLPublisher.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/process/Process.hpp"
#include "platform/process/VeltoBoundedProcess.hpp"

namespace velto {

namespace {

// Taken only with try_lock; never destroyed, so a publish still running at
// exit does not meet a destroyed mutex.
std::mutex& publishLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

bool isPosixFamilyShell(const std::string& path) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is the name.
    // The match is exact: "/usr/bin/fish" or "zsh-5" is refused.
    const std::string name = path.substr(path.rfind('/') + 1);
    static constexpr std::array<std::string_view, 6> names{"sh", "bash", "dash", "ksh", "mksh", "zsh"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isExecutableRegularFile(const std::string& path) {
    struct stat status {};
    // The regular-file test matters because directories carry execute permission too. stat follows
    // symbolic links, and eaccess asks for the effective user, not the real one.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::eaccess(path.c_str(), X_OK) == 0;
}

std::string userLoginShell() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may answer -1 for no fixed limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the entry did not fit. From 16384 the buffer doubles six times to 1048576, gets
    // one last try at that size, and the loop ends.
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    // pw_shell points into `buffer`, so the text must be copied before returning. No entry gives
    // an empty string, which standardShellPath rejects because it does not start with a slash.
    return found && found->pw_shell ? std::string(found->pw_shell) : std::string();
}

} // namespace

// NaN fails every ordered comparison, so testing for >= 0 sends it to 0 together with the
// negatives.
VeltoHTMLPublisher::VeltoHTMLPublisher(double timeout, std::string shellPath, Clock clock)
    : timeout_(timeout >= 0 ? timeout : 0), shellPath_(std::move(shellPath)), clock_(std::move(clock)) {}

std::string VeltoHTMLPublisher::standardShellPath(const std::function<bool(const std::string&)>& isExecutable,
                                                  const std::function<std::string()>& loginShell) {
    const auto executable = [&](const std::string& path) {
        return isExecutable ? isExecutable(path) : isExecutableRegularFile(path);
    };
    if (executable("/bin/zsh")) return "/bin/zsh";
    // Looked up only once zsh has been ruled out, so the user database is usually left alone.
    const std::string shell = loginShell ? loginShell() : userLoginShell();
    if (shell.starts_with('/') && isPosixFamilyShell(shell) && executable(shell)) return shell;
    return "/bin/sh";
}

std::expected<void, VeltoHTMLPublishFailure> VeltoHTMLPublisher::publish(const VeltoHTMLPublishCommand& command,
                                                                        const QUrl& page) const {
    const VeltoPublishCaptureResult notStarted;
    const auto path = veltoLocalFilePath(page);
    const std::string folder = path ? veltoFolderOfPath(*path) : std::string();
    // A second publish is refused at once instead of waiting. The lock lasts until return, so it
    // also covers writing the record.
    std::unique_lock lock(publishLock(), std::try_to_lock);
    if (!lock.owns_lock()) {
        return std::unexpected(recordFailure(VeltoHTMLPublishError::publishAlreadyInProgress(), command.templateText(),
                                             folder, notStarted, notStarted, page));
    }
    const auto line = command.expanded(page);
    if (!line) {
        return std::unexpected(
            recordFailure(line.error(), command.templateText(), folder, notStarted, notStarted, page));
    }

    VeltoBoundedPublishCapture output;
    VeltoBoundedPublishCapture errors;
    Process::Launch launch;
    launch.executable = shellPath_;
    // The expanded line is a single argument after -c, so the shell does the word splitting and
    // reads the quotes.
    launch.arguments = {"-l", "-c", *line};
    launch.workingDirectory = folder;
    launch.standardOutput = output.writeEnd();
    launch.standardError = errors.writeEnd();
    launch.grouping = Process::Grouping::newProcessGroup;
    output.start();
    errors.start();
    // If either pipe could not be opened nothing is launched; the EMFILE only marks the failure,
    // as the branch below reports couldNotLaunch for any error.
    auto process = output.isOpen() && errors.isOpen() ? Process::launch(launch) : std::unexpected(EMFILE);
    // A pipe reaches its end only when all its write ends are closed, so this process must drop
    // its own copies before finish().
    output.closeWriteEnd();
    errors.closeWriteEnd();
    if (!process) {
        const auto out = output.finish();
        const auto err = errors.finish();
        return std::unexpected(
            recordFailure(VeltoHTMLPublishError::couldNotLaunch(), command.templateText(), folder, out, err, page));
    }

    const bool exited = VeltoBoundedProcess::waitForExit(*process, timeout_);
    const auto out = output.finish();
    const auto err = errors.finish();
    // Time-out is the assumed cause until an exit is seen; the seconds are rounded, so 2.5 is
    // reported as 3.
    VeltoHTMLPublishError cause = VeltoHTMLPublishError::timedOut(std::lround(timeout_));
    if (exited) {
        // Must come before the status test: after a signal the status is used as the signal
        // number, not as an exit code.
        if (process->terminationReason() == Process::TerminationReason::uncaughtSignal) {
            cause = VeltoHTMLPublishError::terminated(process->terminationStatus());
        } else if (process->terminationStatus() != 0) {
            cause = VeltoHTMLPublishError::failed(process->terminationStatus());
        } else {
            return {};
        }
    }
    return std::unexpected(recordFailure(cause, command.templateText(), folder, out, err, page));
}

} // namespace velto
