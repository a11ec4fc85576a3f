#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "editor/presentation/EditorInlineRunTable.hpp"
#include "editor/presentation/EditorTextMeasuring.hpp"
#include "editor/theme/StyleMetricsID.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/storage/RangeKeyedCache.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

// Measures the columns of pipe tables and keeps the results per table range
// and style metrics, at most `maximumEntries` tables, evicting the least
// recently used. Widths are 16.16 fixed point rounded up to the bucket, so
// small changes of content still find equal column widths. Registered with
// a document's shift registry, it drops the tables an edit touches. Not
// synchronised: one thread uses an instance.
class TableMeasurement final : public RangeKeyedCache {
public:
    // Eight points: the quantum canvas and PDF export measure with.
    static constexpr int32_t widthBucketQ16 = 524288;
    static constexpr std::size_t maximumEntries = 64;

    struct Columns {
        std::vector<int32_t> widths;        // preferred: the widest cell content on one line
        std::vector<int32_t> minimumWidths; // the widest word of any cell
        int rowsMeasured = 0;
        StyleMetricsID styleMetrics;

        friend bool operator==(const Columns&, const Columns&) = default;
    };

    struct Entry {
        ByteRange tableRange;
        Columns columns;
        uint64_t stamp = 0; // the use counter at its last use

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // A quantum below 1 counts as 1.
    explicit TableMeasurement(int32_t bucketQuantum);

    // The columns measured for this range in these metrics; refreshes the entry's use.
    std::optional<Columns> lookup(ByteRange tableRange, const StyleMetricsID& metrics);

    // Measures the table's cells from span index `from` on (header cells in
    // the table header style, body cells in the body style), at most
    // `rowLimit` rows; with a run table cell by cell run and word, otherwise
    // each cell at once. Merges with an earlier result for the same range
    // and metrics and stores the columns.
    Columns measure(ByteRange tableRange, std::span<const SyntaxSpan> spans, const MarkdownSource& source,
                    const EditorTextMeasuring& measurer, const StyleMetricsID& metrics,
                    int rowLimit = std::numeric_limits<int>::max(), std::size_t from = 0,
                    const EditorInlineRunTable* runs = nullptr);

    void apply(const EditShift& shift) override;

    const std::vector<Entry>& entries() const { return entries_; }
    int32_t bucket() const { return bucket_; }
    uint64_t stamp() const { return stamp_; }

private:
    std::vector<Entry> entries_;
    int32_t bucket_;
    uint64_t stamp_ = 0;
};

} // namespace velto
