/*
 * Hooks indented code into block parsing: indentedStart opens the leaf, then indentedContinuation
 * decides for a later line whether it stays, both using matches() for the test and
 * contentFragments() for the text. Nothing is carried between lines, since the state word is a
 * constant that indentedContinuation ignores.
 */
#include "markdown/features/IndentedCodeBlockFeature.hpp"

#include "markdown/features/IndentedCodeBlockSyntax.hpp"

namespace velto::IndentedCodeBlockFeature {

namespace {

FragmentList contentFragments(const LineFacts& facts, const ByteWindow& window) {
    const ByteRange content = IndentedCodeBlockSyntax::contentRange(facts, window);
    if (content.isEmpty()) {
        return {};
    }
    return {SpanFragment::text(content)};
}

std::optional<BlockStart> indentedStart(const LineFacts& facts, const ByteWindow& window) {
    if (!IndentedCodeBlockSyntax::matches(facts)) {
        return std::nullopt;
    }
    return BlockStart{MarkdownKind::indentedCodeBlock, contentFragments(facts, window),
                      IndentedCodeBlockSyntax::leafStateWord, std::nullopt, false};
}

LeafLineResult indentedContinuation(const LineFacts& facts, const ByteWindow& window, uint64_t) {
    // Blank lines are tested first because matches() rejects them; in the other order the block
    // would end at its first blank line.
    if (facts.isBlank()) {
        return LeafLineResult::consumeBlank();
    }
    if (IndentedCodeBlockSyntax::matches(facts)) {
        return LeafLineResult::consume(contentFragments(facts, window));
    }
    return LeafLineResult::end();
}

} // namespace

const MarkdownFeature& feature() {
    static const MarkdownFeature record = [] {
        BlockHooks hooks;
        // An indented line right after paragraph text must not open a code block, as it continues
        // that paragraph.
        hooks.interruptsParagraph = false;
        hooks.leafPolicy = LeafPolicy::greedy;
        hooks.start = indentedStart;
        hooks.continueLeaf = indentedContinuation;
        return MarkdownFeature{"IndentedCodeBlock",
                               {MarkdownKindCategory::indentedCodeBlock},
                               std::move(hooks),
                               InlineHooks{},
                               {},
                               {},
                               {}};
    }();
    return record;
}

} // namespace velto::IndentedCodeBlockFeature
