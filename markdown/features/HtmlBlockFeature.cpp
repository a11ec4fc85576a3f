/*
 * Turns raw HTML lines into a leaf block through two hooks: one decides whether a line opens a
 * block, the other takes the lines that follow. The opening condition travels between them as the
 * leaf state word. HtmlBlockSyntax does the recognition, and the hooks translate its answers into
 * block results.
 */
#include "markdown/features/HtmlBlockFeature.hpp"

#include "markdown/features/HtmlBlockSyntax.hpp"

namespace velto::HtmlBlockFeature {

namespace {

using HtmlBlockSyntax::Condition;

FragmentList lineFragments(const LineFacts& facts) {
    if (facts.lineRange.isEmpty()) {
        return {};
    }
    return {SpanFragment::inlineText(facts.lineRange)};
}

std::optional<BlockStart> start(const LineFacts& facts, const ByteWindow& window) {
    const auto opening = HtmlBlockSyntax::opens(facts, window);
    if (!opening) {
        return std::nullopt;
    }
    std::optional<uint64_t> leafStateWord = HtmlBlockSyntax::rawValue(opening->condition);
    const bool endsAtBlank = opening->condition == Condition::blockTag || opening->condition == Condition::completeTag;
    // The end marker may sit on the opening line: "<?x ?>" leaves no state word, while "<pre>"
    // alone keeps word 1.
    if (!endsAtBlank && HtmlBlockSyntax::closes(opening->condition, facts, window)) {
        leafStateWord.reset(); // a block of this one line
    }
    return BlockStart{MarkdownKind::htmlBlock, lineFragments(facts), leafStateWord, std::nullopt,
                      opening->mayInterruptParagraph};
}

LeafLineResult continueLeaf(const LineFacts& facts, const ByteWindow& window, uint64_t stateWord) {
    // A word outside the known conditions is handled as blockTag, so such a block ends at the next
    // blank line.
    const Condition condition = fromRaw<Condition>(stateWord).value_or(Condition::blockTag);
    if (!HtmlBlockSyntax::closes(condition, facts, window)) {
        return LeafLineResult::consume(lineFragments(facts));
    }
    // Only blockTag and completeTag close on a blank line, which adds no fragments; a line with an
    // end marker still belongs to the block.
    if (facts.isBlank()) {
        return LeafLineResult::end();
    }
    return LeafLineResult::close(lineFragments(facts));
}

} // namespace

const MarkdownFeature& feature() {
    static const MarkdownFeature record = [] {
        BlockHooks hooks;
        hooks.interruptsParagraph = true;
        hooks.startBytes = ByteSet::of({'<'});
        hooks.leafPolicy = LeafPolicy::greedy;
        hooks.start = start;
        hooks.continueLeaf = continueLeaf;
        return MarkdownFeature{"HtmlBlock", {MarkdownKindCategory::htmlBlock}, std::move(hooks), InlineHooks{}, {},
                               {}, {}};
    }();
    return record;
}

} // namespace velto::HtmlBlockFeature
