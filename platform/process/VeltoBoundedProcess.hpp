#pragma once

#include "platform/process/Process.hpp"

namespace velto {

// Waiting for a launched child within a time limit, stopping it when it
// does not end by itself.
namespace VeltoBoundedProcess {

// True when the child ended by itself within `timeout` seconds (a negative or
// NaN limit is 0); false when it was sent SIGTERM and, half a second later,
// SIGKILL. A child that leads its own process group is signalled as a group,
// and the grace period lasts until the group has no member left. The child
// has exited and is reaped on return.
bool waitForExit(Process& process, double timeout);

} // namespace VeltoBoundedProcess

} // namespace velto
