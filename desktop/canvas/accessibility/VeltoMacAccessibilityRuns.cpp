#include "desktop/canvas/accessibility/VeltoMacAccessibilityRuns.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "desktop/text/VeltoMacInlineText.hpp"
#include "editor/presentation/EditorConcealment.hpp"

namespace velto::VeltoMacAccessibilityRuns {

namespace {

// Pieces whose span from the first's start to the last's end stays within
// this many bytes are asked for together.
constexpr uint64_t batchBytes = 1024;

} // namespace

std::vector<ByteRange> sortedConcealed(std::vector<ByteRange> concealed) {
    for (std::size_t index = 1; index < concealed.size(); ++index)
        if (concealed[index].lowerBound < concealed[index - 1].upperBound)
            return EditorConcealment::merged(std::move(concealed));
    return concealed;
}

std::span<const ByteRange> overlapping(std::span<const ByteRange> sortedConcealed, ByteRange range) {
    const auto first = std::upper_bound(sortedConcealed.begin(), sortedConcealed.end(), range.lowerBound,
                                        [](uint64_t offset, const ByteRange& r) { return offset < r.upperBound; });
    const auto last = std::lower_bound(first, sortedConcealed.end(), range.upperBound,
                                       [](const ByteRange& r, uint64_t offset) { return r.lowerBound < offset; });
    return {first, last};
}

namespace {

// Where a long piece may be cut without changing its runs: the start of an
// attribute after `from` and before `end`. An attribute's bound inside the
// piece is a boundary of the piece's runs, so no run crosses it. None when
// the rest has no attribute.
std::optional<uint64_t> cutPoint(const EditorInlineRunTable& runTable, uint64_t from, uint64_t end) {
    const auto& starts = runTable.starts();
    const auto at = std::upper_bound(starts.begin(), starts.end(), from);
    if (at == starts.end() || *at >= end) return std::nullopt;
    return *at;
}

} // namespace

void forEach(ByteRange range, std::span<const ByteRange> sortedConcealed, const EditorInlineRunTable& runTable,
             const MarkdownSource& source, const std::function<void(const EditorInlineRun&)>& visit) {
    if (range.isEmpty()) return;
    const std::vector<ByteRange> pieces =
        VeltoMacInlineText::uncoveredRanges(range, overlapping(sortedConcealed, range));
    auto small = [](ByteRange piece) { return piece.upperBound - piece.lowerBound <= batchBytes; };
    std::size_t first = 0;
    while (first < pieces.size()) {
        if (!small(pieces[first])) {
            // The table's cost grows with the square of the attributes a
            // query meets: a long piece is asked for in parts.
            uint64_t cursor = pieces[first].lowerBound;
            const uint64_t end = pieces[first].upperBound;
            while (cursor < end) {
                const auto cut = end - cursor > batchBytes ? cutPoint(runTable, cursor + batchBytes - 1, end)
                                                            : std::nullopt;
                const uint64_t stop = cut.value_or(end);
                for (const EditorInlineRun& run : runTable.runs({cursor, stop}, source)) visit(run);
                cursor = stop;
            }
            ++first;
            continue;
        }
        std::size_t last = first;
        while (last + 1 < pieces.size() && small(pieces[last + 1]) &&
               pieces[last + 1].upperBound - pieces[first].lowerBound <= batchBytes)
            ++last;
        const ByteRange batch{pieces[first].lowerBound, pieces[last].upperBound};
        std::size_t piece = first;
        for (const EditorInlineRun& run : runTable.runs(batch, source)) {
            if (first == last) {
                visit(run);
                continue;
            }
            // A run is cut where concealed bytes interrupt it; a cut run shows
            // its own bytes, as a piece-wise query would give it.
            while (piece <= last && pieces[piece].upperBound <= run.range.lowerBound) ++piece;
            for (std::size_t at = piece; at <= last && pieces[at].lowerBound < run.range.upperBound; ++at) {
                const ByteRange part{std::max(run.range.lowerBound, pieces[at].lowerBound),
                                     std::min(run.range.upperBound, pieces[at].upperBound)};
                if (part.isEmpty()) continue;
                if (part == run.range)
                    visit(run);
                else
                    visit(EditorInlineRun{part, run.style, std::nullopt, run.attachment});
            }
        }
        first = last + 1;
    }
}

} // namespace velto::VeltoMacAccessibilityRuns
