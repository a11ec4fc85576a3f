/*
 * Makes a block of a comment that starts a line, with whole lines as marker fragments. start()
 * checks the opening and looks for the end on the same line; if it is missing, continueLeaf()
 * takes the following lines until one contains it. Both leave the byte matching to
 * HtmlCommentSyntax.
 */
#include "markdown/features/HtmlCommentFeature.hpp"

#include "markdown/features/HtmlCommentSyntax.hpp"

namespace velto::HtmlCommentFeature {

namespace {

std::optional<BlockStart> start(const LineFacts& facts, const ByteWindow& window) {
    const auto byte = [&](uint64_t offset) { return window.byte(offset); };
    const uint64_t end = facts.lineRange.upperBound;
    if (facts.isBlank() || facts.indentColumns > HtmlCommentSyntax::maximumIndentColumns ||
        !HtmlCommentSyntax::opensComment(facts.indentEnd, end, byte)) {
        return std::nullopt;
    }
    // For "<!-->" at offset 0 the search starts at 2, finds "-->" there, and the block is
    // complete.
    const bool closed =
        HtmlCommentSyntax::closeEnd(facts.indentEnd + HtmlCommentSyntax::closeSearchOffset, end, byte).has_value();
    // The marker covers the whole line, including indentation and anything after "-->". State word
    // 0 only says that the block stays open; continueLeaf() ignores its value.
    return BlockStart{MarkdownKind::htmlComment,
                      {SpanFragment::marker(facts.lineRange, MarkdownTokenRole::htmlCommentMarker)},
                      closed ? std::nullopt : std::optional<uint64_t>(0), std::nullopt, true};
}

LeafLineResult continueLeaf(const LineFacts& facts, const ByteWindow& window, uint64_t) {
    const auto byte = [&](uint64_t offset) { return window.byte(offset); };
    FragmentList fragments;
    // An empty line adds no fragment but does not end the comment.
    if (!facts.lineRange.isEmpty()) {
        fragments.push_back(SpanFragment::marker(facts.lineRange, MarkdownTokenRole::htmlCommentMarker));
    }
    if (HtmlCommentSyntax::closeEnd(facts.lineRange.lowerBound, facts.lineRange.upperBound, byte)) {
        return LeafLineResult::close(std::move(fragments));
    }
    return LeafLineResult::consume(std::move(fragments));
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
        return MarkdownFeature{"HtmlComment", {MarkdownKindCategory::htmlComment}, std::move(hooks), InlineHooks{},
                               {}, {}, {}};
    }();
    return record;
}

} // namespace velto::HtmlCommentFeature
