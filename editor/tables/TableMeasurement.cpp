/*
 * Computes column widths of a table by walking its syntax spans in order: a row span resets the
 * column index, a cell span opens a cell, and the text spans inside it add to that cell. A
 * finished cell is rounded up to the bucket and widens its column. The result is merged with what
 * the cache holds for the same range and metrics, then stored. Lookups and stores draw on one
 * counter, whose stamps decide which table is evicted, and edits move or drop the stored ranges.
 */
#include "editor/tables/TableMeasurement.hpp"

#include <algorithm>

#include "markdown/storage/OffsetShift.hpp"
#include "markdown/syntax/MarkdownKindCategory.hpp"

namespace velto {

namespace {

using Category = MarkdownKindCategory;

// Held as 64 bits so that it compares directly with the 64-bit sums below.
constexpr int64_t int32Max = std::numeric_limits<int32_t>::max();

constexpr bool isBlank(uint8_t byte) { return byte == ' ' || byte == '\t'; }

// A cell being measured: its width on one line and its widest word.
struct OpenCell {
    ByteRange range;
    int64_t width = 0;
    int64_t widest = 0;
    // Width of the word in progress. It carries over from run to run, so a word whose middle
    // changes style still counts as one.
    int64_t word = 0;

    void endWord() {
        widest = std::max(widest, word);
        word = 0;
    }
};

// Rounds a positive width up to a multiple of the bucket. With a bucket of 524288, a width of
// 600000 gives (600000 + 524287) / 524288 = 2 buckets, so 1048576. Zero and negative widths stay
// as they are.
int32_t roundedUp(int64_t width, int32_t bucket) {
    const int64_t clamped = std::clamp<int64_t>(width, std::numeric_limits<int32_t>::min(), int32Max);
    if (clamped <= 0) return static_cast<int32_t>(clamped);
    const int64_t rounded = (clamped + bucket - 1) / bucket * bucket;
    // Rounding up can pass the 32-bit maximum; the result is then that maximum, which need not be
    // a multiple of the bucket.
    return static_cast<int32_t>(std::min(rounded, int32Max));
}

// Grows the list on demand, so rows may differ in their number of cells. New columns start at 0,
// which also keeps a negative width from being stored.
void keepWider(std::vector<int32_t>& widths, std::size_t column, int32_t width) {
    if (column >= widths.size()) widths.resize(column + 1, 0);
    widths[column] = std::max(widths[column], width);
}

// Adds one run's width to the cell and its words, split at spaces and tabs;
// a substitution is one stretch of its word.
void measureRun(OpenCell& cell, const EditorInlineRun& run, const MarkdownSource& source,
                const EditorTextMeasuring& measurer, EditorTextStyle style) {
    if (run.substitution) {
        const int32_t width = measurer.width(std::string_view(*run.substitution), style, run.style);
        cell.width += width;
        cell.word += width;
        return;
    }
    // The full width comes from measuring the run in one piece, blanks included; the stretches
    // measured below feed only the widest word.
    cell.width += measurer.width(run.range, source, style, run.style);
    const std::vector<uint8_t> bytes = source.readBytes(run.range);
    std::size_t index = 0;
    while (index < bytes.size()) {
        const bool blank = isBlank(bytes[index]);
        std::size_t end = index;
        while (end < bytes.size() && isBlank(bytes[end]) == blank) ++end;
        if (blank) {
            // The word is not closed at the end of the run, since the next run may continue it; a
            // blank, a line break or the end of the cell closes it.
            cell.endWord();
        } else {
            const ByteRange stretch{run.range.lowerBound + index, run.range.lowerBound + end};
            cell.word += measurer.width(stretch, source, style, run.style);
        }
        index = end;
    }
}

} // namespace

// The lower bound of 1 keeps the division in the rounding from dividing by zero.
TableMeasurement::TableMeasurement(int32_t bucketQuantum) : bucket_(std::max(bucketQuantum, 1)) {}

// Both range and metrics must match. A hit takes a new stamp, which moves the entry to the back of
// the eviction order, and returns a copy.
std::optional<TableMeasurement::Columns> TableMeasurement::lookup(ByteRange tableRange,
                                                                  const StyleMetricsID& metrics) {
    for (Entry& entry : entries_) {
        if (entry.tableRange != tableRange || entry.columns.styleMetrics != metrics) continue;
        entry.stamp = ++stamp_;
        return entry.columns;
    }
    return std::nullopt;
}

TableMeasurement::Columns TableMeasurement::measure(ByteRange tableRange, std::span<const SyntaxSpan> spans,
                                                    const MarkdownSource& source,
                                                    const EditorTextMeasuring& measurer,
                                                    const StyleMetricsID& metrics, int rowLimit, std::size_t from,
                                                    const EditorInlineRunTable* runs) {
    Columns columns{{}, {}, 0, metrics};
    std::optional<OpenCell> cell;
    std::optional<ByteRange> row;
    EditorTextStyle style = EditorTextStyle::body;
    std::size_t column = 0;
    // Books the open cell under the current column and moves on to the next. Without an open cell
    // it does nothing, so it can be called at every boundary.
    const auto close = [&] {
        if (!cell) return;
        cell->endWord();
        keepWider(columns.widths, column, roundedUp(cell->width, bucket_));
        keepWider(columns.minimumWidths, column, roundedUp(cell->widest, bucket_));
        ++column;
        cell.reset();
    };

    for (std::size_t index = std::min(from, spans.size()); index < spans.size(); ++index) {
        const SyntaxSpan& span = spans[index];
        // Stopping here relies on the spans being sorted by their start.
        if (span.range.lowerBound >= tableRange.upperBound) break;
        // Markup takes room only where it shows: as written inside an
        // unresolved construct, or as text of its own.
        const bool shownMarkup = span.role && runs &&
                                 ((!runs->visibleReferenceLabelRanges().contains(span.range) &&
                                   runs->insideLiteralFallback(span.range)) ||
                                  EditorInlineRunTable::showsAsText(span));
        if ((span.role && !shownMarkup) || !tableRange.contains(span.range)) continue;
        const Category category = span.kind.category();
        if (category == Category::tableHeader || category == Category::tableRow) {
            // The last cell of the previous row must be booked before the column index returns to
            // 0, or its width would land in the first column.
            close();
            // Checked before counting: with a limit of 2, the third row ends the walk and two rows
            // are reported.
            if (columns.rowsMeasured >= rowLimit) {
                row.reset();
                break;
            }
            ++columns.rowsMeasured;
            column = 0;
            row = span.range;
            style = category == Category::tableHeader ? EditorTextStyle::tableHeader : EditorTextStyle::body;
        } else if (category == Category::tableCell && row && row->contains(span.range)) {
            close();
            cell = OpenCell{span.range};
            if (!runs) {
                cell->width = measurer.width(span.range, source, style);
                // Without runs the words are unknown, so the minimum width equals the preferred
                // one.
                cell->widest = cell->width;
            }
        } else if (runs && cell && cell->range.contains(span.range)) {
            if (category == Category::text || shownMarkup) {
                for (const EditorInlineRun& run : runs->runs(span.range, source)) {
                    if (!run.range.isEmpty()) measureRun(*cell, run, source, measurer, style);
                }
            } else if (category == Category::lineBreak) {
                // A line break separates words but takes the room of one space in the one-line
                // width.
                cell->endWord();
                cell->width += measurer.spaceWidth(style);
            }
        }
    }
    close();

    // Has to run before the old entry is erased below. Each column keeps the larger value, so
    // earlier {8, 40} and new {16} give {16, 40}; repeated measuring of one range in the same
    // metrics never narrows a column.
    if (auto earlier = lookup(tableRange, metrics)) {
        const auto merge = [](std::vector<int32_t>& widths, const std::vector<int32_t>& old) {
            if (widths.size() < old.size()) widths.resize(old.size(), 0);
            for (std::size_t index = 0; index < old.size(); ++index) widths[index] = std::max(widths[index], old[index]);
        };
        merge(columns.widths, earlier->widths);
        merge(columns.minimumWidths, earlier->minimumWidths);
        columns.rowsMeasured = std::max(columns.rowsMeasured, earlier->rowsMeasured);
    }
    // Removes the range's entry whatever its metrics, so a new style replaces the old result.
    // Doing this before the size check means that measuring a cached table again evicts no other
    // table.
    std::erase_if(entries_, [&](const Entry& entry) { return entry.tableRange == tableRange; });
    if (entries_.size() >= maximumEntries) {
        const auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                             [](const Entry& left, const Entry& right) { return left.stamp < right.stamp; });
        entries_.erase(oldest);
    }
    entries_.push_back({tableRange, columns, ++stamp_});
    return columns;
}

// Entries for which no shifted range comes back are dropped. The others keep their widths and
// stamps, so an edit does not change the eviction order.
void TableMeasurement::apply(const EditShift& shift) {
    std::vector<Entry> kept;
    kept.reserve(entries_.size());
    for (Entry& entry : entries_) {
        if (auto moved = OffsetShift::shifted(entry.tableRange, shift)) {
            entry.tableRange = *moved;
            kept.push_back(std::move(entry));
        }
    }
    entries_ = std::move(kept);
}

} // namespace velto
