/*
 * Opens a metadata leaf at the very start of the document and marks its delimiters and keys. The
 * start hook commits to the block only after FrontMatterSyntax has found a closing line ahead;
 * continueLeaf then classifies each later line afresh, without using the state word, until it
 * meets that closing line. The record built by feature ties both hooks to the '-' start byte and
 * the lookahead size.
 */
#include "markdown/features/FrontMatterFeature.hpp"

#include "markdown/features/FrontMatterSyntax.hpp"
#include "markdown/source/ByteScanner.hpp"

namespace velto::FrontMatterFeature {

namespace {

std::optional<BlockStart> start(const LineFacts& facts, const ByteWindow& window) {
    if (facts.lineRange.lowerBound != 0 || !FrontMatterSyntax::isDelimiterLine(facts, window)) {
        return std::nullopt;
    }
    // Feeds closesWithinBound one line at a time from the window. Facts are computed from column
    // 0, which isDelimiterLine requires, and running out of window yields nothing, which ends the
    // search.
    const auto nextLine = [&window](uint64_t offset) -> std::optional<LineFacts> {
        if (offset >= window.range.upperBound) {
            return std::nullopt;
        }
        const std::optional<PhysicalLine> line = ByteScanner::physicalLine(window, offset, window.range.upperBound);
        if (!line) {
            return std::nullopt;
        }
        return ByteScanner::segmentFacts(window, *line, offset, 0);
    };
    // continueLeaf has no result that ends the leaf without a delimiter, so an unclosed '---'
    // accepted here would take in the lines after it as metadata.
    if (!FrontMatterSyntax::closesWithinBound(facts, window, nextLine)) {
        return std::nullopt;
    }
    return BlockStart{MarkdownKind::frontMatter,
                      {SpanFragment::marker(FrontMatterSyntax::delimiterMarker(facts),
                                            MarkdownTokenRole::frontMatterDelimiter)},
                      uint64_t{0}, std::nullopt, true};
}

LeafLineResult continueLeaf(const LineFacts& facts, const ByteWindow& window, uint64_t) {
    // Must come before the field test: '---' has no ':' and would otherwise fall through to plain
    // text, leaving the block open.
    if (FrontMatterSyntax::isDelimiterLine(facts, window)) {
        return LeafLineResult::close({SpanFragment::marker(FrontMatterSyntax::delimiterMarker(facts),
                                                           MarkdownTokenRole::frontMatterDelimiter)});
    }
    if (facts.isBlank()) {
        return LeafLineResult::consume({});
    }
    if (const auto field = FrontMatterSyntax::fieldLine(facts, window)) {
        FragmentList fragments{SpanFragment::marker(field->key, MarkdownTokenRole::frontMatterKey)};
        if (!field->value.isEmpty()) {
            fragments.push_back(SpanFragment::text(field->value));
        }
        return LeafLineResult::consume(std::move(fragments));
    }
    // List items and unrecognized lines stay in the block as text, the whole line included: '-
    // item' fails as a field because a space, not ':', follows its '-'.
    return LeafLineResult::consume({SpanFragment::text(facts.lineRange)});
}

} // namespace

const MarkdownFeature& feature() {
    static const MarkdownFeature record = [] {
        BlockHooks hooks;
        hooks.interruptsParagraph = false;
        hooks.startBytes = ByteSet::of({'-'});
        hooks.leafPolicy = LeafPolicy::greedy;
        // The same limit that closesWithinBound applies, since the start hook looks that far
        // beyond its own line.
        hooks.lookaheadBytes = FrontMatterSyntax::maximumInspectedBytes;
        hooks.start = start;
        hooks.continueLeaf = continueLeaf;
        return MarkdownFeature{"FrontMatter", {MarkdownKindCategory::frontMatter}, std::move(hooks), InlineHooks{},
                               {}, {}, {}};
    }();
    return record;
}

} // namespace velto::FrontMatterFeature
