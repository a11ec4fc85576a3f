#include "platform/process/VeltoBoundedProcess.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "platform/tests/TestFolder.hpp"
#include "platform/tests/process/ProcessTestSupport.hpp"

namespace velto {
namespace {

Process shell(const std::string& script, Process::Grouping grouping = Process::Grouping::inherit) {
    auto process = Process::launch(testing::command("/bin/sh", {"-c", script}, grouping));
    EXPECT_TRUE(process.has_value());
    return std::move(*process);
}

// Loops until signalled; `trap` decides what SIGTERM does.
std::string looping(const std::string& trap) { return trap + "; while :; do sleep 0.02; done"; }

TEST(VeltoBoundedProcess, AChildThatEndsInTimeIsTrue) {
    Process quick = shell("exit 3");
    EXPECT_TRUE(VeltoBoundedProcess::waitForExit(quick, 60));
    EXPECT_EQ(quick.terminationReason(), Process::TerminationReason::exit);
    EXPECT_EQ(quick.terminationStatus(), 3);

    // Already ended and reaped before the call.
    Process ended = shell("exit 0");
    ended.waitUntilExit();
    for (const double timeout : {-1.0, 0.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(VeltoBoundedProcess::waitForExit(ended, timeout)) << timeout;
    }
}

TEST(VeltoBoundedProcess, AChildThatDoesNotEndIsStopped) {
    // Each script creates the file named by $0 once its traps are set.
    struct Case {
        const char* label;
        std::string script;
        double timeout;
        Process::TerminationReason reason;
        int status;
    };
    const Case cases[] = {
        {"SIGTERM ends it", looping(": > \"$0\""), 0.05, Process::TerminationReason::uncaughtSignal, SIGTERM},
        {"SIGTERM ignored: killed after the grace period", looping("trap '' TERM; : > \"$0\""), 0.05,
         Process::TerminationReason::uncaughtSignal, SIGKILL},
        {"ends by itself within the grace period", "sleep 30 & trap 'kill $!; exit 4' TERM; : > \"$0\"; wait", 0.05,
         Process::TerminationReason::exit, 4},
        {"a negative time-out stops it at once", looping(": > \"$0\""), -5, Process::TerminationReason::uncaughtSignal,
         SIGTERM},
        {"a NaN time-out counts as 0", looping(": > \"$0\""), std::numeric_limits<double>::quiet_NaN(),
         Process::TerminationReason::uncaughtSignal, SIGTERM},
    };
    for (const Case& c : cases) {
        const testing::TestFolder folder;
        const std::string ready = folder / "ready";
        auto launched = Process::launch(testing::command("/bin/sh", {"-c", c.script, ready}));
        ASSERT_TRUE(launched.has_value());
        Process& process = *launched;
        while (!std::filesystem::exists(ready)) usleep(5000);
        EXPECT_FALSE(VeltoBoundedProcess::waitForExit(process, c.timeout)) << c.label;
        EXPECT_FALSE(process.isRunning()) << c.label;
        EXPECT_EQ(process.terminationReason(), c.reason) << c.label;
        EXPECT_EQ(process.terminationStatus(), c.status) << c.label;
    }
}

// The leader of its own group is stopped with all its group: here a
// grandchild that would otherwise outlive it. Neither shell waits for a
// child (a shell's wait could reap the grandchild once the group's signal
// has killed it), so the grandchild is this test's to reap.
TEST(VeltoBoundedProcess, AGroupLeaderIsStoppedWithItsGroup) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); // orphans come to this test to be reaped
    const testing::TestFolder folder;
    const std::string pidFile = folder / "grandchild";
    Process leader = shell("sh -c 'echo $$ > \"$0\"; exec sleep 60' '" + pidFile + "' & exec sleep 60",
                           Process::Grouping::newProcessGroup);
    pid_t grandchild = 0;
    while (grandchild == 0) {
        std::ifstream(pidFile) >> grandchild;
        if (grandchild == 0) usleep(10000);
    }
    EXPECT_FALSE(VeltoBoundedProcess::waitForExit(leader, 0));
    EXPECT_EQ(leader.terminationReason(), Process::TerminationReason::uncaughtSignal);
    int status = 0;
    ASSERT_EQ(::waitpid(grandchild, &status, 0), grandchild);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

} // namespace
} // namespace velto
