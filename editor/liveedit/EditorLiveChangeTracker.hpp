#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "editor/editing/EditorCommittedMutation.hpp"
#include "editor/editing/UndoHistory.hpp"
#include "editor/liveedit/EditorLiveLocalChange.hpp"
#include "markdown/base/ByteRange.hpp"

namespace velto {

// Which bytes of the open document differ from the live-edit baseline, as a
// short list of local changes. Follows byte ranges only; never reads bytes.
//
// Invariants kept by folding (not checked for a list given to reset):
//   - localChanges is sorted by the start of currentRange;
//   - consecutive changes do not touch in either space: at least one
//     unchanged byte lies between them;
//   - between two changes the baseline and the document hold the same bytes,
//     so an offset outside every change maps between the spaces by the sum of
//     the deltas of the changes before it;
//   - at most maximumChanges changes; none at all while unavailable.
class EditorLiveChangeTracker {
public:
    static constexpr int64_t maximumChanges = UndoHistory::maximumRecords;

    explicit EditorLiveChangeTracker(bool isAvailable = true) : isAvailable_(isAvailable) {}

    const std::vector<EditorLiveLocalChange>& localChanges() const { return localChanges_; }
    // False once track was lost; live merging then needs a fresh baseline.
    bool isAvailable() const { return isAvailable_; }
    // The only change when there is exactly one.
    std::optional<EditorLiveLocalChange> localChange() const;

    // Each reset makes the tracker available; clearing keeps the storage.
    void reset();
    void reset(std::optional<EditorLiveLocalChange> change);
    void reset(std::vector<EditorLiveLocalChange> changes);
    void invalidate();

    // Folds the mutation's edits in the order it lists them. False (and
    // unavailable, empty) when the tracker was unavailable or a fold failed.
    // With `finalStateMatchesBase` a successful record leaves an empty list.
    bool record(const EditorCommittedMutation& mutation, bool finalStateMatchesBase);

    // Folds one edit replacing document bytes `replaced` with
    // `replacementCount` bytes. On failure (overflow, a negative offset, more
    // than maximumChanges changes) the tracker becomes unavailable and empty.
    bool fold(ByteRange replaced, uint64_t replacementCount);

private:
    bool foldEdit(ByteRange replaced, uint64_t replacementCount);
    std::optional<uint64_t> baselineOffset(uint64_t offset) const;

    std::vector<EditorLiveLocalChange> localChanges_;
    bool isAvailable_ = true;
};

} // namespace velto
