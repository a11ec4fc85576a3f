/*
 * Connects the list marker grammar to the block parser, treating each item as a container. When a
 * line opens an item, its content indent and whether it began empty are packed into a state word,
 * which later decides whether a following line still belongs to the item. Both hooks are published
 * through one shared constant record.
 */
#include "markdown/features/ListFeature.hpp"

#include "markdown/features/ListSyntax.hpp"
#include "markdown/source/ByteScanner.hpp"

namespace velto::ListFeature {

namespace {

std::optional<BlockStart> itemStart(const LineFacts& facts, const ByteWindow& window) {
    const auto match = ListSyntax::markerMatch(facts, window);
    if (!match) {
        return std::nullopt;
    }
    FragmentList fragments{SpanFragment::marker(match->markerRange, MarkdownTokenRole::listMarker)};
    uint64_t consumedTo = match->consumedTo;
    // The box moves the consumed offset but not the content indent: `- [x] foo` still asks for 2
    // columns on later lines, not 6.
    if (const auto box = ListSyntax::taskBoxMatch(match->consumedTo, facts.lineRange.upperBound, window)) {
        fragments.push_back(SpanFragment::marker(box->marker, MarkdownTokenRole::taskMarker));
        consumedTo = box->consumedTo;
    }
    ContainerOpen container{ListSyntax::packItemState(match->contentIndentColumns, match->isEmpty), consumedTo,
                            ContainerParent{match->listKind(), match->markerByte}};
    // Only a wide tab leaves a non-empty item with nothing consumed past its marker. With tab
    // stops every four columns, the marker of `-\t\tfoo` ends at column 1 and the content begins
    // at column 2, partway through the first tab.
    if (consumedTo == match->markerRange.upperBound && !match->isEmpty) {
        container.columnAfter = facts.startColumn + match->contentIndentColumns; // inside the tab after the marker
    }
    return BlockStart{MarkdownKind::listItem, std::move(fragments), std::nullopt, container,
                      match->canInterruptParagraph()};
}

ContainerLineResult itemContinuation(const LineFacts& facts, const ByteWindow& window, uint64_t stateWord) {
    if (facts.isBlank()) {
        // An item that opened empty and has had no content yet ends at a blank line; other items
        // take blank lines whatever their indent.
        return ListSyntax::openedEmpty(stateWord) ? ContainerLineResult::notMatched()
                                                  : ContainerLineResult::matchedBlank();
    }
    const int64_t indent = ListSyntax::contentIndent(stateWord);
    if (facts.indentColumns < indent) {
        return ContainerLineResult::notMatched();
    }
    const auto [offset, column] = ByteScanner::advance(indent, window, facts);
    FragmentList fragments;
    if (offset > facts.lineRange.lowerBound) {
        fragments.push_back(
            SpanFragment::marker(ByteRange{facts.lineRange.lowerBound, offset}, MarkdownTokenRole::listContinuation));
    }
    // Content ends the rule for an item that began with a blank line: later
    // blank lines stay inside it like in any item.
    std::optional<uint64_t> contentState;
    if (ListSyntax::openedEmpty(stateWord)) {
        contentState = ListSyntax::packItemState(indent, false);
    }
    return ContainerLineResult::matched(offset, column, std::move(fragments), contentState);
}

} // namespace

const MarkdownFeature& feature() {
    static const MarkdownFeature record = [] {
        BlockHooks hooks;
        hooks.interruptsParagraph = true;
        // Keep in step with the first bytes that ListSyntax::markerMatch accepts.
        hooks.startBytes = ByteSet::of({'-', '+', '*'}) | ByteSet::range('0', '9');
        hooks.leafPolicy = LeafPolicy::none;
        hooks.start = itemStart;
        hooks.continueContainer = itemContinuation;
        // Holds because itemContinuation depends on blankness and indentation, not on the content
        // after them.
        hooks.continuationReadsPrefixOnly = true;
        return MarkdownFeature{"List",
                               {MarkdownKindCategory::orderedList, MarkdownKindCategory::unorderedList,
                                MarkdownKindCategory::listItem},
                               std::move(hooks),
                               InlineHooks{},
                               {},
                               {},
                               {}};
    }();
    return record;
}

} // namespace velto::ListFeature
