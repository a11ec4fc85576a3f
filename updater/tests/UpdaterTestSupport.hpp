/*
 * Starts a helper executable as a child process with a chosen environment and gathers how it ended
 * and what it printed into one value. A test builds the environment from its own process's
 * variables plus changes, then hands it over with the arguments to a call that blocks until the
 * child ends. Output goes to files rather than pipes, so a child that prints a lot cannot stall
 * while the caller waits.
 */
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop/tests/updatecore/UpdateStorageSupport.hpp"
#include "platform/process/Process.hpp"
#include "platform/tests/TestFolder.hpp"

extern char** environ;

namespace velto::testing {

// The helper's run: exit status, standard output and error.
struct HelperRun {
    // Stays -1 when the launch fails or the child ends other than by exiting, for example by a
    // signal, so neither passes for a real exit status.
    int status = -1;
    std::string output;
    std::string error;
};

// The process environment with `changes` ("NAME=value") replacing or adding
// their variables.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        // The equals sign keeps apart names that share a beginning: without it, a change to
        // HOMEPAGE would also drop HOME.
        for (const std::string& change : changes) replaced = replaced || change.starts_with(name + "=");
        if (!replaced) environment.push_back(text);
    }
    environment.insert(environment.end(), changes.begin(), changes.end());
    return environment;
}

// Runs `helper` with the arguments after its path and waits for it; its
// output goes to files in `folder`.
inline HelperRun runHelper(const std::string& helper, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const TestFolder& folder) {
    const std::string output = folder / "helper-output";
    const std::string error = folder / "helper-error";
    const int outputDescriptor = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errorDescriptor = ::open(error.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Process::Launch launch;
    launch.executable = helper;
    launch.arguments = arguments;
    launch.environment = environment;
    launch.standardOutput = outputDescriptor;
    launch.standardError = errorDescriptor;
    auto process = Process::launch(launch);
    ::close(outputDescriptor);
    ::close(errorDescriptor);
    HelperRun run;
    if (!process) return run;
    process->waitUntilExit();
    if (process->terminationReason() == Process::TerminationReason::exit) run.status = process->terminationStatus();
    run.output = readFile(output);
    run.error = readFile(error);
    std::filesystem::remove(output);
    std::filesystem::remove(error);
    return run;
}

} // namespace velto::testing
