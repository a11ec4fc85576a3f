/*
 * Finds the marker token directly beneath a heading span that the range being typed overlaps, by
 * scanning forward until the heading's end.
 */
#include "editor/commands/features/HeadingPresentation.hpp"

namespace velto {

std::optional<ByteRange> HeadingPresentation::inputtingSetextMarker(const SyntaxSpan& heading,
                                                                     std::span<const SyntaxSpan> spans,
                                                                     std::size_t index,
                                                                     std::optional<ByteRange> inputting) {
    if (heading.role || heading.kind.category() != MarkdownKindCategory::heading) return std::nullopt;
    if (!inputting || inputting->isEmpty()) return std::nullopt;
    for (std::size_t next = index + 1; next < spans.size(); ++next) {
        const SyntaxSpan& span = spans[next];
        // Spans come in order of their start, so the first one at or past the heading's end closes
        // the search.
        if (span.range.lowerBound >= heading.range.upperBound) return std::nullopt;
        // A marker at the heading's own first byte, as in "# Title", is passed over; ranges that
        // merely touch do not overlap.
        if (span.depth == heading.depth + 1 && span.role == MarkdownTokenRole::headingMarker &&
            span.range.lowerBound > heading.range.lowerBound && span.range.lowerBound < inputting->upperBound &&
            span.range.upperBound > inputting->lowerBound) {
            return span.range;
        }
    }
    return std::nullopt;
}

} // namespace velto
