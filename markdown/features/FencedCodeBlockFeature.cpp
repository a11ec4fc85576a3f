/*
 * Opens a code block at a fence line and takes each later line either as its closing fence or as
 * code. The hooks keep no state themselves: the opening's state word comes back with each
 * continuation line and tells closeMatch which fence to look for.
 */
#include "markdown/features/FencedCodeBlockFeature.hpp"

#include "markdown/features/FencedCodeBlockSyntax.hpp"

namespace velto::FencedCodeBlockFeature {

namespace {

std::optional<BlockStart> fenceStart(const LineFacts& facts, const ByteWindow& window) {
    const auto match = FencedCodeBlockSyntax::openMatch(facts, window);
    if (!match) {
        return std::nullopt;
    }
    FragmentList fragments{SpanFragment::marker(match->marker, MarkdownTokenRole::codeFenceMarker)};
    if (match->infoString) {
        fragments.push_back(SpanFragment::marker(*match->infoString, MarkdownTokenRole::codeInfoString));
    }
    return BlockStart{MarkdownKind::fencedCodeBlock, std::move(fragments), match->stateWord, std::nullopt, true};
}

LeafLineResult fenceContinuation(const LineFacts& facts, const ByteWindow& window, uint64_t stateWord) {
    // The closing test comes first, because any line that fails it is taken as code.
    if (const auto closing = FencedCodeBlockSyntax::closeMatch(facts, window, stateWord)) {
        return LeafLineResult::close({SpanFragment::marker(*closing, MarkdownTokenRole::codeFenceMarker)});
    }
    // An empty line is consumed without a fragment, so it does not end the block.
    if (facts.lineRange.isEmpty()) {
        return LeafLineResult::consume({});
    }
    // The whole line is kept, indent and trailing spaces included, since they are part of the
    // code.
    return LeafLineResult::consume({SpanFragment::text(facts.lineRange)});
}

} // namespace

const MarkdownFeature& feature() {
    static const MarkdownFeature record = [] {
        BlockHooks hooks;
        hooks.interruptsParagraph = true;
        hooks.startBytes = ByteSet::of({'`', '~'});
        hooks.leafPolicy = LeafPolicy::greedy;
        hooks.start = fenceStart;
        hooks.continueLeaf = fenceContinuation;
        return MarkdownFeature{
            "FencedCodeBlock", {MarkdownKindCategory::fencedCodeBlock}, std::move(hooks), InlineHooks{}, {}, {}, {}};
    }();
    return record;
}

} // namespace velto::FencedCodeBlockFeature
