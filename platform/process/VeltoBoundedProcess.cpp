/*
 * Polls a child until it ends or its time runs out, then escalates from SIGTERM to SIGKILL. The
 * monotonic clock keeps the limits unaffected by changes to the wall clock.
 */
#include "platform/process/VeltoBoundedProcess.hpp"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

namespace velto::VeltoBoundedProcess {

namespace {

constexpr double gracePeriod = 0.5;
constexpr useconds_t pollInterval = 20000;

double uptime() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Whether the child, or its whole group when it leads one, still has a member.
bool anyMemberRunning(Process& process) {
    // Reaps an ended leader first; as a zombie it would still count as a group member for kill
    // below.
    const bool running = process.isRunning();
    if (!process.leadsProcessGroup()) return running;
    // Signal 0 only tests for existence; EPERM means a member exists that may not be signalled.
    return running || ::kill(-process.processIdentifier(), 0) == 0 || errno == EPERM;
}

void signal(Process& process, int number) {
    if (process.leadsProcessGroup()) {
        ::kill(-process.processIdentifier(), number);
    } else if (number == SIGTERM) {
        process.terminate();
    } else {
        process.kill();
    }
}

} // namespace

bool waitForExit(Process& process, double timeout) {
    const double start = uptime();
    const double limit = timeout >= 0 ? timeout : 0; // NaN compares false
    while (process.isRunning()) {
        if (uptime() >= start + limit) break;
        usleep(pollInterval);
    }
    // Asked again because the child may have ended after the last poll, which still counts as
    // ending by itself.
    const bool stillRunning = process.isRunning();
    if (stillRunning) {
        signal(process, SIGTERM);
        const double termination = uptime();
        while (anyMemberRunning(process) && uptime() < termination + gracePeriod) usleep(pollInterval);
        if (anyMemberRunning(process)) signal(process, SIGKILL);
    }
    process.waitUntilExit();
    return !stillRunning;
}

} // namespace velto::VeltoBoundedProcess
