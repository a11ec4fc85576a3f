/*
 * Feeds input-method events into the canvas's composition and answers the input method's queries.
 * Committed text goes through insertText and preedit text through setMarkedText, which share
 * composition_ as the open state. Text typed with no composition open takes the ordinary edit
 * route instead. After a change, updateInputMethod has Qt ask again where the caret is, so the
 * candidate window can follow it.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>

#include "editor/commands/EditorCommandEdits.hpp"
#include "editor/editing/EditorTypingCommands.hpp"

namespace velto {

// The canvas as its own input-method client. Marked text lives in the
// composition and reaches the document only when committed; no document
// text or byte offset is handed to the input method.

void VeltoMacCanvasView::insertText(std::string_view text) {
    if (!acceptsEditing()) {
        beepIfVisible();
        return;
    }
    if (text.empty()) return;
    // Committed text replaces the marked text and closes the composition, so it becomes one commit
    // rather than a second insertion beside the marked text. This path returns before typing
    // substitutions run.
    if (composition_ && composition_->isComposing()) {
        if (auto marked = composition_->setMarkedText(EditorCommandEdits::bytesOf(text), {0, 0}); !marked)
            return reportCompositionError(marked.error());
        if (auto committed = composition_->commit(); !committed) return reportCompositionError(committed.error());
        refreshAfterEdit();
        updateInputMethod();
        return;
    }
    if (editPath_) {
        // The step-over gets the first chance at the text; when it yields a plan, that plan is
        // applied instead of inserting the text literally.
        const EditorSelection selection = editPath_->selection();
        if (auto stepOver = EditorTypingCommands::closingFenceStepOver(EditorCommandEdits::bytesOf(text), selection,
                                                                        *editPath_->source(), spans_)) {
            applyEditPlan(std::move(*stepOver));
            return;
        }
    }
    // A lone newline gets the structural undo class, other text the typing class. Substitutions
    // run after the insertion because they follow the typed text.
    insertLiteralText(text, text == "\n" ? UndoCoalescingClass::structural : UndoCoalescingClass::typing);
    if (textCheckingBridge_) textCheckingBridge_->applyTypingSubstitutions(text);
}

void VeltoMacCanvasView::setMarkedText(std::string_view text) {
    if (!acceptsEditing()) {
        beepIfVisible();
        return;
    }
    if (composition_) {
        // The count is in UTF-8 bytes, not characters: "é" gives {0, 2}, which spans the whole
        // marked text. A refused update is reported, and the caret and input method are still
        // refreshed.
        const auto count = static_cast<int64_t>(text.size());
        if (auto marked = composition_->setMarkedText(EditorCommandEdits::bytesOf(text), {0, count}); !marked)
            reportCompositionError(marked.error());
    }
    restartCaretBlink();
    update();
    updateInputMethod();
}

void VeltoMacCanvasView::unmarkText() {
    if (composition_) {
        // A failed commit returns early, so the refresh below runs only after a successful commit
        // or when there is no composition object.
        if (auto committed = composition_->commit(); !committed) return reportCompositionError(committed.error());
    }
    refreshAfterEdit();
    updateInputMethod();
}

VeltoMacCanvasView::TextInputRange VeltoMacCanvasView::selectedRange() const {
    if (!editPath_) return {0, 0};
    const ByteRange range = editPath_->selection().range();
    return {static_cast<int64_t>(range.lowerBound), static_cast<int64_t>(range.count())};
}

// The location is where the replaced text starts in the document, but the length is that of the
// marked bytes. Three marked bytes replacing 10..<14 give {10, 3}.
VeltoMacCanvasView::TextInputRange VeltoMacCanvasView::markedRange() const {
    if (!composition_ || !composition_->marked()) return {TextInputRange::notFound, 0};
    const MarkedText& marked = *composition_->marked();
    return {static_cast<int64_t>(marked.replacedRange.lowerBound), static_cast<int64_t>(marked.bytes.size())};
}

bool VeltoMacCanvasView::hasMarkedText() const { return composition_ && composition_->isComposing(); }

// Only an over-capacity composition gets the limit notice with its observed and allowed sizes;
// other composition errors and edit path failures share the general refusal.
void VeltoMacCanvasView::reportCompositionError(const std::variant<CompositionError, EditPathFailure>& error) {
    if (const auto* composition = std::get_if<CompositionError>(&error);
        composition && composition->code == CompositionError::Code::overCapacity) {
        showLimitNotice(VeltoLimitNotice{
            "KX-LIM-026", "Marked text was refused and the last accepted composition was preserved", std::nullopt,
            composition->observed, composition->allowed});
        return;
    }
    announceRefusal("That marked-text update was invalid, so nothing was changed.");
}

void VeltoMacCanvasView::inputMethodEvent(QInputMethodEvent* event) {
    event->accept();
    if (!acceptsEditing()) {
        beepIfVisible();
        return;
    }
    const std::string commit = event->commitString().toStdString();
    const std::string preedit = event->preeditString().toStdString();
    // The commit must come before the preedit: one event can finish a composition and start the
    // next, and the reverse order would make insertText replace the new marked text.
    if (!commit.empty()) insertText(commit);
    if (!preedit.empty()) {
        setMarkedText(preedit);
    } else if (commit.empty() && hasMarkedText()) {
        // Qt has no open but empty composition: both strings empty end it.
        composition_->cancel();
        restartCaretBlink();
        update();
        updateInputMethod();
    }
}

QVariant VeltoMacCanvasView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImEnabled: return acceptsEditing();
    // Surrounding text is reported as empty, so cursor and anchor stay at 0 to agree with it.
    case Qt::ImSurroundingText: return QString();
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: return 0;
    case Qt::ImHints: return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImInputItemClipRectangle: return QRectF(rect());
    case Qt::ImCursorRectangle: return inputCursorRectangle();
    default: return QWidget::inputMethodQuery(query);
    }
}

// Where the candidate window goes, in widget coordinates: one point wide at
// the start of the composition, else at the selection's focus.
QRectF VeltoMacCanvasView::inputCursorRectangle() const {
    std::optional<QRectF> caret;
    if (editPath_) {
        // Relies on an open composition having a marked value, since it is dereferenced unchecked.
        const uint64_t at = hasMarkedText() ? composition_->marked()->replacedRange.lowerBound
                                            : editPath_->selection().focus;
        caret = const_cast<VeltoMacCanvasView*>(this)->caretRect(at);
    }
    // With no caret rectangle, a 1 by 20 box at the column's leading inset still gives the
    // candidate window a place.
    if (!caret) return QRectF(columnLeadingInset(), 0, 1, 20);
    // Subtracting the clip origin turns document coordinates into widget ones: a caret at y 500
    // with the clip at 480 lands at 20.
    return QRectF(caret->x(), caret->y() - clipOriginY(), 1, caret->height());
}

void VeltoMacCanvasView::updateInputMethod() {
    // Qt's input method object is shared by the application and serves the focused object, so an
    // unfocused canvas leaves it alone.
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImInputItemClipRectangle);
}

void VeltoMacCanvasView::updateInputMethodEnabled() {
    // The attribute stays on even when editing is refused; the ImEnabled query carries the actual
    // answer.
    setAttribute(Qt::WA_InputMethodEnabled, true);
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

// No composition stays open behind another window, holding off live edits.
void VeltoMacCanvasView::endCompositionOnFocusLoss() {
    if (!hasMarkedText()) return;
    // Qt is asked first, which may end the composition through inputMethodEvent. If it is still
    // open afterwards, unmarkText commits it directly.
    QGuiApplication::inputMethod()->commit();
    if (hasMarkedText()) unmarkText();
}

} // namespace velto
