/*
 * Turns a line that opens a footnote definition into a leaf block and decides, line by line, how
 * long that leaf lasts. The start hook lays out the ranges found by
 * FootnoteSyntax::parseDefinition as fragments in source order, continueLeaf judges the lines that
 * follow, and feature packs both into one shared record with empty inline hooks. Nothing is
 * remembered between lines: the state word is 0 and continueLeaf ignores it.
 */
#include "markdown/features/FootnoteFeature.hpp"

#include "markdown/features/FootnoteSyntax.hpp"

namespace velto::FootnoteFeature {

namespace {

std::optional<BlockStart> start(const LineFacts& facts, const ByteWindow& window) {
    const auto match = FootnoteSyntax::parseDefinition(facts, window);
    if (!match) {
        return std::nullopt;
    }
    FragmentList fragments{
        SpanFragment::marker(match->marker, MarkdownTokenRole::footnoteMarker),
        SpanFragment{match->label, std::nullopt, MarkdownTokenRole::footnoteLabel, 0, false},
        SpanFragment::marker(match->closeMarker, MarkdownTokenRole::footnoteMarker),
    };
    // When only spaces or tabs follow ']:', contentStart equals the line end, and this test keeps
    // an empty inline fragment out of the list.
    if (match->contentStart < facts.lineRange.upperBound) {
        fragments.push_back(SpanFragment::inlineText(ByteRange{match->contentStart, facts.lineRange.upperBound}));
    }
    return BlockStart{MarkdownKind::footnoteDefinition, std::move(fragments), uint64_t{0}, std::nullopt, false};
}

LeafLineResult continueLeaf(const LineFacts& facts, const ByteWindow&, uint64_t) {
    // Tested before the indentation, so that a blank line with fewer than four columns keeps the
    // definition open instead of ending it.
    if (facts.isBlank()) {
        return LeafLineResult::consumeBlank();
    }
    if (facts.indentColumns >= FootnoteSyntax::continuationIndentColumns) {
        return LeafLineResult::consume({SpanFragment::inlineText(ByteRange{facts.indentEnd, facts.lineRange.upperBound})});
    }
    return LeafLineResult::end();
}

} // namespace

const MarkdownFeature& feature() {
    static const MarkdownFeature record = [] {
        BlockHooks hooks;
        hooks.interruptsParagraph = false;
        // parseDefinition accepts no other byte after the indentation, so the two must change
        // together.
        hooks.startBytes = ByteSet::of({'['});
        hooks.leafPolicy = LeafPolicy::greedy;
        hooks.start = start;
        hooks.continueLeaf = continueLeaf;
        return MarkdownFeature{"Footnote",
                               {MarkdownKindCategory::footnoteReference, MarkdownKindCategory::footnoteDefinition},
                               std::move(hooks),
                               InlineHooks{},
                               {},
                               {},
                               {}};
    }();
    return record;
}

} // namespace velto::FootnoteFeature
