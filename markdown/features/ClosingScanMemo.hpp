#pragma once

#include <cstdint>
#include <limits>

namespace velto {

// What one forward search for a closing delimiter found, kept by a caller that
// asks several openers of the same kind within one segment. The closing tests
// of "$", "\)" and "-->" do not depend on the opener, so any later search that
// starts inside the searched stretch, with the same bound, ends where this one
// ended: openers never rescan bytes, and a line of openers stays linear.
struct ClosingScanMemo {
    uint64_t from = std::numeric_limits<uint64_t>::max(); // where the search started
    uint64_t stop = 0;  // the closer found, or where the search gave up
    uint64_t bound = 0; // the exclusive bound it was given
    bool found = false; // whether `stop` is a closer

    // Whether a search from `start` to `to` is answered by this one.
    constexpr bool covers(uint64_t start, uint64_t to) const {
        return bound == to && start >= from && start <= stop;
    }
    constexpr void record(uint64_t start, uint64_t to, uint64_t stopAt, bool closerFound) {
        from = start;
        bound = to;
        stop = stopAt;
        found = closerFound;
    }
};

} // namespace velto
