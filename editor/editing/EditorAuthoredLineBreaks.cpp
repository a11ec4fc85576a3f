/*
 * Keeps the positions of typed line feeds as one-byte ranges, in the order they were recorded.
 * Recording adds entries in the coordinates after the edits, while apply() moves or drops the
 * entries already held. Those older entries must therefore be shifted for the same edits before
 * new ones are recorded, or the list would mix two coordinate systems.
 */
#include "editor/editing/EditorAuthoredLineBreaks.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "markdown/storage/OffsetShift.hpp"

namespace velto {

std::vector<uint64_t> EditorAuthoredLineBreaks::offsets(ByteRange range) const {
    std::vector<uint64_t> result;
    for (const ByteRange& entry : ranges_) {
        if (entry.lowerBound >= range.lowerBound && entry.lowerBound < range.upperBound) {
            result.push_back(entry.lowerBound);
        }
    }
    // Entries stand in recording order, not document order, so the ascending result needs a sort.
    std::sort(result.begin(), result.end());
    return result;
}

void EditorAuthoredLineBreaks::record(std::span<const ByteEdit> edits) {
    int64_t runningDelta = 0;
    // Edits are listed from the end of the document, so walking backwards meets them in ascending
    // order and the running delta holds the shift from those before. Line feeds inserted at 10 and
    // 4 are recorded at 4 and then 11.
    for (std::size_t index = edits.size(); index-- > 0;) {
        const ByteEdit& edit = edits[index];
        // A negative delta wraps when made unsigned, and the modular addition still gives the
        // right offset.
        uint64_t start = edit.replacedRange.lowerBound + static_cast<uint64_t>(runningDelta);
        for (std::size_t k = 0; k < edit.replacement.size(); ++k) {
            if (edit.replacement[k] != 0x0A) continue;
            ByteRange entry{start + k, start + k + 1};
            if (std::find(ranges_.begin(), ranges_.end(), entry) == ranges_.end()) ranges_.push_back(entry);
        }
        runningDelta += edit.delta();
    }
    if (ranges_.size() > maximumEntries) {
        std::size_t excess = ranges_.size() - maximumEntries;
        ranges_.erase(ranges_.begin(), ranges_.begin() + static_cast<std::ptrdiff_t>(excess));
        evictionCount_ += static_cast<int64_t>(excess);
    }
#ifndef NDEBUG
    checkInvariants();
#endif
}

void EditorAuthoredLineBreaks::apply(const EditShift& shift) {
    if (ranges_.empty()) return;
    // Compacts in place: the write index never passes the entry being read, and the order
    // survives, which eviction from the front relies on.
    std::size_t kept = 0;
    for (const ByteRange& entry : ranges_) {
        if (auto moved = OffsetShift::shifted(entry, shift)) ranges_[kept++] = *moved;
    }
    ranges_.resize(kept);
}

void EditorAuthoredLineBreaks::checkInvariants() const {
    auto fail = [](const char* what) {
        std::fprintf(stderr, "EditorAuthoredLineBreaks invariant violated: %s\n", what);
        std::abort();
    };
    if (ranges_.size() > maximumEntries) fail("more entries than the cap");
    for (std::size_t index = 0; index < ranges_.size(); ++index) {
        if (ranges_[index].count() != 1) fail("an entry is not one byte long");
        for (std::size_t other = index + 1; other < ranges_.size(); ++other) {
            if (ranges_[index] == ranges_[other]) fail("two entries are equal");
        }
    }
}

} // namespace velto
