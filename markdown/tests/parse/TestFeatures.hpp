/*
 * Builds MarkdownFeature values whose behaviour sits in the lambdas of a BlockHooks. A start hook
 * looks at one line and either declines with nullopt or returns a BlockStart. Once the block is
 * open, its continueContainer or continueLeaf hook decides for a later line whether the block goes
 * on. The header row feature works differently: it opens nothing itself and replaces a paragraph
 * through rewriteParagraph. The lambdas keep no state between lines, so what a decision needs
 * comes in through the line facts, the window and the hook's last parameter. testFeatures puts
 * these features in one list with real ones.
 */
#pragma once

// Small block features that exercise the container engine's machinery
// (containers, list parents, greedy leaves, rewrites reading the previous
// line) independently of the real constructs' syntax.

#include <vector>

#include "markdown/features/EmphasisFeature.hpp"
#include "markdown/features/HeadingFeature.hpp"
#include "markdown/features/HighlightFeature.hpp"
#include "markdown/features/InlineCodeFeature.hpp"
#include "markdown/features/LineBreakFeature.hpp"
#include "markdown/features/ParagraphFeature.hpp"
#include "markdown/features/ThematicBreakFeature.hpp"
#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/source/ByteScanner.hpp"

namespace velto::testing {

// '>' quotes: the marker and one optional space; blank lines continue the
// quote without content.
inline MarkdownFeature quoteFeature() {
    // Shared by start and continueContainer so that both accept the same marker. Returns the
    // offset where the quote's content begins: "  > a" at offset 0 has its '>' at 2 and gives 4,
    // while ">a" gives 1. Four columns of indent or more are no quote. The blank test comes first
    // because a blank line has no marker byte to read.
    auto prefix = [](const LineFacts& facts, const ByteWindow& window) -> std::optional<uint64_t> {
        if (facts.isBlank() || facts.indentColumns > 3 || window.byte(facts.indentEnd) != '>') {
            return std::nullopt;
        }
        uint64_t end = facts.indentEnd + 1;
        // The bound is tested before the read, so a '>' that ends its line does not look into the
        // next one.
        if (end < facts.lineRange.upperBound && window.byte(end) == ' ') {
            ++end;
        }
        return end;
    };
    BlockHooks hooks;
    hooks.interruptsParagraph = true;
    hooks.start = [prefix](const LineFacts& facts, const ByteWindow& window) -> std::optional<BlockStart> {
        const auto end = prefix(facts, window);
        if (!end) {
            return std::nullopt;
        }
        // The marker fragment covers the '>' alone, while the container's content begins at *end;
        // an optional space therefore belongs to neither.
        return BlockStart{MarkdownKind::blockQuote,
                          {SpanFragment::marker({facts.indentEnd, facts.indentEnd + 1}, MarkdownTokenRole::blockQuoteMarker)},
                          std::nullopt, ContainerOpen{0, *end, std::nullopt}, true};
    };
    hooks.continueContainer = [prefix](const LineFacts& facts, const ByteWindow& window, uint64_t) {
        // Must come before the prefix call: prefix returns nullopt for a blank line too, and the
        // quote would then end there.
        if (facts.isBlank()) {
            return ContainerLineResult::matchedBlank();
        }
        const auto end = prefix(facts, window);
        if (!end) {
            return ContainerLineResult::notMatched();
        }
        // Byte offset and column are passed separately because a tab makes them differ. The count
        // starts from startColumn, not zero, since the line's range need not begin at the left
        // edge.
        return ContainerLineResult::matched(
            *end, ByteScanner::column(window, facts.lineRange.lowerBound, *end, facts.startColumn),
            {SpanFragment::marker({facts.indentEnd, facts.indentEnd + 1}, MarkdownTokenRole::blockQuoteMarker)});
    };
    return MarkdownFeature{"TestQuote", {MarkdownKindCategory::blockQuote}, hooks, InlineHooks{}, {}, {}, {}};
}

// "- " items inside one unordered list (identity 1); an item continues on
// lines indented by two columns or more.
inline MarkdownFeature listFeature() {
    BlockHooks hooks;
    hooks.interruptsParagraph = true;
    hooks.start = [](const LineFacts& facts, const ByteWindow& window) -> std::optional<BlockStart> {
        const uint64_t at = facts.indentEnd;
        // The length test stands before the second read, so a lone '-' at the end of a line is
        // declined without reading past it. Unlike the quote, an item has no upper limit on its
        // indent.
        if (facts.isBlank() || window.byte(at) != '-' || at + 1 >= facts.lineRange.upperBound ||
            window.byte(at + 1) != ' ') {
            return std::nullopt;
        }
        // The required indent is a column count and the content start is a byte offset. For "  -
        // x" at offset 0 the marker is at 2, later lines need 4 columns, and content starts at
        // byte 4. Every item names the same parent kind and identity, which is what lets
        // neighbouring items share one list.
        return BlockStart{MarkdownKind::listItem,
                          {SpanFragment::marker({at, at + 1}, MarkdownTokenRole::listMarker)},
                          std::nullopt,
                          ContainerOpen{static_cast<uint64_t>(facts.indentColumns + 2), at + 2,
                                        ContainerParent{MarkdownKind::unorderedList, 1}},
                          true};
    };
    hooks.continueContainer = [](const LineFacts& facts, const ByteWindow& window, uint64_t contentIndent) {
        if (facts.isBlank()) {
            return ContainerLineResult::matchedBlank();
        }
        // The cast keeps the comparison signed. An item opened at indent 0 needs 2 columns: a line
        // with 1 is not matched, a line with 4 is.
        if (facts.indentColumns < static_cast<int64_t>(contentIndent)) {
            return ContainerLineResult::notMatched();
        }
        // Advances by the item's own indent and not to indentEnd, so deeper indentation is left
        // over for blocks nested in the item.
        const auto [offset, column] = ByteScanner::advance(static_cast<int64_t>(contentIndent), window, facts);
        return ContainerLineResult::matched(offset, column, {});
    };
    return MarkdownFeature{"TestList",
                           {MarkdownKindCategory::unorderedList, MarkdownKindCategory::listItem},
                           hooks, InlineHooks{}, {}, {}, {}};
}

// "```" fences: a greedy leaf of literal lines that keeps blank lines.
inline MarkdownFeature fenceFeature() {
    // Used for both opening and closing lines. Text after the backticks is not looked at, so
    // "```cpp" and "````" count as fences, also as the line that closes one.
    auto isFence = [](const LineFacts& facts, const ByteWindow& window) {
        return facts.lineRange.upperBound - facts.indentEnd >= 3 &&
               ByteScanner::runLength('`', window, facts.indentEnd, facts.lineRange.upperBound) >= 3;
    };
    BlockHooks hooks;
    hooks.interruptsParagraph = true;
    hooks.leafPolicy = LeafPolicy::greedy;
    hooks.start = [isFence](const LineFacts& facts, const ByteWindow& window) -> std::optional<BlockStart> {
        if (facts.isBlank() || !isFence(facts, window)) {
            return std::nullopt;
        }
        return BlockStart{MarkdownKind::fencedCodeBlock,
                          {SpanFragment::marker({facts.indentEnd, facts.lineRange.upperBound},
                                                MarkdownTokenRole::codeFenceMarker)},
                          uint64_t{1}, std::nullopt, true};
    };
    hooks.continueLeaf = [isFence](const LineFacts& facts, const ByteWindow& window, uint64_t) {
        // The order of the three answers matters: blank lines are kept, a fence line closes the
        // block, and whatever remains is literal text.
        if (facts.isBlank()) {
            return LeafLineResult::consumeBlank();
        }
        if (isFence(facts, window)) {
            return LeafLineResult::close(
                {SpanFragment::marker({facts.indentEnd, facts.lineRange.upperBound}, MarkdownTokenRole::codeFenceMarker)});
        }
        // The fragment spans the whole line range, not just the part from indentEnd, so the
        // indentation of the code is kept.
        return LeafLineResult::consume({SpanFragment::text(facts.lineRange)});
    };
    return MarkdownFeature{"TestFence", {MarkdownKindCategory::fencedCodeBlock}, hooks, InlineHooks{}, {}, {}, {}};
}

// A "|-" line under a paragraph line starting with '|' turns that line into a
// table. The rewrite reads the previous line from the window, as a table's
// header row is read; it declines when that line is not in the window.
inline MarkdownFeature headerRowFeature() {
    BlockHooks hooks;
    // Declines every line, because this table can only come from a paragraph that is already open.
    hooks.start = [](const LineFacts&, const ByteWindow&) -> std::optional<BlockStart> { return std::nullopt; };
    hooks.rewriteParagraph = [](const LineFacts& facts, const ByteWindow& window,
                                std::optional<ByteRange> lastLine) -> std::optional<BlockRewrite> {
        // Each test guards the one after it: two bytes must exist before the second is read,
        // lastLine must be set before it is dereferenced, and its start must lie in the window
        // before its byte is read. In "|a\n|-\n" the delimiter bytes are at 3 and 4 and the
        // previous line's '|' is at 0. The delimiter line may be indented, but the '|' above must
        // be the first byte of lastLine.
        if (facts.isBlank() || facts.lineRange.upperBound - facts.indentEnd < 2 || window.byte(facts.indentEnd) != '|' ||
            window.byte(facts.indentEnd + 1) != '-' || !lastLine || !window.range.contains(lastLine->lowerBound) ||
            window.byte(lastLine->lowerBound) != '|') {
            return std::nullopt;
        }
        return BlockRewrite{MarkdownKind::table,
                            {SpanFragment::marker(facts.lineRange, MarkdownTokenRole::tableDelimiter)}, true,
                            std::nullopt};
    };
    return MarkdownFeature{"TestHeaderRow", {MarkdownKindCategory::table}, hooks, InlineHooks{}, {}, {}, {}};
}

// The registered constructs with the test containers and leaves among them.
inline std::vector<MarkdownFeature> testFeatures() {
    // A line such as "- - -" fits a thematic break and also passes listFeature's start, so mind
    // their relative order here when adding or moving a feature.
    return {quoteFeature(),
            HeadingFeature::feature(),
            ThematicBreakFeature::feature(),
            listFeature(),
            fenceFeature(),
            headerRowFeature(),
            ParagraphFeature::feature(),
            LineBreakFeature::feature(),
            EmphasisFeature::feature(),
            HighlightFeature::feature(),
            InlineCodeFeature::feature()};
}

} // namespace velto::testing
