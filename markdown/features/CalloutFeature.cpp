/*
 * Opens a callout from a quote line with a kind marker and continues it with plain quote lines.
 * CalloutSyntax::match judges the first line only; after that BlockQuoteSyntax::markerMatch is
 * enough, so the kind is settled once at the start.
 */
#include "markdown/features/CalloutFeature.hpp"

#include "markdown/features/BlockQuoteSyntax.hpp"
#include "markdown/features/CalloutSyntax.hpp"

namespace velto::CalloutFeature {

namespace {

std::optional<BlockStart> calloutStart(const LineFacts& facts, const ByteWindow& window) {
    const auto match = CalloutSyntax::match(facts, window);
    if (!match) {
        return std::nullopt;
    }
    FragmentList fragments{SpanFragment::marker(match->quoteMarker, MarkdownTokenRole::blockQuoteMarker),
                           SpanFragment::marker(match->calloutMarker, MarkdownTokenRole::calloutMarker)};
    if (match->title) {
        fragments.push_back(SpanFragment::inlineText(*match->title));
    }
    // consumedTo is the line end, so nothing of the first line is left as content, and no column
    // after the marker is needed. The title travels as an inline text fragment instead.
    return BlockStart{MarkdownKind::callout(match->kind), std::move(fragments), std::nullopt,
                      ContainerOpen{0, match->consumedTo, std::nullopt}, true};
}

ContainerLineResult calloutContinuation(const LineFacts& facts, const ByteWindow& window, uint64_t) {
    const auto match = BlockQuoteSyntax::markerMatch(facts, window);
    if (!match) {
        return ContainerLineResult::notMatched();
    }
    // The fragment covers the '>' alone, even when the space after it is consumed too.
    return ContainerLineResult::matched(match->consumedTo, match->columnAfter,
                                        {SpanFragment::marker(match->marker, MarkdownTokenRole::blockQuoteMarker)});
}

} // namespace

const MarkdownFeature& feature() {
    static const MarkdownFeature record = [] {
        BlockHooks hooks;
        hooks.interruptsParagraph = true;
        // Block quotes start on the same byte, and every line calloutStart accepts also passes
        // markerMatch; calloutStart is the stricter of the two start hooks.
        hooks.startBytes = ByteSet::of({'>'});
        hooks.leafPolicy = LeafPolicy::none;
        hooks.start = calloutStart;
        hooks.continueContainer = calloutContinuation;
        hooks.continuationReadsPrefixOnly = true;
        return MarkdownFeature{"Callout", {MarkdownKindCategory::callout}, std::move(hooks), InlineHooks{}, {}, {}, {}};
    }();
    return record;
}

} // namespace velto::CalloutFeature
