#pragma once

#include <cstdint>
#include <vector>

#include "markdown/base/ByteRange.hpp"
#include "markdown/syntax/MarkdownKind.hpp"
#include "markdown/syntax/ParserState.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"
#include "markdown/syntax/VeltoLimitNotice.hpp"

namespace velto {

// The result of parsing one window. `endingState` is the state at
// `scannedRange.upperBound`, from which the next window continues.
// Built memberwise in field order.
struct ParsedWindow {
    uint64_t generation = 0;                  // generation of the source that was read
    ByteRange scannedRange;                   // from the entry offset to where the parse stopped
    std::vector<MarkdownKind> entryContainers; // kinds of the entry state's open containers
    std::vector<SyntaxSpan> spans;
    std::vector<VeltoLimitNotice> limitNotices;
    ParserState endingState;

    friend bool operator==(const ParsedWindow&, const ParsedWindow&) = default;
};

} // namespace velto
