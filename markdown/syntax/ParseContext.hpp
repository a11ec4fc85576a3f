#pragma once

#include <cstdint>

#include "markdown/syntax/ParserState.hpp"

namespace velto {

// Where a window parse begins: a line start (or a point where the container
// engine cut a long paragraph line) and the parser state open there.
struct ParseContext {
    uint64_t entryOffset = 0;
    ParserState entryState;

    // Offset 0 with `ParserState::documentStart()`; built once.
    static const ParseContext& documentStart();

    friend bool operator==(const ParseContext&, const ParseContext&) = default;
};

} // namespace velto
