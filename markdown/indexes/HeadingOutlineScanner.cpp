/*
 * Builds the outline from the span stream in a single pass. A heading span opens an entry, and the
 * text spans that follow widen that entry's content range until a span starts at or past the
 * heading's end. The open heading is kept outside the callback, so it carries over from one window
 * to the next.
 */
#include "markdown/indexes/HeadingOutlineScanner.hpp"

namespace velto {

HeadingOutline HeadingOutlineScanner::scan(const MarkdownSource& source, const ContainerEngine& engine,
                                           CheckpointStore& checkpoints) const {
    HeadingOutline outline;
    // The open heading: its depth and end; entries.back() is its entry.
    bool open = false;
    uint16_t headingDepth = 0;
    uint64_t headingEnd = 0;

    engine.stream(source, 0, ParserState::documentStart(), &checkpoints, [&](const ParsedWindow& window) {
        for (const SyntaxSpan& span : window.spans) {
            if (span.role) {
                continue;
            }
            if (const auto level = span.kind.headingLevel()) {
                if (static_cast<int64_t>(outline.entries.size()) >= maximumEntries) {
                    outline.truncated = true;
                    // Answering false ends the stream; the heading that found the list full is not
                    // stored.
                    return false;
                }
                outline.entries.push_back(HeadingOutlineEntry{*level, span.range, std::nullopt});
                open = true;
                headingDepth = span.depth;
                headingEnd = span.range.upperBound;
                continue;
            }
            if (!open) {
                continue;
            }
            if (span.range.lowerBound >= headingEnd) {
                open = false;
                continue;
            }
            // Only direct children count, but the range covers what lies between them: texts at 2
            // to 5 and 9 to 12 give 2 to 12, whatever nested span sits in the gap.
            if (span.kind.category() == MarkdownKindCategory::text && span.depth == headingDepth + 1 &&
                span.range.upperBound <= headingEnd) {
                std::optional<ByteRange>& content = outline.entries.back().contentRange;
                const uint64_t lower = content ? content->lowerBound : span.range.lowerBound;
                content = ByteRange{lower, span.range.upperBound};
            }
        }
        return true;
    });
    return outline;
}

} // namespace velto
