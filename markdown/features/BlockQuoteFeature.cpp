/*
 * Turns a line that begins with '>' into an open block quote and keeps that quote open on later
 * lines. Both hooks leave the recognition to BlockQuoteSyntax::markerMatch and report the same
 * kind of marker fragment, '>' plus any consumed space, so first and later lines are cut alike.
 * The record from feature() ties the two hooks together.
 */
#include "markdown/features/BlockQuoteFeature.hpp"

#include "markdown/features/BlockQuoteSyntax.hpp"

namespace velto::BlockQuoteFeature {

namespace {

std::optional<BlockStart> quoteStart(const LineFacts& facts, const ByteWindow& window) {
    const auto match = BlockQuoteSyntax::markerMatch(facts, window);
    if (!match) {
        return std::nullopt;
    }
    ContainerOpen container{0, match->consumedTo, std::nullopt};
    // No byte beyond '>' was consumed, so either no space follows or a tab wider than one column
    // does. Only the tab moves columnAfter past markerEnd. For ">\tx" at column 0, markerEnd is 1
    // and columnAfter 2, so the column is passed on.
    if (match->consumedTo == match->marker.upperBound) {
        // A tab after '>': one of its columns is the marker's space.
        const int64_t markerEnd = facts.startColumn + facts.indentColumns + 1;
        if (match->columnAfter != markerEnd) {
            container.columnAfter = match->columnAfter;
        }
    }
    return BlockStart{MarkdownKind::blockQuote,
                      {SpanFragment::marker(ByteRange{match->marker.lowerBound, match->consumedTo},
                                            MarkdownTokenRole::blockQuoteMarker)},
                      std::nullopt, container, true};
}

// Keeps no state between lines: the state word is ignored and each line must carry its own '>'.
ContainerLineResult quoteContinuation(const LineFacts& facts, const ByteWindow& window, uint64_t) {
    const auto match = BlockQuoteSyntax::markerMatch(facts, window);
    if (!match) {
        return ContainerLineResult::notMatched();
    }
    return ContainerLineResult::matched(
        match->consumedTo, match->columnAfter,
        {SpanFragment::marker(ByteRange{match->marker.lowerBound, match->consumedTo},
                              MarkdownTokenRole::blockQuoteMarker)});
}

} // namespace

const MarkdownFeature& feature() {
    static const MarkdownFeature record = [] {
        BlockHooks hooks;
        hooks.interruptsParagraph = true;
        hooks.startBytes = ByteSet::of({BlockQuoteSyntax::marker});
        hooks.leafPolicy = LeafPolicy::none;
        hooks.start = quoteStart;
        hooks.continueContainer = quoteContinuation;
        // Holds because markerMatch reads at most the '>' and the byte after it.
        hooks.continuationReadsPrefixOnly = true;
        return MarkdownFeature{"BlockQuote", {MarkdownKindCategory::blockQuote}, std::move(hooks), InlineHooks{},
                               {}, {}, {}};
    }();
    return record;
}

} // namespace velto::BlockQuoteFeature
