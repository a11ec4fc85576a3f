/*
 * Produces heading blocks in two ways: directly from a line that starts with '#', and by rewriting
 * a paragraph once an underline follows it. Both hooks leave the recognition to HeadingSyntax and
 * only translate its match into a heading kind and fragments. They keep no state, and feature
 * stores them in a single record.
 */
#include "markdown/features/HeadingFeature.hpp"

#include "markdown/features/HeadingSyntax.hpp"

namespace velto::HeadingFeature {

const MarkdownFeature& feature() {
    static const MarkdownFeature record = [] {
        BlockHooks hooks;
        hooks.interruptsParagraph = true;
        hooks.startBytes = ByteSet::of({HeadingSyntax::marker});
        hooks.rewriteBytes = ByteSet::of({HeadingSyntax::setextLevel1, HeadingSyntax::setextLevel2});
        // An ATX heading is complete on its own line, so no continueLeaf hook is set.
        hooks.leafPolicy = LeafPolicy::none;
        hooks.start = +[](const LineFacts& facts, const ByteWindow& window) -> std::optional<BlockStart> {
            const auto match = HeadingSyntax::atxMatch(facts, window);
            if (!match) {
                return std::nullopt;
            }
            // Fragments are added in source order: opening run, text, closing run. The last two
            // are optional, so a bare '#' yields the opening marker alone.
            FragmentList fragments{SpanFragment::marker(match->openingMarker, MarkdownTokenRole::headingMarker)};
            if (match->content) {
                fragments.push_back(SpanFragment::inlineText(*match->content));
            }
            if (match->closingMarker) {
                fragments.push_back(SpanFragment::marker(*match->closingMarker, MarkdownTokenRole::headingMarker));
            }
            return BlockStart{MarkdownKind::heading(static_cast<int>(match->level)), std::move(fragments),
                              std::nullopt, std::nullopt, true};
        };
        // Judges the underline line only; the range passed as third argument is ignored. The
        // fragment covers the underline, not the paragraph's text.
        hooks.rewriteParagraph = [](const LineFacts& facts, const ByteWindow& window,
                                    std::optional<ByteRange>) -> std::optional<BlockRewrite> {
            const auto match = HeadingSyntax::setextMatch(facts, window);
            if (!match) {
                return std::nullopt;
            }
            // The level is 1 or 2 here and 1 to 6 for ATX headings, so narrowing it to int loses
            // nothing.
            return BlockRewrite{MarkdownKind::heading(static_cast<int>(match->level)),
                                {SpanFragment::marker(match->underline, MarkdownTokenRole::headingMarker)}, false,
                                std::nullopt};
        };
        return MarkdownFeature{"Heading", {MarkdownKindCategory::heading}, std::move(hooks), InlineHooks{}, {}, {}, {}};
    }();
    return record;
}

} // namespace velto::HeadingFeature
