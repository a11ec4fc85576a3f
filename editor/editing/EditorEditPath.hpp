#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "editor/editing/EditPathError.hpp"
#include "editor/editing/EditPlan.hpp"
#include "editor/editing/EditorAuthoredLineBreaks.hpp"
#include "editor/editing/EditorCommittedMutation.hpp"
#include "editor/editing/EditorSelection.hpp"
#include "editor/editing/UndoHistory.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/ShiftRegistry.hpp"

namespace velto {

// The one mutation path of an open document. Planners describe a change as an
// EditPlan; only apply(), undo() and redo() change the text. Each applies its
// edits to the piece-table source as one batch, publishes one shift per edit
// through the registry, keeps the inputting range and the selection in step,
// records the undo step and reports the change through `didCommitMutation`.
// A refused or failed operation changes nothing: no text, shift, selection,
// history or callback.
//
// Single-threaded; starts no thread, takes no lock.
class EditorEditPath {
public:
    using CommitCallback = std::function<void(const EditorCommittedMutation&)>;

    // Registers the authored line-break cache with `registry`. The selection
    // is stored as given.
    EditorEditPath(std::shared_ptr<PieceTableMarkdownSource> source, std::shared_ptr<ShiftRegistry> registry,
                   EditorSelection selection);
    EditorEditPath(const EditorEditPath&) = delete;
    EditorEditPath& operator=(const EditorEditPath&) = delete;

    // The first fault of `plan` against a text of `byteCount` bytes, if any.
    static std::optional<EditPathError> check(const EditPlan& plan, uint64_t byteCount);

    std::expected<void, EditPathFailure> apply(EditPlan plan);
    // False when there was no step to undo (or redo). On a source error the
    // history's cursor stays where it was, so the step can be tried again.
    std::expected<bool, VeltoPieceTableError> undo();
    std::expected<bool, VeltoPieceTableError> redo();

    // Clamps both ends to the text; true when the move ended the inputting range.
    bool moveSelection(EditorSelection selection);
    void beginInputting(ByteRange range) { inputting_ = range; }
    void endInputting() { inputting_.reset(); }

    // Ends the current run of typing: the next keystroke starts a new undo step.
    // Call it whenever the current stateIdentity() is kept as a baseline (save,
    // journal base, live-edit merge), so later typing cannot merge into the
    // step that serial names and make it disappear.
    void breakCoalescing() { history_.breakCoalescing(); }

    // The identity of the current text state (the history's serial below its cursor).
    uint64_t stateIdentity() const { return history_.stateIdentity(); }

    const std::shared_ptr<PieceTableMarkdownSource>& source() const { return source_; }
    const std::shared_ptr<ShiftRegistry>& registry() const { return registry_; }
    const UndoHistory& history() const { return history_; }
    const EditorAuthoredLineBreaks& authoredLineBreaks() const { return *authoredLineBreaks_; }
    EditorSelection selection() const { return selection_; }
    const std::optional<ByteRange>& inputting() const { return inputting_; }
    const CommitCallback& didCommitMutation() const { return didCommitMutation_; }
    void setDidCommitMutation(CommitCallback callback) { didCommitMutation_ = std::move(callback); }

    // Test seam: sees (and may alter) what the source answered for a plan's
    // batch before the edit path uses it.
    void setBatchObserverForTesting(std::function<void(AppliedBatch&)> observer) {
        batchObserver_ = std::move(observer);
    }

private:
    void publish(const std::vector<EditShift>& shifts);
    void updateInputting(const EditPlan& plan);

    std::shared_ptr<PieceTableMarkdownSource> source_;
    std::shared_ptr<ShiftRegistry> registry_;
    UndoHistory history_;
    std::shared_ptr<EditorAuthoredLineBreaks> authoredLineBreaks_;
    EditorSelection selection_;
    CommitCallback didCommitMutation_;
    std::optional<ByteRange> inputting_;
    std::function<void(AppliedBatch&)> batchObserver_;
};

} // namespace velto
