#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "markdown/base/ByteRange.hpp"

namespace velto {

// One found occurrence: a half-open byte range of the source.
struct EditorSearchMatch {
    ByteRange range;

    friend bool operator==(const EditorSearchMatch&, const EditorSearchMatch&) = default;
};

// A limit that refused a search before it ran ("KX-LIM-006" for the query length).
struct EditorSearchLimitDiagnostic {
    std::string identifier;
    uint64_t observedBytes = 0;
    uint64_t allowedBytes = 0;

    friend bool operator==(const EditorSearchLimitDiagnostic&, const EditorSearchLimitDiagnostic&) = default;
};

// The published answer of a search. It describes the source generation it
// carries and nothing later.
struct EditorSearchResult {
    // Occurrences in the order found.
    std::vector<EditorSearchMatch> matches;
    // An occurrence beyond the cap was found; `matches` then holds exactly the cap.
    bool reachedMatchLimit = false;
    std::vector<EditorSearchLimitDiagnostic> limitDiagnostics;
    // One sentence for the user (an invalid pattern, the pattern work limit).
    std::optional<std::string> diagnostic;
    uint64_t sourceGeneration = 0;

    friend bool operator==(const EditorSearchResult&, const EditorSearchResult&) = default;
};

} // namespace velto
