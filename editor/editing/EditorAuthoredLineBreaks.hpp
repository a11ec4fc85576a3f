#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "markdown/base/ByteRange.hpp"
#include "markdown/source/ByteEdit.hpp"
#include "markdown/storage/EditShift.hpp"
#include "markdown/storage/RangeKeyedCache.hpp"

namespace velto {

// The line feeds the user typed, which layout keeps as soft breaks.
//
// Invariants (checkInvariants): every entry is one byte long; no two entries
// are equal; at most `maximumEntries` entries, oldest first. Entries follow
// edits through the document's ShiftRegistry; an edit that replaces or
// straddles a line feed drops its entry.
class EditorAuthoredLineBreaks final : public RangeKeyedCache {
public:
    static constexpr std::size_t maximumEntries = 512;

    EditorAuthoredLineBreaks() { ranges_.reserve(maximumEntries + 1); }

    // Entries in the order they were recorded.
    const std::vector<ByteRange>& ranges() const { return ranges_; }
    // Entries dropped for room since creation.
    int64_t evictionCount() const { return evictionCount_; }

    // Starts of the entries at or after `range.lowerBound` and before its
    // upper bound, ascending.
    std::vector<uint64_t> offsets(ByteRange range) const;

    // Records the line feeds inserted by `edits` (descending, in the
    // coordinates before them), then evicts the oldest beyond the cap.
    void record(std::span<const ByteEdit> edits);

    void apply(const EditShift& shift) override;

    void checkInvariants() const;

private:
    std::vector<ByteRange> ranges_;
    int64_t evictionCount_ = 0;
};

} // namespace velto
