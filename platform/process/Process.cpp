/*
 * Starts a child with posix_spawn and tracks it until it is reaped. launch collects attributes and
 * file actions, stopping at the first error, and returns a Process holding the pid. isRunning and
 * waitUntilExit both reap through waitpid and store the final status with keep; from then on
 * signals are withheld and the termination accessors have their answer.
 */
#include "platform/process/Process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace velto {

namespace {

// posix_spawn's attributes and file actions, released on every path.
struct SpawnSetup {
    posix_spawnattr_t attributes{};
    posix_spawn_file_actions_t actions{};
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Builds the null-terminated pointer array that posix_spawn expects. The pointers borrow from the
// given strings, which must outlive the result and stay unchanged.
std::vector<char*> pointers(const std::vector<std::string>& texts, const std::string* first) {
    std::vector<char*> result;
    if (first != nullptr) result.push_back(const_cast<char*>(first->c_str()));
    for (const std::string& text : texts) result.push_back(const_cast<char*>(text.c_str()));
    result.push_back(nullptr);
    return result;
}

} // namespace

std::expected<Process, int> Process::launch(const Launch& launch) {
    SpawnSetup setup;
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (launch.grouping == Grouping::newProcessGroup) flags |= POSIX_SPAWN_SETPGROUP;
    if (launch.grouping == Grouping::newSession) flags |= POSIX_SPAWN_SETSID;
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t all;
    sigfillset(&all);
    int error = posix_spawnattr_setflags(&setup.attributes, flags);
    if (error == 0) error = posix_spawnattr_setsigmask(&setup.attributes, &empty);
    if (error == 0) error = posix_spawnattr_setsigdefault(&setup.attributes, &all);
    // Group 0 makes the child's own pid its group number, so the group can be signalled as -pid.
    if (error == 0 && launch.grouping == Grouping::newProcessGroup) error = posix_spawnattr_setpgroup(&setup.attributes, 0);
    if (error == 0 && !launch.workingDirectory.empty())
        error = posix_spawn_file_actions_addchdir_np(&setup.actions, launch.workingDirectory.c_str());
    // The given descriptors first, so that a given 0, 1 or 2 is taken
    // before the null device replaces it.
    const int given[] = {launch.standardInput, launch.standardOutput, launch.standardError};
    for (int target = 0; target < 3 && error == 0; ++target) {
        if (given[target] >= 0) error = posix_spawn_file_actions_adddup2(&setup.actions, given[target], target);
    }
    for (int target = 0; target < 3 && error == 0; ++target) {
        if (given[target] < 0)
            error = posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null",
                                                     target == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // File actions run in the order they were added, so this one comes last: with standardOutput
    // 7, descriptor 7 is copied to 1 before everything from 3 up is closed.
    if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    if (error != 0) return std::unexpected(error);

    const std::vector<char*> argv = pointers(launch.arguments, &launch.executable);
    std::vector<char*> envp;
    // An absent environment passes on the caller's, while an empty list gives the child no
    // variables at all.
    if (launch.environment) envp = pointers(*launch.environment, nullptr);
    pid_t pid = -1;
    error = posix_spawn(&pid, launch.executable.c_str(), &setup.actions, &setup.attributes, argv.data(),
                        launch.environment ? envp.data() : environ);
    if (error != 0) return std::unexpected(error);
    return Process(pid, launch.grouping);
}

Process::Process(Process&& other) noexcept
    : pid_(other.pid_), grouping_(other.grouping_), status_(other.status_) {
    // The moved-from object neither waits for nor signals the child any more.
    other.pid_ = -1;
}

Process& Process::operator=(Process&& other) noexcept {
    pid_ = other.pid_;
    grouping_ = other.grouping_;
    status_ = other.status_;
    other.pid_ = -1;
    return *this;
}

// Records only a final status, so a stop or continue report would not count as the end.
void Process::keep(int status) {
    if (WIFEXITED(status) || WIFSIGNALED(status)) status_ = status;
}

// waitpid gives 0 while the child runs, its pid once reaped, and -1 on failure, which also counts
// as not running. A stored status answers at once, since a child can be reaped only once.
bool Process::isRunning() {
    if (status_ || pid_ < 0) return false;
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = ::waitpid(pid_, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == pid_) keep(status);
    return !status_ && reaped == 0;
}

void Process::signal(int number) {
    // A reaped pid may belong to another process by now, and kill with -1 would reach every
    // process the caller may signal.
    if (pid_ > 0 && !status_) ::kill(pid_, number);
}

void Process::terminate() { signal(SIGTERM); }

void Process::kill() { signal(SIGKILL); }

void Process::waitUntilExit() {
    while (pid_ > 0 && !status_) {
        int status = 0;
        const pid_t reaped = ::waitpid(pid_, &status, 0);
        if (reaped == pid_) {
            keep(status);
        } else if (reaped < 0 && errno != EINTR) {
            return; // not our child any more: nothing to wait for
        }
    }
}

Process::TerminationReason Process::terminationReason() const {
    // Before a status is kept this gives `exit`, and terminationStatus gives 0, just as for a
    // successful end, so ask only after the child has ended.
    return status_ && WIFSIGNALED(*status_) ? TerminationReason::uncaughtSignal : TerminationReason::exit;
}

int Process::terminationStatus() const {
    if (!status_) return 0;
    // A child ended by SIGKILL gives 9 with uncaughtSignal; one that exits with 3 gives 3 with
    // `exit`.
    return WIFSIGNALED(*status_) ? WTERMSIG(*status_) : WEXITSTATUS(*status_);
}

} // namespace velto
