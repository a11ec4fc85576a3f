#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "markdown/base/Clock.hpp"
#include "markdown/mermaid/MermaidParseResult.hpp"
#include "markdown/syntax/MarkdownLimits.hpp"

// Parses the text of one Mermaid block (a flowchart or a sequence diagram)
// into a `MermaidDiagram`. Never fails otherwise: the first problem stops the
// parse and becomes the one diagnostic of a result without diagram
// ("KX-LIM-010", "KX-LIM-011", "KX-SYN-101" or "KX-SYN-102"). Pure: no shared
// state, no threads, no locks.
namespace velto::MermaidParser {

// `source` is UTF-8 (each ill-formed sequence reads as U+FFFD while ranges
// keep counting the source's bytes). `scratchByteLimit` bounds the modelled
// working memory, `timeLimit` runs from the start of the call on `clock` (the
// real boot-time clock when empty), and `isCancelled` (may be empty) is asked
// on the calling thread before the work and before every line and statement.
MermaidParseResult parse(std::string_view source, const MarkdownLimits& limits, int64_t scratchByteLimit,
                         std::chrono::duration<double> timeLimit, std::function<bool()> isCancelled,
                         MonotonicClock clock = {});

// Drawing primitives a diagram needs; sums saturate at the largest value.
// The renderer refuses a diagram whose estimate exceeds
// `maximumMermaidPrimitives`, as the parser's final check does.
int64_t estimatedPrimitiveCount(const MermaidDiagram& diagram);

} // namespace velto::MermaidParser
