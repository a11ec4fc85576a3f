/*
 * Holds provisional input-method text and turns it into a single edit on commit. New text is
 * validated before anything is stored, so a refusal leaves the earlier state as it was.
 */
#include "editor/editing/EditorComposition.hpp"

namespace velto {

std::string CompositionError::message() const {
    switch (code) {
    case Code::overCapacity:
        return "The composed text is " + std::to_string(observed) + " bytes long, more than the " +
               std::to_string(allowed) + " bytes allowed.";
    case Code::invalidSelectedRange:
        return "The input method's selection lies outside the composed text.";
    }
    return "The composed text was refused.";
}

std::expected<void, CompositionError> EditorComposition::setMarkedText(std::vector<uint8_t> bytes,
                                                                       MarkedText::IndexRange selectedRange) {
    const int64_t count = static_cast<int64_t>(bytes.size());
    if (count > maximumMarkedBytes) return std::unexpected(CompositionError::overCapacity(count, maximumMarkedBytes));
    if (selectedRange.lowerBound < 0 || selectedRange.upperBound > count ||
        selectedRange.lowerBound > selectedRange.upperBound) {
        return std::unexpected(CompositionError::invalidSelectedRange());
    }
    // The first call takes the current selection as the range to replace; later calls keep that
    // range, whatever the selection has become.
    ByteRange replaced = marked_ ? marked_->replacedRange : editPath_->selection().range();
    marked_ = MarkedText{replaced, std::move(bytes), selectedRange};
    return {};
}

std::expected<void, EditPathFailure> EditorComposition::commit() {
    if (!marked_) return {};
    MarkedText text = std::move(*marked_);
    // Cleared before the plan is applied, so the composition is over even when the edit path
    // refuses it.
    marked_.reset();
    // Read before the bytes move into the plan. Replacing 5 to 8 with four bytes puts the caret at
    // 9, just after the new text.
    const uint64_t caret = text.replacedRange.lowerBound + text.bytes.size();
    EditPlan plan{{ByteEdit{text.replacedRange, std::move(text.bytes)}},
                  EditorSelection::caret(caret),
                  UndoCoalescingClass::composition,
                  EditorEditPresentationIntent::none};
    return editPath_->apply(std::move(plan));
}

} // namespace velto
