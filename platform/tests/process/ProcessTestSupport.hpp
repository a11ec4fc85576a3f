/*
 * Builds a launch description for the process tests from a program, its arguments and a grouping;
 * fields it does not set keep their Process::Launch defaults.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/process/Process.hpp"

namespace velto::testing {

inline Process::Launch command(std::string executable, std::vector<std::string> arguments = {},
                               Process::Grouping grouping = Process::Grouping::inherit) {
    Process::Launch launch;
    launch.executable = std::move(executable);
    launch.arguments = std::move(arguments);
    launch.grouping = grouping;
    return launch;
}

} // namespace velto::testing
