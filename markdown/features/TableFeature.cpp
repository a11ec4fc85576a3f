/*
 * Turns a paragraph's last line and the delimiter row below it into a table, then takes further
 * lines as body rows. The header rewrite creates the state word with the column count and zero
 * rows, and each consumed line raises the row count by one. Rows are written through a batch into
 * a sink, parent first and then its cells and pipes. A state-only path advances the same state
 * without producing fragments.
 */
#include "markdown/features/TableFeature.hpp"

#include <optional>
#include <span>

#include "markdown/features/TableSyntax.hpp"
#include "markdown/parse/BatchedAppend.hpp"

namespace velto::TableFeature {

namespace {

SpanFragment fragment(ByteRange range, std::optional<MarkdownKind> kind, std::optional<MarkdownTokenRole> role,
                      uint16_t depthOffset, bool parsesInline) {
    return SpanFragment{range, kind, role, depthOffset, parsesInline};
}

// Gathers fragments for a sink a batch at a time.
auto batchFor(FragmentSink& sink) {
    // The batch holds the sink by reference, so the sink must outlive it.
    return batchedAppend<SpanFragment>([&sink](std::span<const SpanFragment> fragments) { sink.append(fragments); });
}

// Cells and pipes of one row in document order (a row may hold very many
// pipes, which then need no sorting).
template <typename Batch>
void appendRow(Batch& batch, ByteRange range, const ByteWindow& window, const SpanFragment& cellFragment,
               uint16_t pipeDepthOffset) {
    // The template fragment gives each cell its kind, role and depth; its own range is ignored.
    TableSyntax::forEachRowPart(
        range, window,
        [&](ByteRange cell) {
            batch.add(cell, cellFragment.kind, cellFragment.role, cellFragment.depthOffset, cellFragment.parsesInline);
        },
        [&](ByteRange bar) {
            // A pipe has a token role but no kind, so it is no node of its own.
            batch.add(bar, std::optional<MarkdownKind>(), std::optional(MarkdownTokenRole::tablePipe), pipeDepthOffset,
                      false);
        });
}

std::optional<BlockRewrite> headerRewrite(const LineFacts& facts, const ByteWindow& window,
                                          std::optional<ByteRange> lastLine) {
    // The header line's bytes are read again here, so it must lie wholly inside the window.
    if (!lastLine || !window.range.contains(*lastLine)) {
        return std::nullopt;
    }
    const auto delimiter = TableSyntax::delimiterMatch(facts, window);
    if (!delimiter) {
        return std::nullopt;
    }
    const TableSyntax::RowSplit header = TableSyntax::splitRow(*lastLine, window);
    // Header and delimiter row must have equally many cells: three names over two delimiter cells
    // leave the paragraph as it was.
    if (header.cells.empty() || header.cells.size() != delimiter->cells.size()) {
        return std::nullopt;
    }
    FragmentList fragments;
    FragmentListSink sink(fragments);
    auto batch = batchFor(sink);
    // The header goes in at depth 0 before its cells and pipes, which follow at depth 1.
    batch.add(TableSyntax::trimmed(*lastLine, window), MarkdownKind::tableHeader, std::optional<MarkdownTokenRole>(),
              uint16_t{0}, false);
    appendRow(batch, *lastLine, window, fragment({}, MarkdownKind::tableCell, {}, 1, true), 1);
    // The delimiter row makes no cells of its own: its parts carry only token roles and stay at
    // depth 0, outside the header.
    appendRow(batch, facts.lineRange, window, fragment({}, {}, MarkdownTokenRole::tableDelimiter, 0, false), 0);
    // Finishing comes before the list is moved out, so that the last partial batch is in it.
    batch.finish();
    return BlockRewrite{MarkdownKind::table, std::move(fragments), true,
                        TableSyntax::packState(static_cast<int64_t>(header.cells.size()), 0)};
}

// The count covers the rows already taken, so the line arriving once it has reached maximumRows
// ends the table.
bool endsTable(const LineFacts& facts, uint64_t stateWord) {
    return facts.isBlank() || TableSyntax::rows(stateWord) >= TableSyntax::maximumRows;
}

uint64_t nextState(uint64_t stateWord) {
    return TableSyntax::packState(TableSyntax::columns(stateWord), TableSyntax::rows(stateWord) + 1);
}

// Fragments go to the sink, so the returned result carries an empty list and the new state. On an
// ending line nothing is written. The row's cell count is not compared with the column count.
LeafLineResult rowContinuationInto(const LineFacts& facts, const ByteWindow& window, uint64_t stateWord,
                                   FragmentSink& fragments) {
    if (endsTable(facts, stateWord)) {
        return LeafLineResult::end();
    }
    auto batch = batchFor(fragments);
    batch.add(TableSyntax::trimmed(facts.lineRange, window), MarkdownKind::tableRow, std::optional<MarkdownTokenRole>(),
              uint16_t{0}, false);
    appendRow(batch, facts.lineRange, window, fragment({}, MarkdownKind::tableCell, {}, 1, true), 1);
    batch.finish();
    return LeafLineResult::consume({}, nextState(stateWord));
}

// Gathers the sink's output in a list for callers that want the fragments in the result.
LeafLineResult rowContinuation(const LineFacts& facts, const ByteWindow& window, uint64_t stateWord) {
    FragmentList fragments;
    FragmentListSink sink(fragments);
    LeafLineResult result = rowContinuationInto(facts, window, stateWord, sink);
    result.fragments = std::move(fragments);
    return result;
}

// Must reach the same decision and next state as rowContinuationInto, so both go through endsTable
// and nextState.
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
        // These are the bytes delimiterMatch accepts first after the indentation; the two must
        // stay in step.
        hooks.rewriteBytes = ByteSet::of({TableSyntax::hyphen, TableSyntax::pipe, TableSyntax::colon});
        hooks.leafPolicy = LeafPolicy::greedyUntilBlockStart;
        // A table never opens by itself, only through rewriteParagraph.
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
