#include "markdown/features/LinkFeature.hpp"

#include "markdown/features/LinkSyntax.hpp"

namespace velto::LinkFeature {

namespace {

std::optional<BlockStart> definitionStart(const LineFacts& facts, const ByteWindow& window) {
    const auto match = LinkSyntax::parseDefinition(facts, window);
    if (!match) {
        return std::nullopt;
    }
    FragmentList fragments{
        SpanFragment::marker(match->openBracket, MarkdownTokenRole::linkMarker),
        SpanFragment{match->label, std::nullopt, MarkdownTokenRole::referenceLabel, 0, false},
        SpanFragment::marker(match->closeBracket, MarkdownTokenRole::linkMarker),
        SpanFragment::marker(match->colon, MarkdownTokenRole::linkMarker),
        SpanFragment::marker(match->destination, MarkdownTokenRole::linkDestination),
    };
    if (match->title) {
        fragments.push_back(SpanFragment::marker(*match->title, MarkdownTokenRole::linkTitle));
    }
    std::optional<uint64_t> leafStateWord;
    if (match->contentEnd > facts.lineRange.upperBound) {
        leafStateWord = match->contentEnd; // the definition runs on over later lines
    }
    return BlockStart{MarkdownKind::linkDefinition, std::move(fragments), leafStateWord, std::nullopt, false};
}

LeafLineResult definitionContinuation(const LineFacts& facts, const ByteWindow&, uint64_t contentEnd) {
    if (facts.lineRange.upperBound < contentEnd) {
        return LeafLineResult::consume({});
    }
    return LeafLineResult::close({});
}

} // namespace

const MarkdownFeature& feature() {
    static const MarkdownFeature record = [] {
        BlockHooks hooks;
        hooks.interruptsParagraph = false;
        hooks.startBytes = ByteSet::of({'['});
        hooks.leafPolicy = LeafPolicy::greedy;
        hooks.start = definitionStart;
        hooks.continueLeaf = definitionContinuation;
        InlineHooks inlineHooks;
        inlineHooks.delimiters = {LinkSyntax::openBracket, LinkSyntax::closeBracket, LinkSyntax::bang};
        return MarkdownFeature{"Link",
                               {MarkdownKindCategory::link, MarkdownKindCategory::image,
                                MarkdownKindCategory::linkDefinition},
                               std::move(hooks),
                               std::move(inlineHooks),
                               {},
                               {},
                               {}};
    }();
    return record;
}

} // namespace velto::LinkFeature
