#include "markdown/features/TableFeature.hpp"

#include <limits>
#include <vector>

#include "markdown/features/TableSyntax.hpp"

namespace velto::TableFeature {

namespace {

SpanFragment fragment(ByteRange range, std::optional<MarkdownKind> kind, std::optional<MarkdownTokenRole> role,
                      uint16_t depthOffset, bool parsesInline) {
    return SpanFragment{range, kind, role, depthOffset, parsesInline};
}

// Cells and pipes of one row in document order (a row may hold very many
// pipes, which then need no sorting): a cell goes before the pipe after it,
// an empty cell at a pipe after that pipe.
void appendInOrder(FragmentList& fragments, const std::vector<ByteRange>& cells, const SpanFragment& cellFragment,
                   const std::vector<ByteRange>& pipes, uint16_t pipeDepthOffset) {
    fragments.reserve(fragments.size() + cells.size() + pipes.size());
    std::size_t pipe = 0;
    auto appendPipesUpTo = [&](uint64_t offset) {
        for (; pipe < pipes.size() && pipes[pipe].lowerBound <= offset; ++pipe) {
            fragments.push_back(fragment(pipes[pipe], {}, MarkdownTokenRole::tablePipe, pipeDepthOffset, false));
        }
    };
    for (const ByteRange cell : cells) {
        appendPipesUpTo(cell.lowerBound);
        SpanFragment placed = cellFragment;
        placed.range = cell;
        fragments.push_back(placed);
    }
    appendPipesUpTo(std::numeric_limits<uint64_t>::max());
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
    appendInOrder(fragments, header.cells, fragment({}, MarkdownKind::tableCell, {}, 1, true), header.pipes, 1);
    appendInOrder(fragments, delimiter->cells, fragment({}, {}, MarkdownTokenRole::tableDelimiter, 0, false),
                  delimiter->pipes, 0);
    return BlockRewrite{MarkdownKind::table, std::move(fragments), true,
                        TableSyntax::packState(static_cast<int64_t>(header.cells.size()), 0)};
}

bool endsTable(const LineFacts& facts, uint64_t stateWord) {
    return facts.isBlank() || TableSyntax::rows(stateWord) >= TableSyntax::maximumRows;
}

uint64_t nextState(uint64_t stateWord) {
    return TableSyntax::packState(TableSyntax::columns(stateWord), TableSyntax::rows(stateWord) + 1);
}

LeafLineResult rowContinuation(const LineFacts& facts, const ByteWindow& window, uint64_t stateWord) {
    if (endsTable(facts, stateWord)) {
        return LeafLineResult::end();
    }
    const TableSyntax::RowSplit row = TableSyntax::splitRow(facts.lineRange, window);
    FragmentList fragments;
    fragments.push_back(fragment(TableSyntax::trimmed(facts.lineRange, window), MarkdownKind::tableRow, {}, 0, false));
    appendInOrder(fragments, row.cells, fragment({}, MarkdownKind::tableCell, {}, 1, true), row.pipes, 1);
    return LeafLineResult::consume(std::move(fragments), nextState(stateWord));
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
