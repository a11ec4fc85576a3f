#pragma once

// Keeps bus errors from reads of truncated mapped files from killing the
// process. Private to markdown/source.

#include <atomic>
#include <cstddef>

namespace velto::MappingFaultGuard {

// Registers a live read-only mapping. A SIGBUS inside it replaces the pages
// from the faulting one to the end with zero pages and sets `*truncated`.
// Installs the process-wide handler on first use. Answers the slot, or -1
// when the registry is full (the mapping is then unguarded).
int registerMapping(const void* start, std::size_t length, std::atomic<bool>* truncated);

// Removes a registration before its mapping is unmapped; waits for a handler
// that is looking at the slot to finish. No-op for -1.
void unregisterMapping(int slot);

} // namespace velto::MappingFaultGuard
