/*
 * Turns display formula lines into math blocks. The start hook takes either a whole formula on one
 * line or an opening delimiter line, and the continuation hook then consumes lines until the
 * matching closer. Between them they share one state word, the raw DisplayForm of the opener,
 * which decides what counts as that closer.
 */
#include "markdown/features/MathFeature.hpp"

#include "markdown/features/MathSyntax.hpp"

namespace velto::MathFeature {

namespace {

std::optional<BlockStart> start(const LineFacts& facts, const ByteWindow& window) {
    if (const auto single = MathSyntax::singleLineDisplay(facts, window)) {
        const uint64_t open = facts.indentEnd;
        // For "$$x$$" at offset 0 the interior is 2..3, so the markers cover 0..2 and 3..5.
        const uint64_t close = single->interior.upperBound;
        return BlockStart{MarkdownKind::mathBlock,
                          {SpanFragment::marker(ByteRange{open, open + 2}, MarkdownTokenRole::mathDelimiter),
                           SpanFragment::text(single->interior),
                           SpanFragment::marker(ByteRange{close, close + 2}, MarkdownTokenRole::mathDelimiter)},
                          std::nullopt, std::nullopt, true};
    }
    const auto line = MathSyntax::displayDelimiterLine(facts, window);
    // A "\]" line with no block open starts nothing.
    if (!line || !line->isOpen) {
        return std::nullopt;
    }
    const uint64_t open = facts.indentEnd;
    return BlockStart{MarkdownKind::mathBlock,
                      {SpanFragment::marker(ByteRange{open, open + 2}, MarkdownTokenRole::mathDelimiter)},
                      MathSyntax::rawValue(line->form), std::nullopt, true};
}

LeafLineResult continueLeaf(const LineFacts& facts, const ByteWindow& window, uint64_t stateWord) {
    // A state word that is no known form is read as dollars.
    const auto form = fromRaw<MathSyntax::DisplayForm>(stateWord).value_or(MathSyntax::DisplayForm::dollars);
    if (const auto line = MathSyntax::displayDelimiterLine(facts, window)) {
        // Opening and closing "$$" lines look alike and both report isOpen, so the form alone
        // decides there. A bracket block needs "\]"; a "\[" or "$$" line inside it stays formula
        // text.
        const bool closes = line->form == form && (form == MathSyntax::DisplayForm::dollars || !line->isOpen);
        if (closes) {
            const uint64_t at = facts.indentEnd;
            return LeafLineResult::close(
                {SpanFragment::marker(ByteRange{at, at + 2}, MarkdownTokenRole::mathDelimiter)});
        }
    }
    // An empty line belongs to the formula but yields no fragment.
    if (facts.lineRange.isEmpty()) {
        return LeafLineResult::consume({});
    }
    return LeafLineResult::consume({SpanFragment::text(facts.lineRange)});
}

} // namespace

const MarkdownFeature& feature() {
    static const MarkdownFeature record = [] {
        BlockHooks hooks;
        hooks.interruptsParagraph = true;
        hooks.startBytes = ByteSet::of({'$', '\\'});
        hooks.leafPolicy = LeafPolicy::greedy;
        hooks.start = start;
        hooks.continueLeaf = continueLeaf;
        return MarkdownFeature{"Math",
                               {MarkdownKindCategory::mathInline, MarkdownKindCategory::mathBlock},
                               std::move(hooks),
                               InlineHooks{{MathSyntax::dollar, MathSyntax::backslash}, false, false, false},
                               {},
                               {},
                               {}};
    }();
    return record;
}

} // namespace velto::MathFeature
