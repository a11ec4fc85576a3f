/*
 * Builds the record through which thematic breaks take part in block parsing; its start hook
 * claims a line when ThematicBreakSyntax::match accepts it and otherwise leaves the line alone.
 */
#include "markdown/features/ThematicBreakFeature.hpp"

#include "markdown/features/ThematicBreakSyntax.hpp"

namespace velto::ThematicBreakFeature {

const MarkdownFeature& feature() {
    static const MarkdownFeature record = [] {
        BlockHooks hooks;
        hooks.interruptsParagraph = true;
        // The same three bytes that match accepts as markers, so the two lists have to change
        // together.
        hooks.startBytes = ByteSet::of({'*', '-', '_'});
        hooks.leafPolicy = LeafPolicy::none;
        hooks.start = +[](const LineFacts& facts, const ByteWindow& window) -> std::optional<BlockStart> {
            if (!ThematicBreakSyntax::match(facts, window)) {
                return std::nullopt;
            }
            return BlockStart{MarkdownKind::thematicBreak, {}, std::nullopt, std::nullopt, true};
        };
        return MarkdownFeature{"ThematicBreak", {MarkdownKindCategory::thematicBreak}, std::move(hooks), InlineHooks{},
                               {}, {}, {}};
    }();
    return record;
}

} // namespace velto::ThematicBreakFeature
