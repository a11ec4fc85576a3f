#pragma once

#include <cstdint>

#include "markdown/base/ByteRange.hpp"
#include "markdown/syntax/ParsedWindow.hpp"
#include "markdown/syntax/ParserState.hpp"

namespace velto {

// The parse a canvas's spans came from: table work is refused when the
// source's generation has moved on, and completes tables cut at its end.
struct TableParseBoundary {
    uint64_t generation = 0;
    ByteRange scannedRange;
    ParserState endingState;

    TableParseBoundary() = default;
    TableParseBoundary(uint64_t generation, ByteRange scannedRange, ParserState endingState)
        : generation(generation), scannedRange(scannedRange), endingState(std::move(endingState)) {}
    explicit TableParseBoundary(const ParsedWindow& window)
        : generation(window.generation), scannedRange(window.scannedRange), endingState(window.endingState) {}

    friend bool operator==(const TableParseBoundary&, const TableParseBoundary&) = default;
};

} // namespace velto
