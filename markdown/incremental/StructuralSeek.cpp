/*
 * Turns the index's structural state at a far offset into a parse entry. With nothing open, it
 * searches backward for a line to start fresh on; inside a construct, it resumes at the target's
 * line start. An undecided state yields no entry.
 */
#include "markdown/incremental/StructuralSeek.hpp"

#include <algorithm>

#include "markdown/incremental/StructuralIndex.hpp"
#include "markdown/incremental/StructuralScanner.hpp"

namespace velto::StructuralSeek {

std::optional<ParseContext> restart(uint64_t target, const MarkdownSource& source, StructuralIndex& index,
                                    CheckpointStore* planting, std::optional<double> deadline) {
    const uint64_t clamped = std::min(target, source.byteCount());
    if (clamped == 0) {
        return ParseContext::documentStart();
    }
    const StructuralState state = index.state(clamped, source, planting, deadline);
    if (state.undecided || !index.lastScanReachedTarget()) {
        return std::nullopt;
    }
    if (state.opening.isNothing()) {
        const uint64_t windowStart = clamped > backwardWindowBytes ? clamped - backwardWindowBytes : 0;
        // For a target of 5000000 the window starts at 805696, unless the open run starts later.
        const uint64_t lower = std::max(windowStart, state.openRunStart);
        if (const auto boundary = index.restartBoundary(source, clamped, lower)) {
            return ParseContext{*boundary, ParserState::documentStart()};
        }
        return std::nullopt;
    }
    const std::optional<uint64_t> lineStart = StructuralScanner::lineStart(clamped, source);
    // At or before the run's start, the construct is not yet open, so its state cannot be resumed
    // there.
    if (!lineStart || *lineStart <= state.openRunStart) {
        return std::nullopt;
    }
    // Parsing resumes at the line start, so the state must hold there, not just at the target.
    const StructuralState atLine = index.state(*lineStart, source, nullptr, std::nullopt);
    if (atLine.undecided || atLine.opening != state.opening) {
        return std::nullopt;
    }
    if (auto parserState = atLine.parserState()) {
        return ParseContext{*lineStart, std::move(*parserState)};
    }
    return std::nullopt;
}

} // namespace velto::StructuralSeek
