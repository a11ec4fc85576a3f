/*
 * Builds the paragraph record. A non-blank line opens a paragraph, and each later line passed to
 * the continuation hook adds one inline text fragment, cut the same way from indent end to line
 * end.
 */
#include "markdown/features/ParagraphFeature.hpp"

#include "markdown/features/ParagraphSyntax.hpp"

namespace velto::ParagraphFeature {

const MarkdownFeature& feature() {
    static const MarkdownFeature record = [] {
        BlockHooks hooks;
        // A text line under an open paragraph continues it instead of starting another.
        hooks.interruptsParagraph = false;
        hooks.leafPolicy = LeafPolicy::interruptible;
        // The unary plus turns the captureless lambda into a plain function pointer.
        hooks.start = +[](const LineFacts& facts, const ByteWindow& window) -> std::optional<BlockStart> {
            if (facts.isBlank()) {
                return std::nullopt;
            }
            return BlockStart{MarkdownKind::paragraph,
                              {SpanFragment::inlineText(ParagraphSyntax::contentRange(facts, window))},
                              ParagraphSyntax::leafStateWord, std::nullopt, true};
        };
        hooks.continueLeaf = +[](const LineFacts& facts, const ByteWindow& window, uint64_t) -> LeafLineResult {
            // The engine ends the paragraph at a blank line before asking.
            return LeafLineResult::consume({SpanFragment::inlineText(ParagraphSyntax::contentRange(facts, window))});
        };
        return MarkdownFeature{"Paragraph", {MarkdownKindCategory::paragraph}, std::move(hooks), InlineHooks{}, {}, {}, {}};
    }();
    return record;
}

} // namespace velto::ParagraphFeature
