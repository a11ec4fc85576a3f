#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "markdown/base/ByteRange.hpp"

namespace velto {

// One heading of a document.
struct HeadingOutlineEntry {
    int64_t level = 1;                 // 1 to 6
    ByteRange range;                   // the heading span, markers included
    std::optional<ByteRange> contentRange; // first to last direct text span; absent without text

    friend bool operator==(const HeadingOutlineEntry&, const HeadingOutlineEntry&) = default;
};

// The headings of a document in document order.
struct HeadingOutline {
    std::vector<HeadingOutlineEntry> entries;
    bool truncated = false; // more headings existed than the scanner keeps

    friend bool operator==(const HeadingOutline&, const HeadingOutline&) = default;
};

} // namespace velto
