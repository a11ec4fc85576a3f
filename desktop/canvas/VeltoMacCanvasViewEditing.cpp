/*
 * Turns typing, toggles, undo and selection moves into changes of the document. A command asks a
 * planner for an edit plan, and applyEditPlan carries it out, then refreshes the canvas or
 * announces why it was refused. Undo and redo go to the edit path directly and refresh in the same
 * way. Alongside the edits runs the inputting range, which marks markup still being typed so that
 * it stays visible; it has to be followed by a new layout when it changes. Mode changes out of the
 * view mode first ask the window's document.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cassert>

#include "desktop/canvas/VeltoMacEditingGate.hpp"
#include "desktop/framework/Document.hpp"
#include "desktop/framework/WindowController.hpp"
#include "editor/commands/EditorCommands.hpp"
#include "editor/commands/features/BlockQuoteEditing.hpp"
#include "editor/commands/features/EmphasisEditing.hpp"
#include "editor/commands/features/ListEditing.hpp"
#include "editor/commands/features/ListPresentation.hpp"
#include "editor/editing/EditorLineEndings.hpp"
#include "editor/editing/EditorTypingCommands.hpp"

namespace velto {

// Interaction: links and the caret's place.


// Edit application: every plan goes through applyEditPlan; refusals, undo,
// literal text, the selection move, modes and the formatting toggles.

namespace {

// Used only inside assert, which vanishes under NDEBUG, hence the attribute. Without an
// application object there is no main thread to compare with, and the check passes.
[[maybe_unused]] bool onMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application == nullptr || QThread::currentThread() == application->thread();
}

// One sentence shared by all canvases and created on first use. It has no lock; the accessors
// assert the main thread instead.
std::optional<std::string>& lastRefusalStorage() {
    static std::optional<std::string> sentence;
    return sentence;
}

const VeltoLimitNotice& undoLimitNotice() {
    static const VeltoLimitNotice notice{
        "KX-LIM-018", "The oldest undo actions were released to keep history bounded", {}, {}, {}};
    return notice;
}

// # $ * + - = _ ` ~: text made only of these is markup being typed.
bool isMarkupByte(uint8_t byte) {
    switch (byte) {
    case 0x23: case 0x24: case 0x2A: case 0x2B: case 0x2D: case 0x3D: case 0x5F: case 0x60: case 0x7E:
        return true;
    default:
        return false;
    }
}

// Whether typed markup characters may open markup at `at`. "#", "+" and "-"
// mark blocks only: they are markup where a line's content starts, after
// blanks and the markers of quotes, list items and table delimiter rows, and
// plain characters after other text on the line (a hyphen in a word, a dash
// between words). The other markup characters may open markup anywhere.
bool mayOpenMarkup(std::span<const uint8_t> typed, const MarkdownSource& source, uint64_t at) {
    const auto blockOnly = [](uint8_t byte) { return byte == '#' || byte == '+' || byte == '-'; };
    // One character outside the block-only set is enough: "-*" passes here wherever it is typed,
    // while "--" goes on to the line check.
    if (typed.empty() || !std::ranges::all_of(typed, blockOnly)) return true;
    const auto linePrefix = [](uint8_t byte) {
        switch (byte) {
        case ' ': case '\t': case '>': case '|': case ':': case '#': case '+': case '-': case '*': case '.': case ')':
            return true;
        default:
            return byte >= '0' && byte <= '9';
        }
    };
    // Looks back for the first byte that ends the line or cannot belong to a prefix. After "12. "
    // the scan runs through to the line break, so "-" may open markup; after "well" it stops at
    // the "l" and "-" is plain text. Finding nothing means that the prefix reaches back to the
    // start of the document.
    const std::optional<uint64_t> other =
        source.scanBackward(at, [&](uint8_t byte) { return byte == '\n' || byte == '\r' || !linePrefix(byte); });
    if (!other) return true;
    const uint8_t byte = source.bytes({*other, *other + 1}).byte(*other);
    return byte == '\n' || byte == '\r';
}

void toggleLinePrefix(VeltoMacCanvasView& canvas, std::string_view prefix) {
    const auto& editPath = canvas.editPath();
    if (!editPath) return;
    auto plan = EditorCommands::toggleLinePrefix(prefix, editPath->selection(), *editPath->source());
    // When the planner has no plan, the document is left as it is.
    if (plan) canvas.applyEditPlan(std::move(*plan));
}

} // namespace

const std::optional<std::string>& VeltoMacCanvasView::lastRefusal() {
    assert(onMainThread());
    return lastRefusalStorage();
}

void VeltoMacCanvasView::setLastRefusal(std::optional<std::string> sentence) {
    assert(onMainThread());
    lastRefusalStorage() = std::move(sentence);
}

// Returns whether the plan was applied; callers that set further state depend on this, as a
// refusal changes no text and skips the refresh.
bool VeltoMacCanvasView::applyEditPlan(EditPlan plan) {
    if (!editPath_) return false;
    // Read before the edit, since applying it is what may push old actions out of the history.
    const int64_t evictions = editPath_->history().evictionCount();
    // Planners write line breaks as line feeds; the document keeps its own.
    const auto applied = editPath_->apply(EditorLineEndings::adopting(std::move(plan), *editPath_->source()));
    if (!applied) {
        announceRefusal(applied.error().message());
        return false;
    }
    refreshAfterEdit();
    // The path is tested again because the refresh has run in between. Only a count above the
    // earlier one brings up the notice, so earlier evictions are not reported again.
    if (editPath_ && editPath_->history().evictionCount() > evictions) showLimitNotice(undoLimitNotice());
    return true;
}

void VeltoMacCanvasView::announceRefusal(const std::string& sentence) {
    setLastRefusal(sentence);
    beepIfVisible();
    setToolTip(QString::fromStdString(sentence));
    // The hook is optional; without it the sentence still reaches lastRefusal and the tooltip.
    if (hooks().announce) hooks().announce(sentence, AnnouncementPriority::high);
}

void VeltoMacCanvasView::insertLiteralText(std::string_view text, UndoCoalescingClass coalescing) {
    if (!editPath_) return;
    std::vector<uint8_t> bytes(text.begin(), text.end());
    const EditorSelection selection = editPath_->selection();
    const uint64_t start = selection.range().lowerBound;
    // The range starts empty at the insertion point and is opened before the edit, so that the
    // refresh after the edit already knows of the markup being typed. A range that is already open
    // is kept.
    if (!editPath_->inputting() && std::ranges::all_of(bytes, isMarkupByte) &&
        mayOpenMarkup(bytes, *editPath_->source(), start))
        editPath_->beginInputting(ByteRange{start, start});
    applyEditPlan(EditorTypingCommands::literalInsertion(std::move(bytes), selection, coalescing,
                                                         EditorEditPresentationIntent::none));
}

void VeltoMacCanvasView::moveSelection(EditorSelection selection) {
    if (!editPath_) return;
    // Kept from before the move, to be compared with the placeholder worked out for the new
    // selection.
    const auto previous = activeEmptyListPlaceholder_;
    const bool ended = editPath_->moveSelection(selection);
    accessibilitySelectionDidChange();
    if (mode_ != Mode::rendered) return;
    const auto next = ListPresentation::emptyPlaceholder(editPath_->selection(), spans_, *editPath_->source(),
                                                         editPath_->inputting());
    // Both the inputting range and the placeholder decide what is concealed, so a change in either
    // needs a new layout. Other caret moves do without one.
    if (ended || previous != next) relayoutCurrentBand();
}

const MarkdownSource* VeltoMacCanvasView::editSource() const { return editPath_ ? editPath_->source().get() : nullptr; }

// Gives the start of the next UTF-8 character, or the byte count at the end. Without a document
// the offset comes back unchanged, so a loop stepping with it must stop when there is no progress.
uint64_t VeltoMacCanvasView::nextScalarStart(uint64_t offset) const {
    if (!editPath_) return offset;
    const MarkdownSource& source = *editPath_->source();
    const uint64_t count = source.byteCount();
    const uint64_t from = offset >= count ? count : offset + 1;
    // Continuation bytes have the form 10xxxxxx and are passed over: for a two-byte character at
    // 4, the scan starts at 5, skips it and returns 6.
    return source.scanForward(from, [](uint8_t byte) { return (byte & 0xC0) != 0x80; }).value_or(count);
}

bool VeltoMacCanvasView::toggleTaskBox(ByteRange box, bool preservingSelection) {
    if (!acceptsEditing() || !editPath_) return false;
    auto plan = EditorCommands::toggleTaskBox(box, *editPath_->source());
    if (!plan) return false;
    // Replaces the plan's own selection with the current one, whose offsets are taken as they
    // stand and not shifted for the edit.
    if (preservingSelection) plan->selectionAfter = editPath_->selection();
    return applyEditPlan(std::move(*plan));
}

// Beeps when editing is not accepted. Otherwise the canvas is refreshed whatever the edit path
// returns.
void VeltoMacCanvasView::undo() {
    if (!acceptsEditing()) return beepIfVisible();
    if (!editPath_) return;
    (void)editPath_->undo();
    refreshAfterEdit();
}

void VeltoMacCanvasView::redo() {
    if (!acceptsEditing()) return beepIfVisible();
    if (!editPath_) return;
    (void)editPath_->redo();
    refreshAfterEdit();
}

// ---- Modes ----

void VeltoMacCanvasView::toggleEditing() {
    // Entering an editing mode can be refused by the document, while going back to the view mode
    // needs no permission.
    if (mode_ == Mode::view)
        requestMode(Mode::rendered);
    else
        setMode(Mode::view);
}

void VeltoMacCanvasView::toggleSourceCodeMode() {
    switch (mode_) {
    case Mode::view: return requestMode(Mode::sourceCode);
    // The two editing modes switch directly, since permission is asked for on leaving the view
    // mode.
    case Mode::rendered: return setMode(Mode::sourceCode);
    case Mode::sourceCode: return setMode(Mode::rendered);
    }
}

// Leaving the view mode asks the window's document; a canvas outside a
// document window switches at once.
void VeltoMacCanvasView::requestMode(Mode target) {
    const WindowController* controller = WindowController::of(window());
    auto* gate = controller ? dynamic_cast<VeltoMacEditingGate*>(controller->document()) : nullptr;
    if (gate == nullptr) return setMode(target);
    // The answer may arrive after the canvas is gone; QPointer is then null and nothing happens. A
    // refusal leaves the mode as it is.
    gate->requestEditing(target, true, [canvas = QPointer<VeltoMacCanvasView>(this), target](bool allowed) {
        if (allowed && canvas) canvas->setMode(target);
    });
}

// ---- Formatting toggles ----

void VeltoMacCanvasView::toggleBold() { toggleInline("toggleBold:"); }
void VeltoMacCanvasView::toggleItalic() { toggleInline("toggleItalic:"); }
void VeltoMacCanvasView::toggleStrikethrough() { toggleInline("toggleStrikethrough:"); }
void VeltoMacCanvasView::toggleInlineCode() { toggleInline("toggleInlineCode:"); }

void VeltoMacCanvasView::toggleInline(std::string_view action) {
    if (!editPath_) return beepIfVisible();
    std::optional<std::string> marker;
    if (action == "toggleBold:")
        marker = EmphasisEditing().inlineToggleMarker;
    else if (action == "toggleItalic:")
        marker = "*";
    else if (action == "toggleStrikethrough:")
        marker = "~~";
    else if (action == "toggleInlineCode:")
        marker = "`";
    if (!marker) return beepIfVisible();

    const EditorSelection selection = editPath_->selection();
    auto plan = EditorCommands::toggleInline(*marker, selection, *editPath_->source(), spans_);
    if (!plan) return beepIfVisible();
    // Tells opening a new pair of delimiters from removing or replacing text; only the former
    // leaves something to type between.
    const bool insertsOnly = std::ranges::all_of(plan->edits, [](const ByteEdit& edit) {
        return edit.replacedRange.lowerBound == edit.replacedRange.upperBound && !edit.replacement.empty();
    });
    if (selection.isCaret() && insertsOnly) {
        // Both delimiters stay visible while the user types between them;
        // a refused plan inserted nothing to keep visible.
        const uint64_t c = selection.focus;
        if (applyEditPlan(std::move(*plan)) && editPath_) {
            // With the caret at 10 and "**", the four inserted bytes fill 10 to 14, which is the
            // range kept visible. The edit was refreshed before this range existed, so the band is
            // laid out once more.
            editPath_->beginInputting(ByteRange{c, c + 2 * marker->size()});
            relayoutCurrentBand();
            updateCaretOverlay(true);
        }
    } else {
        applyEditPlan(std::move(*plan));
        // After wrapping a selection or removing delimiters nothing is being typed between them,
        // so they may be concealed again.
        if (editPath_) editPath_->endInputting();
    }
    update();
}

void VeltoMacCanvasView::toggleBlockQuote() {
    toggleLinePrefix(*this, BlockQuoteEditing().linePrefix.value_or("> "));
}

void VeltoMacCanvasView::toggleBulletList() { toggleLinePrefix(*this, ListEditing().linePrefix.value_or("- ")); }

// The task box at the caret or up to 64 bytes before it, else the last one
// before the caret in the parsed band.
void VeltoMacCanvasView::toggleTaskItem() {
    if (!acceptsEditing() || !editPath_) return;
    const uint64_t caret = editPath_->selection().focus;
    const auto isTask = [](const SyntaxSpan& span) { return span.role == MarkdownTokenRole::taskMarker; };
    const SyntaxSpan* found = nullptr;
    for (const SyntaxSpan& span : spans_)
        if (isTask(span) && span.range.lowerBound <= caret && span.range.upperBound + 64 >= caret) {
            found = &span;
            break;
        }
    // Runs on without a break, so the last match in span order is kept.
    if (found == nullptr)
        for (const SyntaxSpan& span : spans_)
            if (isTask(span) && span.range.upperBound <= caret) found = &span;
    if (found == nullptr) return;
    auto plan = EditorCommands::toggleTaskBox(found->range, *editPath_->source());
    if (plan) applyEditPlan(std::move(*plan));
}

} // namespace velto
