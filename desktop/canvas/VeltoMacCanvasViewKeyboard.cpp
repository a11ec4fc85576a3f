/*
 * Turns key presses into named command selectors and carries them out on the canvas. keyPressEvent
 * asks keyBindingSelectors for the names and passes them to doCommand, which finds the function in
 * commandTable; cut and paste go through the menu's dispatcher, and unbound keys with printable
 * text are inserted. Editing commands work out byte offsets from the selection and source and hand
 * a plan to applyEditPlan. doCommand tests that editing is allowed and that an edit path exists,
 * and several commands rely on that instead of testing again.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QAction>
#include <QKeyEvent>
#include <QString>

#include <unordered_map>
#include <unordered_set>

#include "desktop/canvas/CanvasScrollView.hpp"
#include "desktop/canvas/VeltoMacTextBoundaries.hpp"
#include "desktop/framework/ActionDispatcher.hpp"
#include "editor/commands/features/ListEditing.hpp"
#include "editor/editing/EditorTypingCommands.hpp"
#include "markdown/base/Utf8.hpp"

#include "editor/commands/EditorCommandEdits.hpp"

namespace velto {

// Keys become command selectors, which the canvas performs itself.

using EditorTypingCommands::LiteralDeletionDirection;

namespace {

// Masking with these drops flags such as KeypadModifier, so Enter on the keypad gives the same
// chord as the main key.
constexpr Qt::KeyboardModifiers chordModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Upper-cases the first letter or digit of every word and lower-cases the rest.
std::string capitalized(std::string_view text) {
    const QString source = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QString result;
    bool inWord = false;
    // Walking code points instead of UTF-16 units keeps characters outside the basic plane whole.
    // Digits count as part of a word, so "3RD edition" becomes "3rd Edition"; anything that is
    // neither letter nor digit ends the word, an apostrophe included.
    for (const char32_t scalar : source.toUcs4()) {
        const QString character = QString::fromUcs4(&scalar, 1);
        const bool wordCharacter = QChar::isLetterOrNumber(scalar);
        result += wordCharacter ? (inWord ? character.toLower() : character.toUpper()) : character;
        inWord = wordCharacter;
    }
    return result.toStdString();
}

// The result can differ in byte length from the input, so callers must measure it again.
std::string upperCased(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUpper().toStdString();
}

std::string lowerCased(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

// A key's text may be typed: not empty and free of C0 and C1 controls and DEL.
bool isTypedText(const QString& text) {
    if (text.isEmpty()) return false;
    // Testing single UTF-16 units is enough, since surrogates lie far above both control ranges.
    // Space (0x20) and no-break space (0xA0) are just outside them and pass.
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F)) return false;
    }
    return true;
}

using Command = void (*)(VeltoMacCanvasView&);
using Motion = VeltoMacCanvasView::Motion;

// The motion and the flag are template arguments, so each instance is an ordinary function that
// fits the Command pointer type and needs no captured state.
template <Motion motion, bool extending>
void move(VeltoMacCanvasView& canvas) {
    canvas.performMotion(motion, extending);
}

template <LiteralDeletionDirection direction>
void remove(VeltoMacCanvasView& canvas) {
    canvas.performDeletion(direction);
}

// Several selectors share one function. "cut:" and "paste:" are absent because keyPressEvent sends
// them to the menu instead. A new command that edits text must also be listed in
// isTextChangingSelector.
const std::unordered_map<std::string_view, Command>& commandTable() {
    // The string views point at literals, which live as long as the program, so the table can keep
    // them without copies.
    static const std::unordered_map<std::string_view, Command> table = {
        {"moveLeft:", move<Motion::left, false>},
        {"moveBackward:", move<Motion::left, false>},
        {"moveRight:", move<Motion::right, false>},
        {"moveForward:", move<Motion::right, false>},
        {"moveUp:", move<Motion::up, false>},
        {"moveDown:", move<Motion::down, false>},
        {"moveWordLeft:", move<Motion::wordLeft, false>},
        {"moveWordBackward:", move<Motion::wordLeft, false>},
        {"moveWordRight:", move<Motion::wordRight, false>},
        {"moveWordForward:", move<Motion::wordRight, false>},
        {"moveToBeginningOfLine:", move<Motion::lineStart, false>},
        {"moveToLeftEndOfLine:", move<Motion::lineStart, false>},
        {"moveToEndOfLine:", move<Motion::lineEnd, false>},
        {"moveToRightEndOfLine:", move<Motion::lineEnd, false>},
        {"moveToBeginningOfParagraph:", move<Motion::paragraphStart, false>},
        {"moveToEndOfParagraph:", move<Motion::paragraphEnd, false>},
        {"moveToBeginningOfDocument:", move<Motion::documentStart, false>},
        {"moveToEndOfDocument:", move<Motion::documentEnd, false>},
        {"pageUp:", move<Motion::pageUp, false>},
        {"scrollPageUp:", move<Motion::pageUp, false>},
        {"pageDown:", move<Motion::pageDown, false>},
        {"scrollPageDown:", move<Motion::pageDown, false>},
        {"moveLeftAndModifySelection:", move<Motion::left, true>},
        {"moveBackwardAndModifySelection:", move<Motion::left, true>},
        {"moveRightAndModifySelection:", move<Motion::right, true>},
        {"moveForwardAndModifySelection:", move<Motion::right, true>},
        {"moveUpAndModifySelection:", move<Motion::up, true>},
        {"moveDownAndModifySelection:", move<Motion::down, true>},
        {"moveWordLeftAndModifySelection:", move<Motion::wordLeft, true>},
        {"moveWordBackwardAndModifySelection:", move<Motion::wordLeft, true>},
        {"moveWordRightAndModifySelection:", move<Motion::wordRight, true>},
        {"moveWordForwardAndModifySelection:", move<Motion::wordRight, true>},
        {"moveToBeginningOfLineAndModifySelection:", move<Motion::lineStart, true>},
        {"moveToLeftEndOfLineAndModifySelection:", move<Motion::lineStart, true>},
        {"moveToEndOfLineAndModifySelection:", move<Motion::lineEnd, true>},
        {"moveToRightEndOfLineAndModifySelection:", move<Motion::lineEnd, true>},
        {"moveToBeginningOfParagraphAndModifySelection:", move<Motion::paragraphStart, true>},
        {"moveToEndOfParagraphAndModifySelection:", move<Motion::paragraphEnd, true>},
        {"moveToBeginningOfDocumentAndModifySelection:", move<Motion::documentStart, true>},
        {"moveToEndOfDocumentAndModifySelection:", move<Motion::documentEnd, true>},
        {"pageUpAndModifySelection:", move<Motion::pageUp, true>},
        {"pageDownAndModifySelection:", move<Motion::pageDown, true>},
        {"moveParagraphBackwardAndModifySelection:", [](VeltoMacCanvasView& c) { c.extendSelectionByParagraph(true); }},
        {"moveParagraphForwardAndModifySelection:", [](VeltoMacCanvasView& c) { c.extendSelectionByParagraph(false); }},
        {"selectAll:", [](VeltoMacCanvasView& c) { c.selectAll(); }},
        {"selectWord:", [](VeltoMacCanvasView& c) { c.selectWordCommand(); }},
        {"selectLine:", [](VeltoMacCanvasView& c) { c.selectLineCommand(); }},
        {"selectParagraph:", [](VeltoMacCanvasView& c) { c.selectParagraphCommand(); }},
        {"copy:", [](VeltoMacCanvasView& c) { c.copy(nullptr); }},
        {"cancelOperation:", [](VeltoMacCanvasView& c) {
             if (c.findIsShowing()) c.hideFindBar(nullptr);
         }},
        {"scrollToBeginningOfDocument:", [](VeltoMacCanvasView& c) { c.scrollRectToVisible(QRectF(0, 0, 1, 1)); }},
        {"scrollToEndOfDocument:", [](VeltoMacCanvasView& c) {
             // Asks for the last unit of the canvas height; the clamp keeps y at 0 when the frame
             // is less than one unit high.
             c.scrollRectToVisible(QRectF(0, std::max(c.frameHeight() - 1, 0.0), 1, 1));
         }},
        {"centerSelectionInVisibleArea:", [](VeltoMacCanvasView& c) { c.centerSelectionInVisibleArea(); }},
        {"deleteBackward:", remove<LiteralDeletionDirection::backwardCharacter>},
        {"deleteForward:", remove<LiteralDeletionDirection::forwardCharacter>},
        {"deleteWordBackward:", remove<LiteralDeletionDirection::backwardWord>},
        {"deleteWordForward:", remove<LiteralDeletionDirection::forwardWord>},
        {"deleteToBeginningOfLine:", remove<LiteralDeletionDirection::toLineStart>},
        {"deleteToEndOfLine:", remove<LiteralDeletionDirection::toLineEnd>},
        {"deleteToBeginningOfParagraph:", remove<LiteralDeletionDirection::toParagraphStart>},
        {"deleteToEndOfParagraph:", remove<LiteralDeletionDirection::toParagraphEnd>},
        {"deleteBackwardByDecomposingPreviousCharacter:", [](VeltoMacCanvasView& c) { c.deleteBackwardDecomposing(); }},
        {"insertNewline:", [](VeltoMacCanvasView& c) { c.insertContextualReturn(); }},
        {"insertNewlineIgnoringFieldEditor:", [](VeltoMacCanvasView& c) { c.insertContextualReturn(); }},
        {"insertParagraphSeparator:", [](VeltoMacCanvasView& c) { c.insertContextualReturn(); }},
        {"insertLineBreak:", [](VeltoMacCanvasView& c) { c.insertAuthoredLineBreak(); }},
        {"insertTab:", [](VeltoMacCanvasView& c) { c.insertTabOrIndent(); }},
        {"insertTabIgnoringFieldEditor:", [](VeltoMacCanvasView& c) { c.insertTabOrIndent(); }},
        {"insertBacktab:", [](VeltoMacCanvasView& c) { c.outdentListItems(); }},
        {"transpose:", [](VeltoMacCanvasView& c) { c.transposeCharacters(); }},
        {"uppercaseWord:", [](VeltoMacCanvasView& c) { c.changeCaseOfWords(upperCased); }},
        {"lowercaseWord:", [](VeltoMacCanvasView& c) { c.changeCaseOfWords(lowerCased); }},
        {"capitalizeWord:", [](VeltoMacCanvasView& c) { c.capitalizeWords(); }},
    };
    return table;
}

} // namespace

// doCommand uses this list to turn away edits while the canvas does not accept them. An editing
// selector left out would get past that test.
bool VeltoMacCanvasView::isTextChangingSelector(std::string_view selector) {
    static const std::unordered_set<std::string_view> selectors = {
        "insertNewline:",
        "insertNewlineIgnoringFieldEditor:",
        "insertLineBreak:",
        "insertTab:",
        "insertTabIgnoringFieldEditor:",
        "insertBacktab:",
        "insertParagraphSeparator:",
        "deleteBackward:",
        "deleteBackwardByDecomposingPreviousCharacter:",
        "deleteForward:",
        "deleteWordBackward:",
        "deleteWordForward:",
        "deleteToBeginningOfLine:",
        "deleteToEndOfLine:",
        "deleteToBeginningOfParagraph:",
        "deleteToEndOfParagraph:",
        "transpose:",
        "uppercaseWord:",
        "lowercaseWord:",
        "capitalizeWord:",
    };
    return selectors.contains(selector);
}

// Returns the selectors for a key in the order they must run, or an empty list for an unbound key.
// The tests compare the whole chord, so Control with Alt matches neither the plain nor the control
// case.
std::vector<std::string_view> VeltoMacCanvasView::keyBindingSelectors(int key, Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers chord = modifiers & chordModifiers;
    const bool shift = chord.testFlag(Qt::ShiftModifier);
    const Qt::KeyboardModifiers withoutShift = chord & ~Qt::KeyboardModifiers(Qt::ShiftModifier);
    // Shift is left out of this test, so plain also holds with Shift down; cases where Shift has
    // another meaning compare chord itself.
    const bool plain = withoutShift == Qt::NoModifier;
    const bool control = withoutShift == Qt::ControlModifier;
    // The plain selector, or its extending form with Shift.
    auto pick = [shift](std::string_view unshifted, std::string_view shifted) -> std::vector<std::string_view> {
        return {shift ? shifted : unshifted};
    };
    switch (key) {
    case Qt::Key_Left:
        if (plain) return pick("moveLeft:", "moveLeftAndModifySelection:");
        if (control) return pick("moveWordLeft:", "moveWordLeftAndModifySelection:");
        break;
    case Qt::Key_Right:
        if (plain) return pick("moveRight:", "moveRightAndModifySelection:");
        if (control) return pick("moveWordRight:", "moveWordRightAndModifySelection:");
        break;
    case Qt::Key_Up:
        if (plain) return pick("moveUp:", "moveUpAndModifySelection:");
        // The step back comes first so that a caret already at a paragraph's start leaves it, and
        // the second selector then goes to the start of the one before. With the second alone,
        // repeated presses would stay in place. Control+Down mirrors this with a step forward.
        if (control && !shift) return {"moveBackward:", "moveToBeginningOfParagraph:"};
        if (control) return {"moveParagraphBackwardAndModifySelection:"};
        break;
    case Qt::Key_Down:
        if (plain) return pick("moveDown:", "moveDownAndModifySelection:");
        if (control && !shift) return {"moveForward:", "moveToEndOfParagraph:"};
        if (control) return {"moveParagraphForwardAndModifySelection:"};
        break;
    case Qt::Key_Home:
        if (plain) return pick("moveToBeginningOfLine:", "moveToBeginningOfLineAndModifySelection:");
        if (control) return pick("moveToBeginningOfDocument:", "moveToBeginningOfDocumentAndModifySelection:");
        break;
    case Qt::Key_End:
        if (plain) return pick("moveToEndOfLine:", "moveToEndOfLineAndModifySelection:");
        if (control) return pick("moveToEndOfDocument:", "moveToEndOfDocumentAndModifySelection:");
        break;
    case Qt::Key_PageUp:
        if (plain) return pick("pageUp:", "pageUpAndModifySelection:");
        break;
    case Qt::Key_PageDown:
        if (plain) return pick("pageDown:", "pageDownAndModifySelection:");
        break;
    case Qt::Key_Backspace:
        // Shift+Backspace deletes one character as well, because plain ignores Shift.
        if (plain) return {"deleteBackward:"};
        if (control) return pick("deleteWordBackward:", "deleteToBeginningOfLine:");
        break;
    case Qt::Key_Delete:
        // Shift+Delete means cut here, so both forms are told apart by the full chord.
        if (chord == Qt::NoModifier) return {"deleteForward:"};
        if (chord == Qt::ShiftModifier) return {"cut:"};
        if (control) return pick("deleteWordForward:", "deleteToEndOfLine:");
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (plain) return pick("insertNewline:", "insertLineBreak:");
        break;
    case Qt::Key_Tab:
        if (chord == Qt::NoModifier) return {"insertTab:"};
        if (chord == Qt::ShiftModifier) return {"insertBacktab:"};
        break;
    case Qt::Key_Backtab:
        // Qt usually reports Shift+Tab as Key_Backtab; the binding holds whether or not the Shift
        // flag comes with it.
        if (chord == Qt::ShiftModifier || chord == Qt::NoModifier) return {"insertBacktab:"};
        break;
    case Qt::Key_Escape:
        if (chord == Qt::NoModifier) return {"cancelOperation:"};
        break;
    case Qt::Key_Insert:
        if (chord == Qt::ControlModifier) return {"copy:"};
        if (chord == Qt::ShiftModifier) return {"paste:"};
        break;
    default: break;
    }
    return {};
}

// Tells beforehand whether keyPressEvent would handle the event, so both must follow the same
// rules: a bound key, or printable text without Control, Alt or Meta.
bool VeltoMacCanvasView::takesKey(const QKeyEvent& event) {
    if (!keyBindingSelectors(event.key(), event.modifiers()).empty()) return true;
    return (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == Qt::NoModifier &&
           isTypedText(event.text());
}

// Returning false stops Qt from moving the focus on Tab and Shift+Tab, so these keys reach
// keyPressEvent.
bool VeltoMacCanvasView::focusNextPrevChild(bool) { return false; }

void VeltoMacCanvasView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers chord = event->modifiers() & chordModifiers;
    const bool onlyShift = chord == Qt::ShiftModifier;
    const bool composing = composition_ && composition_->isComposing();
    // keyBindingSelectors gives the same selectors for these chords, and that route is taken while
    // text is being composed. A change to one of the two must be made in the other, or the keys
    // would act differently during composition.
    if (!composing && onlyShift) {
        const int key = event->key();
        if (key == Qt::Key_Backtab || key == Qt::Key_Tab) return doCommand("insertBacktab:");
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return doCommand("insertLineBreak:");
    }
    const std::vector<std::string_view> selectors = keyBindingSelectors(event->key(), event->modifiers());
    if (!selectors.empty()) {
        // A key may have two selectors, and the second starts from the selection the first one
        // left.
        for (const std::string_view selector : selectors) {
            if (selector == "paste:" || selector == "cut:")
                sendMenuAction(selector);
            else
                doCommand(selector);
        }
        return;
    }
    if ((chord & ~Qt::KeyboardModifiers(Qt::ShiftModifier)) == Qt::NoModifier && isTypedText(event->text())) {
        insertText(event->text().toStdString());
        return;
    }
    // An ignored event goes on to the parent widget, which may have a use for it.
    event->ignore();
}

// The clipboard actions travel as the menu's do, so whoever answers the menu answers the key.
void VeltoMacCanvasView::sendMenuAction(std::string_view action) {
    // The action lives only for this call and carries nothing but the name for the dispatcher to
    // act on.
    QAction item;
    ActionDispatcher::setActionName(item, action);
    ActionDispatcher().perform(item);
}

void VeltoMacCanvasView::doCommand(std::string_view selector) {
    // The hook sees every selector, also those refused or unknown below.
    if (onCommandForTesting) onCommandForTesting(selector);
    if (!acceptsEditing() && isTextChangingSelector(selector)) {
        beepIfVisible();
        return;
    }
    // Commands such as insertContextualReturn use editPath_ without a test of their own, so this
    // check must stay ahead of the lookup.
    if (!editPath_) return;
    const auto& table = commandTable();
    // A selector without an entry does nothing, and no refusal is announced.
    if (const auto found = table.find(selector); found != table.end()) found->second(*this);
}

void VeltoMacCanvasView::selectAll() {
    if (!editPath_) return;
    goalColumn_.reset();
    moveSelection(EditorSelection{0, editPath_->source()->byteCount()});
    updateCaretOverlay(false);
    update();
}

// Common end of the word, line and paragraph commands. The goal column is dropped so that one
// remembered before the command does not carry over to the new selection.
void VeltoMacCanvasView::finishSelectionCommand(EditorSelection selection) {
    goalColumn_.reset();
    moveSelection(selection);
    selectionDidChange();
    update();
}

void VeltoMacCanvasView::selectWordCommand() {
    if (!editPath_) return;
    const ByteRange range = VeltoMacTextBoundaries(*editPath_->source()).wordRange(editPath_->selection().range());
    finishSelectionCommand({range.lowerBound, range.upperBound});
}

// Works on display lines, so a wrapped paragraph yields just the row with the focus, and nothing
// happens without a layout.
void VeltoMacCanvasView::selectLineCommand() {
    if (!editPath_ || !layoutResult_) return;
    const MarkdownSource& source = *editPath_->source();
    const VeltoMacTextBoundaries boundaries(source);
    const EditorSelection selection = editPath_->selection();
    uint64_t offset = selection.focus;
    // With a backward selection whose focus is just after a line feed, the line before is taken.
    // In "ab\ncd" with anchor 5 and focus 3, the offset becomes 2, which is on "ab".
    if (selection.anchor > selection.focus && offset > 0 && boundaries.isLineFeed(offset - 1)) offset -= 1;
    const auto line = caretLine(*layoutResult_, offset);
    if (!line) return;
    const ByteRange range = line->sourceRange;
    // An empty line whose line feed is the last one in the document gets a caret instead of a
    // selection. In "ab\n\ncd" that is the line at offset 3.
    if (range.isEmpty() && boundaries.isLineFeed(range.lowerBound) &&
        !source.scanForward(range.lowerBound + 1, [](uint8_t byte) { return byte == '\n'; }))
        return finishSelectionCommand(EditorSelection::caret(range.lowerBound));
    // The line feed is selected with its line: a caret in "ab" of "ab\ncd" selects 0 to 3. A row
    // that ends by wrapping has no line feed there and stops at its own end.
    const uint64_t end = range.upperBound + (boundaries.isLineFeed(range.upperBound) ? 1 : 0);
    finishSelectionCommand({range.lowerBound, end});
}

// A paragraph here is the text between line feeds, and every one the selection touches is taken
// whole, together with the last one's line feed.
void VeltoMacCanvasView::selectParagraphCommand() {
    if (!editPath_) return;
    const VeltoMacTextBoundaries boundaries(*editPath_->source());
    const ByteRange range = editPath_->selection().range();
    const uint64_t start = boundaries.lineStart(range.lowerBound);
    // The last selected byte counts, not the end offset, so a selection that stops just after a
    // line feed does not pull in the next line. For 0 to 3 in "ab\ncd", last is 2 and the result
    // stays 0 to 3.
    const uint64_t last = range.isEmpty() ? range.lowerBound : range.upperBound - 1;
    uint64_t end = std::max(start, boundaries.lineEnd(last));
    if (boundaries.isLineFeed(end)) end += 1;
    finishSelectionCommand({start, end});
}

// The laid-out display line holding an offset, when the band covers it.
std::optional<ByteRange> VeltoMacCanvasView::displayLineRange(uint64_t offset) const {
    if (!layoutResult_) return std::nullopt;
    const ByteRange covered = layoutResult_->coveredRange;
    if (offset < covered.lowerBound || offset > covered.upperBound) return std::nullopt;
    const auto line = caretLine(*layoutResult_, offset);
    // caretLine's answer is checked against the offset again, so a line that does not hold it is
    // not used. Both ends are inclusive, because a caret at the end of a line still belongs to it.
    if (!line || offset < line->sourceRange.lowerBound || offset > line->sourceRange.upperBound) return std::nullopt;
    return line->sourceRange;
}

// Works out how far the deletion reaches from the focus and leaves the actual edit to
// contextualDeletion, which also gets the selection, the spans and the mode. All offsets are bytes
// in the source.
void VeltoMacCanvasView::performDeletion(LiteralDeletionDirection direction) {
    if (!editPath_) return;
    goalColumn_.reset();
    const MarkdownSource& source = *editPath_->source();
    const VeltoMacTextBoundaries boundaries(source);
    const uint64_t f = editPath_->selection().focus;
    const uint64_t n = source.byteCount();
    uint64_t destination = f;
    switch (direction) {
    case LiteralDeletionDirection::backwardCharacter:
        // The ends of the document are handled here, so no boundary is asked for before 0 or past
        // the last byte.
        destination = f == 0 ? 0 : boundaries.previousCharacterBoundary(f);
        break;
    case LiteralDeletionDirection::forwardCharacter:
        destination = f >= n ? n : boundaries.nextCharacterBoundary(f);
        break;
    case LiteralDeletionDirection::backwardWord: destination = boundaries.previousWordBoundary(f); break;
    case LiteralDeletionDirection::forwardWord: destination = boundaries.nextWordBoundary(f); break;
    case LiteralDeletionDirection::toLineStart: {
        // Outside the laid-out band the physical line stands in for the display line.
        const auto line = displayLineRange(f);
        // The clamp keeps a backward deletion from reaching past the caret, whatever line was
        // found.
        destination = std::min(line ? line->lowerBound : boundaries.lineStart(f), f);
        break;
    }
    case LiteralDeletionDirection::toLineEnd: {
        const auto line = displayLineRange(f);
        uint64_t end = line ? line->upperBound : boundaries.lineEnd(f);
        // At the end of a line the line feed itself is the target, so a second press joins the
        // lines. In "ab\ncd" a focus of 0 gives 2, and a focus of 2 gives 3.
        if (end == f && boundaries.isLineFeed(end)) end += 1;
        destination = std::max(end, f);
        break;
    }
    case LiteralDeletionDirection::toParagraphStart: destination = boundaries.lineStart(f); break;
    case LiteralDeletionDirection::toParagraphEnd:
        destination = boundaries.lineEnd(f);
        if (destination == f && boundaries.isLineFeed(destination)) destination += 1;
        break;
    }

    std::optional<uint64_t> visibleDestination;
    const auto& presentations = runTable_.inlineCodePresentations();
    // In rendered mode a caret beside inline code should delete a visible character and not a
    // marker. For "`ab`" with the caret at 4, the plain destination is 3, the start of the closing
    // marker, while the visible one is 2, before "b". Going forward from 0 it is 2 instead of 1.
    if (mode_ == Mode::rendered) {
        for (const EditorInlineCodePresentation& code : presentations) {
            if (code.visibleContent.isEmpty()) continue;
            if (direction == LiteralDeletionDirection::backwardCharacter && code.closingMarker.upperBound == f) {
                visibleDestination = boundaries.previousCharacterBoundary(code.visibleContent.upperBound);
                break;
            }
            if (direction == LiteralDeletionDirection::forwardCharacter && code.openingMarker.lowerBound == f) {
                visibleDestination = boundaries.nextCharacterBoundary(code.visibleContent.lowerBound);
                break;
            }
        }
    }
    auto plan = EditorTypingCommands::contextualDeletion(editPath_->selection(), source, direction, destination, spans_,
                                                         mode_ == Mode::rendered, editPath_->inputting(),
                                                         visibleDestination, presentations);
    // No plan means there is nothing to change, and the document stays as it is.
    if (plan) applyEditPlan(std::move(*plan));
}

void VeltoMacCanvasView::deleteBackwardDecomposing() {
    if (!editPath_) return;
    const EditorSelection selection = editPath_->selection();
    // Decomposing applies to a caret only; a selection is deleted in the ordinary way.
    if (!selection.isCaret()) return performDeletion(LiteralDeletionDirection::backwardCharacter);
    const auto edit = VeltoMacTextBoundaries(*editPath_->source()).decomposingDeletion(selection.focus);
    if (!edit) return;
    goalColumn_.reset();
    // The edit may put bytes back in place of those removed, so it is a replacement with its own
    // caret, yet it is classed with deletions for undo.
    applyEditPlan(EditorTypingCommands::literalReplacement(edit->range, EditorCommandEdits::bytesOf(edit->replacement),
                                                           EditorSelection::caret(edit->caret),
                                                           UndoCoalescingClass::deletion));
}

void VeltoMacCanvasView::insertContextualReturn() {
    applyEditPlan(EditorTypingCommands::contextualReturn(editPath_->selection(), *editPath_->source(),
                                                         editPath_->inputting(), spans_, currentParseContext_));
}

// Inserts the bare line feed without asking contextualReturn, so the list and other context rules
// of a normal Return play no part.
void VeltoMacCanvasView::insertAuthoredLineBreak() {
    applyEditPlan(EditorTypingCommands::literalInsertion({'\n'}, editPath_->selection(), UndoCoalescingClass::structural,
                                                         EditorEditPresentationIntent::authoredLineBreaks));
}

void VeltoMacCanvasView::insertTabOrIndent() {
    // Tab indents when ListEditing has a plan for the selection; otherwise it types a tab
    // character.
    if (auto plan = ListEditing::indent(editPath_->selection(), *editPath_->source(), spans_))
        applyEditPlan(std::move(*plan));
    else
        insertLiteralText("\t", UndoCoalescingClass::typing);
}

void VeltoMacCanvasView::outdentListItems() {
    // Without a plan Shift+Tab does nothing: unlike Tab it has no character to fall back on.
    if (auto plan = ListEditing::outdent(editPath_->selection(), *editPath_->source(), spans_))
        applyEditPlan(std::move(*plan));
}

void VeltoMacCanvasView::centerSelectionInVisibleArea() {
    const auto rect = caretRect(editPath_->selection().focus);
    if (!rect) return;
    const double half = visibleRect().height() / 2;
    // Grows the caret's rectangle by half the view's height on both sides, so that showing it puts
    // the caret near the middle. A caret from 1000 to 1020 in a view 600 high becomes 700 to 1320.
    scrollRectToVisible(rect->adjusted(0, -half, 0, half));
}

void VeltoMacCanvasView::scrollRectToVisible(const QRectF& rect) {
    if (CanvasScrollView* scrollView = enclosingScrollView()) scrollView->scrollRectToVisible(rect);
}

// Swaps the characters on both sides of the caret and moves past them: "abc" with the caret at 1
// becomes "bac" with the caret at 2. It needs a caret that is not at the document's start.
void VeltoMacCanvasView::transposeCharacters() {
    if (!editPath_) return;
    const EditorSelection selection = editPath_->selection();
    if (!selection.isCaret() || selection.focus == 0) return;
    const MarkdownSource& source = *editPath_->source();
    const VeltoMacTextBoundaries boundaries(source);
    const uint64_t c = selection.focus;
    auto swapped = [&](uint64_t first, uint64_t middle, uint64_t last) {
        // The later part is read first and the earlier one appended. Both keep their bytes, so the
        // total length is unchanged and last is still a valid place for the caret.
        std::vector<uint8_t> bytes = source.readBytes(ByteRange(middle, last));
        const std::vector<uint8_t> before = source.readBytes(ByteRange(first, middle));
        bytes.insert(bytes.end(), before.begin(), before.end());
        goalColumn_.reset();
        applyEditPlan(EditorTypingCommands::literalReplacement(ByteRange(first, last), std::move(bytes),
                                                               EditorSelection::caret(last),
                                                               UndoCoalescingClass::structural));
    };
    // At the end of a line or of the document nothing on the line follows the caret, so the two
    // characters before it are swapped: "ab" with the caret at 2 becomes "ba".
    if (c == source.byteCount() || boundaries.isLineFeed(c)) {
        const uint64_t b = boundaries.previousCharacterBoundary(c);
        const uint64_t a = boundaries.previousCharacterBoundary(b);
        // Fails when fewer than two characters precede the caret, and then nothing is changed.
        if (a < b && b < c) swapped(a, b, c);
        return;
    }
    const uint64_t a = boundaries.previousCharacterBoundary(c);
    const uint64_t d = boundaries.nextCharacterBoundary(c);
    if (a < c && c < d) swapped(a, c, d);
}

void VeltoMacCanvasView::changeCaseOfWords(const std::function<std::string(std::string_view)>& transform) {
    if (!editPath_) return;
    const MarkdownSource& source = *editPath_->source();
    const ByteRange range = VeltoMacTextBoundaries(source).wordRange(editPath_->selection().range());
    if (range.isEmpty()) return;
    // The limit is tested before the text is read, so a huge selection is refused without being
    // copied. A range of exactly the limit still passes.
    if (range.count() > maximumCaseChangeBytes) {
        announceRefusal("Select less than " + std::to_string(maximumCaseChangeBytes / 1024) +
                        " KiB to change its case.");
        return;
    }
    const std::string changed = transform(source.readText(range));
    goalColumn_.reset();
    // The new selection is measured from the changed text, whose length may differ from the old
    // range, so it covers the result exactly and the command can be repeated.
    applyEditPlan(EditorTypingCommands::literalReplacement(
        range, EditorCommandEdits::bytesOf(changed), EditorSelection{range.lowerBound, range.lowerBound + changed.size()},
        UndoCoalescingClass::structural));
}

// The whole range is passed to the transform as one string, so with several words selected each
// gets its own capital.
void VeltoMacCanvasView::capitalizeWords() { changeCaseOfWords(capitalized); }

} // namespace velto
