#pragma once

#include <algorithm>
#include <cstdint>

namespace velto {

// How far a running search has come.
struct EditorSearchProgress {
    uint64_t completedBytes = 0;
    uint64_t totalBytes = 0;
    int64_t matchesFound = 0;

    // completedBytes / totalBytes, 1.0 for an empty source, never above 1.0.
    double fraction() const {
        if (totalBytes == 0) {
            return 1.0;
        }
        return std::min(1.0, static_cast<double>(completedBytes) / static_cast<double>(totalBytes));
    }

    friend bool operator==(const EditorSearchProgress&, const EditorSearchProgress&) = default;
};

} // namespace velto
