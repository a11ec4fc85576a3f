/*
 * Starts real programs and checks how the launcher reports an ending, which error numbers a failed
 * launch gives and what state the child begins in. Most questions about the child go to a shell
 * script run through outputOf, whose output file is read back once the shell has exited. The
 * descriptor and signal tests first change this process's own state, because a child would inherit
 * it unless the launch prevents that.
 */
#include "platform/process/Process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "platform/tests/TestFolder.hpp"
#include "platform/tests/process/ProcessTestSupport.hpp"

namespace velto {
namespace {

// Runs a shell script with its standard output in a file; answers the output.
std::string outputOf(const std::string& script, Process::Launch launch = testing::command("/bin/sh")) {
    const testing::TestFolder folder;
    const int output = ::open((folder / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Replaces the caller's executable and arguments but keeps the other fields, so tests can vary
    // the environment, grouping or working directory.
    launch.executable = "/bin/sh";
    launch.arguments = {"-c", script};
    launch.standardOutput = output;
    auto process = Process::launch(launch);
    ::close(output);
    EXPECT_TRUE(process.has_value());
    // EXPECT does not leave the function, so a failed launch must return here before the empty
    // result is dereferenced.
    if (!process) return {};
    // Until the shell has exited, the file may hold only part of the output.
    process->waitUntilExit();
    std::ifstream input(folder / "out");
    return std::string(std::istreambuf_iterator<char>(input), {});
}

TEST(Process, ReportsHowTheChildEnded) {
    auto exited = Process::launch(testing::command("/bin/sh", {"-c", "exit 7"}));
    ASSERT_TRUE(exited.has_value());
    exited->waitUntilExit();
    EXPECT_FALSE(exited->isRunning());
    EXPECT_EQ(exited->terminationReason(), Process::TerminationReason::exit);
    EXPECT_EQ(exited->terminationStatus(), 7);

    // The loop never ends by itself, so a normal exit cannot race with the isRunning() check.
    auto killed = Process::launch(testing::command("/bin/sh", {"-c", "while :; do sleep 0.05; done"}));
    ASSERT_TRUE(killed.has_value());
    EXPECT_TRUE(killed->isRunning());
    killed->kill();
    killed->waitUntilExit();
    EXPECT_EQ(killed->terminationReason(), Process::TerminationReason::uncaughtSignal);
    // For a signal the status is the bare signal number, 9, not the 137 (128 + 9) a shell would
    // show.
    EXPECT_EQ(killed->terminationStatus(), SIGKILL);
    // The status stays once reaped.
    EXPECT_FALSE(killed->isRunning());
    EXPECT_EQ(killed->terminationStatus(), SIGKILL);
}

TEST(Process, LaunchErrorsAreErrorNumbers) {
    EXPECT_EQ(Process::launch(testing::command("/nonexistent/program")).error(), ENOENT);
    const testing::TestFolder folder;
    // A file stream creates files without execute permission, so running the script is refused
    // although its first line names an interpreter.
    std::ofstream(folder / "script") << "#!/bin/sh\n";
    EXPECT_EQ(Process::launch(testing::command(folder / "script")).error(), EACCES); // not executable
}

TEST(Process, ArgumentsAreNeverShellWords) {
    const testing::TestFolder folder;
    const int output = ::open((folder / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A shell would expand $HOME and * and end the command at the semicolon; echo prints each
    // argument as it came, joined by single spaces.
    Process::Launch echo = testing::command("/bin/echo", {"$HOME", "a b", ";", "*"});
    echo.standardOutput = output;
    auto process = Process::launch(echo);
    ::close(output);
    ASSERT_TRUE(process.has_value());
    process->waitUntilExit();
    std::ifstream input(folder / "out");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(input), {}), "$HOME a b ; *\n");
}

TEST(Process, TheChildGetsOnlyItsThreeStandardDescriptors) {
    int leaked[2];
    ASSERT_EQ(::pipe(leaked), 0); // without close-on-exec
    const std::string descriptors = outputOf("ls /proc/self/fd | sort -n | tr '\\n' ' '");
    ::close(leaked[0]);
    ::close(leaked[1]);
    // 0, 1, 2 and the descriptor ls opened to list them.
    EXPECT_EQ(descriptors, "0 1 2 3 ");
    EXPECT_EQ(outputOf("cat; echo end"), "end\n"); // standard input is the null device
}

TEST(Process, TheChildStartsWithDefaultSignals) {
    // Ignored signals and the blocked mask both survive an exec, unlike handlers, so these two
    // settings would reach the child if the launch did not reset them.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ::sigaction(SIGPIPE, &ignore, &previous);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigset_t previousMask;
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
    // The masks of signals 1 to 31 (glibc keeps 32 and 33 for itself).
    const std::string status =
        outputOf("for m in $(sed -n 's/^Sig\\(Blk\\|Ign\\):\\t//p' /proc/self/status); do "
                 "echo $((0x$m & 0x7FFFFFFF)); done");
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGPIPE, &previous, nullptr);
    // One line each for SigBlk and SigIgn, in that order. An inherited SIGUSR1 block (signal 10)
    // would show as 512, an ignored SIGPIPE (13) as 4096.
    EXPECT_EQ(status, "0\n0\n");
}

TEST(Process, EnvironmentAndGroupingAreAsAsked) {
    Process::Launch withEnvironment = testing::command("/bin/sh");
    withEnvironment.environment = std::vector<std::string>{"A=1"};
    EXPECT_EQ(outputOf("echo \"$A-${HOME-none}\"", withEnvironment), "1-none\n");
    // Fields 5 and 6 of /proc/<pid>/stat: process group and session.
    const std::string ids = "set -- $(cut -d' ' -f5,6 /proc/$$/stat); echo \"$(($1 == $$)) $(($2 == $$))\"";
    // $$ is the shell's own process number, so 1 means it leads the group or the session. A
    // session leader leads its group as well, hence "1 1" for newSession.
    EXPECT_EQ(outputOf(ids), "0 0\n");
    EXPECT_EQ(outputOf(ids, testing::command("/bin/sh", {}, Process::Grouping::newProcessGroup)), "1 0\n");
    EXPECT_EQ(outputOf(ids, testing::command("/bin/sh", {}, Process::Grouping::newSession)), "1 1\n");
}

TEST(Process, TheChildStartsInTheWorkingDirectoryAskedFor) {
    const testing::TestFolder folder;
    Process::Launch launch = testing::command("/bin/sh");
    launch.workingDirectory = folder.path();
    EXPECT_EQ(outputOf("pwd", launch), folder.path() + "\n");
    // /bin/sh itself exists, so ENOENT can only stem from the folder.
    launch.workingDirectory = folder / "missing";
    EXPECT_EQ(Process::launch(launch).error(), ENOENT) << "an unusable folder fails the launch";
}

} // namespace
} // namespace velto
