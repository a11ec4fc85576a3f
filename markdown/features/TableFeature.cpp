#include "markdown/features/TableFeature.hpp"

#include <algorithm>

#include "markdown/features/TableSyntax.hpp"
#include "markdown/parse/BatchedAppend.hpp"

namespace velto::TableFeature {

namespace {

SpanFragment fragment(ByteRange range, std::optional<MarkdownKind> kind, std::optional<MarkdownTokenRole> role,
                      uint16_t depthOffset, bool parsesInline) {
    return SpanFragment{range, kind, role, depthOffset, parsesInline};
}

// Cells and pipes of one row in document order (a row may hold very many
// pipes, which then need no sorting), gathered in batches.
void appendRow(FragmentList& fragments, ByteRange range, const ByteWindow& window, const SpanFragment& cellFragment,
               uint16_t pipeDepthOffset) {
    const auto pipes = static_cast<std::size_t>(TableSyntax::pipeBytes(window, range.lowerBound, range.upperBound));
    fragments.reserve(fragments.size() + pipes + std::min<std::size_t>(pipes + 1, TableSyntax::maximumColumns));
    auto batch = batchedAppend<SpanFragment>([&](std::span<const SpanFragment> items) { fragments.append(items); });
    TableSyntax::forEachRowPart(
        range, window,
        [&](ByteRange cell) {
            batch.add(cell, cellFragment.kind, cellFragment.role, cellFragment.depthOffset, cellFragment.parsesInline);
        },
        [&](ByteRange bar) {
            batch.add(bar, std::optional<MarkdownKind>(), std::optional(MarkdownTokenRole::tablePipe), pipeDepthOffset,
                      false);
        });
    batch.finish();
}

std::optional<BlockRewrite> headerRewrite(const LineFacts& facts, const ByteWindow& window,
                                          std::optional<ByteRange> lastLine) {
    if (!lastLine || !window.range.contains(*lastLine)) {
        return std::nullopt;
    }
    const auto delimiter = TableSyntax::delimiterMatch(facts, window);
    if (!delimiter) {
        return std::nullopt;
    }
    const TableSyntax::RowSplit header = TableSyntax::splitRow(*lastLine, window);
    if (header.cells.empty() || header.cells.size() != delimiter->cells.size()) {
        return std::nullopt;
    }
    FragmentList fragments;
    fragments.push_back(fragment(TableSyntax::trimmed(*lastLine, window), MarkdownKind::tableHeader, {}, 0, false));
    appendRow(fragments, *lastLine, window, fragment({}, MarkdownKind::tableCell, {}, 1, true), 1);
    appendRow(fragments, facts.lineRange, window, fragment({}, {}, MarkdownTokenRole::tableDelimiter, 0, false), 0);
    return BlockRewrite{MarkdownKind::table, std::move(fragments), true,
                        TableSyntax::packState(static_cast<int64_t>(header.cells.size()), 0)};
}

bool endsTable(const LineFacts& facts, uint64_t stateWord) {
    return facts.isBlank() || TableSyntax::rows(stateWord) >= TableSyntax::maximumRows;
}

uint64_t nextState(uint64_t stateWord) {
    return TableSyntax::packState(TableSyntax::columns(stateWord), TableSyntax::rows(stateWord) + 1);
}

LeafLineResult rowContinuationInto(const LineFacts& facts, const ByteWindow& window, uint64_t stateWord,
                                   FragmentList& fragments) {
    if (endsTable(facts, stateWord)) {
        return LeafLineResult::end();
    }
    fragments.push_back(fragment(TableSyntax::trimmed(facts.lineRange, window), MarkdownKind::tableRow, {}, 0, false));
    appendRow(fragments, facts.lineRange, window, fragment({}, MarkdownKind::tableCell, {}, 1, true), 1);
    return LeafLineResult::consume({}, nextState(stateWord));
}

LeafLineResult rowContinuation(const LineFacts& facts, const ByteWindow& window, uint64_t stateWord) {
    FragmentList fragments;
    LeafLineResult result = rowContinuationInto(facts, window, stateWord, fragments);
    result.fragments = std::move(fragments);
    return result;
}

LeafStateOnlyResult rowStateContinuation(const LineFacts& facts, const ByteWindow&, uint64_t stateWord) {
    if (endsTable(facts, stateWord)) {
        return LeafStateOnlyResult{LeafStateOnlyResult::Disposition::end, std::nullopt, false};
    }
    return LeafStateOnlyResult{LeafStateOnlyResult::Disposition::consume, nextState(stateWord), false};
}

} // namespace

const MarkdownFeature& feature() {
    static const MarkdownFeature record = [] {
        BlockHooks hooks;
        hooks.interruptsParagraph = false;
        hooks.startBytes = ByteSet::none();
        hooks.rewriteBytes = ByteSet::of({TableSyntax::hyphen, TableSyntax::pipe, TableSyntax::colon});
        hooks.leafPolicy = LeafPolicy::greedyUntilBlockStart;
        hooks.start = [](const LineFacts&, const ByteWindow&) -> std::optional<BlockStart> { return std::nullopt; };
        hooks.continueLeaf = rowContinuation;
        hooks.continueLeafInto = rowContinuationInto;
        hooks.continueLeafStateOnly = rowStateContinuation;
        hooks.rewriteParagraph = headerRewrite;
        return MarkdownFeature{"Table",
                               {MarkdownKindCategory::table, MarkdownKindCategory::tableHeader,
                                MarkdownKindCategory::tableRow, MarkdownKindCategory::tableCell},
                               std::move(hooks),
                               InlineHooks{},
                               {},
                               {},
                               {}};
    }();
    return record;
}

} // namespace velto::TableFeature
