#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "markdown/source/ByteScanner.hpp"

namespace velto::testing {

// One line as a block hook sees it: its facts (from `startColumn`) and the
// window holding it.
struct HookLine {
    explicit HookLine(std::string_view text, int64_t startColumn = 0) : bytes(text.begin(), text.end()) {
        window = ByteWindow{ByteRange{0, bytes.size()}, std::span<const uint8_t>(bytes), 0};
        const PhysicalLine line = *ByteScanner::physicalLine(window, 0, bytes.size());
        facts = ByteScanner::segmentFacts(window, line, 0, startColumn);
    }
    std::vector<uint8_t> bytes;
    ByteWindow window;
    LineFacts facts;
};

} // namespace velto::testing
