/*
 * Moves text between the document and a pasteboard. A copy reads the source bytes through
 * copiedSource, and writeClipboard turns them into the set of formats that the chosen flavour
 * offers. A paste picks one of the formats on offer, converts it where needed, and inserts the
 * result with the document's line endings. Inside a table, plain text is first tried as a grid of
 * cells. Menu validation queries the same selection, editing and pasteboard state as the actions.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QAction>

#include "desktop/appearance/SystemAppearance.hpp"
#include "desktop/appearance/VeltoMacAppearancePreferences.hpp"
#include "desktop/canvas/textchecking/VeltoMacTextCheckingPreferences.hpp"
#include "desktop/canvas/VeltoPasteboard.hpp"
#include "desktop/framework/ActionDispatcher.hpp"
#include "editor/clipboard/EditorClipboard.hpp"
#include "editor/commands/EditorCommandEdits.hpp"
#include "editor/commands/features/TableEditing.hpp"
#include "editor/editing/EditorLineEndings.hpp"

namespace velto {

// Copy, cut and paste in the clipboard's flavours, the table copy and paste,
// "Copy Source", and the validation of the canvas's menu items.

namespace {

constexpr std::string_view markdownTooLarge = "The selection is too large to copy as Markdown.";
constexpr std::string_view payloadRefused = "The selection is too large or could not be represented safely.";
constexpr std::string_view pasteTooLarge = "The clipboard text is too large to paste safely.";
constexpr std::string_view tabularPasteRefused =
    "The tabular paste exceeds this table's safe row, column, or size limit.";

// One set of limits serves the Markdown copy, the rendered payload, pasted text and the format
// conversions.
const EditorClipboardLimits limits = EditorClipboardLimits::standard();

VeltoPasteboard::Item item(std::string_view format, std::string_view text) {
    return {std::string(format), {text.begin(), text.end()}};
}

// The block kinds whose whole source fallbackBlockRange can return for copySource.
bool isOpaqueBlock(MarkdownKindCategory category) {
    return category == MarkdownKindCategory::htmlBlock || category == MarkdownKindCategory::table ||
           category == MarkdownKindCategory::mathBlock || category == MarkdownKindCategory::fencedCodeBlock;
}

} // namespace

// A pasteboard set in the environment takes the place of the general one for each copy, paste and
// validation here.
VeltoPasteboard& VeltoMacCanvasView::generalPasteboard() const {
    return environment_.pasteboard ? *environment_.pasteboard : VeltoPasteboard::general();
}

// Each flavour is written with a single replaceContents call, so the formats on the pasteboard
// come from the same copy. A refusal is announced and returns before that call, which leaves the
// earlier contents in place.
bool VeltoMacCanvasView::writeClipboard(std::string_view text, CopyFlavour flavour, VeltoPasteboard& pasteboard) {
    using P = VeltoPasteboard;
    // Markdown needs no rendering, so it skips the payload and only its size is checked. A text of
    // exactly maximumInputBytes still passes.
    if (flavour == CopyFlavour::markdown) {
        if (text.size() > static_cast<uint64_t>(limits.maximumInputBytes)) {
            announceRefusal(std::string(markdownTooLarge));
            return false;
        }
        return pasteboard.replaceContents({item(P::markdownType, text), item(P::registeredMarkdownType, text),
                                           item(P::plainTextType, text)});
    }
    // The payload is built whole even when a single format is wanted, so a plain text copy can be
    // refused for the same reasons as a full one.
    const auto payload = EditorClipboard::payload(text, limits);
    if (!payload) {
        announceRefusal(std::string(payloadRefused));
        return false;
    }
    const P::Item rtf{std::string(P::rtfType), payload->rtf};
    switch (flavour) {
    case CopyFlavour::all:
        return pasteboard.replaceContents({item(P::markdownType, payload->markdown),
                                           item(P::registeredMarkdownType, payload->markdown),
                                           item(P::plainTextType, payload->plainText), rtf,
                                           item(P::htmlType, payload->html)});
    case CopyFlavour::plainText: return pasteboard.replaceContents({item(P::plainTextType, payload->plainText)});
    case CopyFlavour::richText:
        // No Markdown type is written, so paste does not take its direct Markdown route for this
        // copy and can convert the HTML or RTF instead.
        return pasteboard.replaceContents(
            {item(P::plainTextType, payload->plainText), rtf, item(P::htmlType, payload->html)});
    case CopyFlavour::htmlSource:
        // The markup also goes out as the plain text, so a plain text editor receives the tags
        // themselves.
        return pasteboard.replaceContents({item(P::plainTextType, payload->html), item(P::htmlType, payload->html)});
    // Already returned above, before the payload was built; the case keeps the switch naming each
    // flavour.
    case CopyFlavour::markdown: break;
    }
    return false;
}

// The source text of a range as the user's text, or none (with a beep) when
// a read failed or the mapped file was cut short: a partial text must never
// reach the clipboard.
std::optional<std::string> VeltoMacCanvasView::copiedSource(ByteRange range) {
    if (!editPath_) return std::nullopt;
    PieceTableMarkdownSource& source = *editPath_->source();
    // Drops a failure left by an earlier read, so the check after readText speaks for this read
    // alone.
    source.clearReadFailure();
    std::string text = source.readText(range);
    const auto& original = source.table()->original();
    if (source.readFailure() || (original && original->wasTruncated())) {
        beepIfVisible();
        return std::nullopt;
    }
    return text;
}

bool VeltoMacCanvasView::copySelection(CopyFlavour flavour) {
    // A caret has nothing to copy: the pasteboard keeps its contents and there is no beep.
    if (!editPath_ || editPath_->selection().isCaret()) return false;
    const auto text = copiedSource(editPath_->selection().range());
    return text && writeClipboard(*text, flavour, generalPasteboard());
}

void VeltoMacCanvasView::copy(QObject*) { copySelection(CopyFlavour::all); }
void VeltoMacCanvasView::copyAsMarkdown(QObject*) { copySelection(CopyFlavour::markdown); }
void VeltoMacCanvasView::copyAsPlainText(QObject*) { copySelection(CopyFlavour::plainText); }
void VeltoMacCanvasView::copyAsRichText(QObject*) { copySelection(CopyFlavour::richText); }
void VeltoMacCanvasView::copyAsHTMLSource(QObject*) { copySelection(CopyFlavour::htmlSource); }

void VeltoMacCanvasView::cut(QObject*) {
    // Checked before the selection, so a canvas that refuses edits beeps even at a caret, while an
    // editable one ignores a cut there silently.
    if (!acceptsEditing()) return beepIfVisible();
    if (!editPath_ || editPath_->selection().isCaret()) return;
    const ByteRange range = editPath_->selection().range();
    // The copy must succeed before the text is deleted. After a failed read or a refused payload
    // the document stays as it was; otherwise the text would be gone from both places.
    if (!copySelection(CopyFlavour::all)) return;
    // Replaces the range with no bytes and leaves the caret at its lower end: cutting bytes 10 to
    // 25 puts the caret at 10.
    applyEditPlan(EditPlan{{ByteEdit{range, {}}},
                           EditorSelection::caret(range.lowerBound),
                           UndoCoalescingClass::structural,
                           EditorEditPresentationIntent::none});
}

// Announces its own refusal, so callers just stop when it returns false.
bool VeltoMacCanvasView::admitPastedText(std::string_view text) {
    if (text.size() <= static_cast<uint64_t>(limits.maximumInputBytes)) return true;
    announceRefusal(std::string(pasteTooLarge));
    return false;
}

// Pasted line breaks take the document's line ending.
void VeltoMacCanvasView::insertPastedText(std::string_view text) {
    // Pasting an empty text over a selection therefore does not delete the selection.
    if (text.empty() || !editPath_) return;
    const auto bytes = EditorLineEndings::normalized(EditorCommandEdits::bytesOf(text),
                                                     EditorLineEndings::of(*editPath_->source()));
    insertLiteralText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                      UndoCoalescingClass::structural);
}

// A present value means the paste has been dealt with; none means the caller should go on to an
// ordinary paste. Callers test for presence, not for the value inside.
std::optional<bool> VeltoMacCanvasView::pasteTabular(std::string_view text) {
    if (!editPath_ || !tableParseBoundary_) return std::nullopt;
    const TablePasteDecision decision = TableEditing::tabularPastePlan(text, editPath_->selection(),
                                                                       *editPath_->source(), spans_,
                                                                       *tableParseBoundary_);
    switch (decision.kind()) {
    case TablePasteDecision::Case::plan: applyEditPlan(*decision.plan()); return true;
    // A refusal counts as handled. If it returned none, paste would go on to insert the same text
    // as ordinary text.
    case TablePasteDecision::Case::refused: announceRefusal(std::string(tabularPasteRefused)); return true;
    case TablePasteDecision::Case::notTabular: return std::nullopt;
    }
    return std::nullopt;
}

// Tries HTML, then RTF, then plain text, moving on when a format is absent or its conversion gives
// nothing. The converters receive the limits directly, so only the plain text goes through
// admitPastedText. False means that nothing usable was found; a plain text refused for its size
// still returns true, as that has been announced.
bool VeltoMacCanvasView::pasteConvertedText(VeltoPasteboard& pasteboard, const std::optional<std::string>& plain) {
    std::optional<std::string> markdown;
    if (const auto html = pasteboard.string(VeltoPasteboard::htmlType))
        markdown = EditorClipboard::markdownFromHTML(*html, plain, limits);
    if (!markdown)
        if (const auto rtf = pasteboard.rtf()) markdown = EditorClipboard::markdownFromRTF(*rtf, plain, limits);
    if (markdown) {
        insertPastedText(*markdown);
        return true;
    }
    if (!plain) return false;
    if (admitPastedText(*plain)) insertPastedText(*plain);
    return true;
}

void VeltoMacCanvasView::paste(QObject*) {
    using P = VeltoPasteboard;
    VeltoPasteboard& pasteboard = generalPasteboard();
    // Markdown needs no conversion and ends the paste here, ahead of the image and table handling.
    if (const auto markdown = pasteboard.markdown()) {
        if (!acceptsEditing()) return beepIfVisible();
        if (admitPastedText(*markdown)) insertPastedText(*markdown);
        return;
    }
    // Comes before the text formats, so when a pasteboard holds both a picture and HTML, the HTML
    // is used only if pasteImage declines.
    if (pasteImage(pasteboard)) return;
    if (!acceptsEditing()) return beepIfVisible();
    const auto plain = pasteboard.string(P::plainTextType);
    if (plain && activeTableContext()) {
        // The size is checked before the table plan is worked out from the text. Text that proves
        // not to be tabular falls through to the conversion below, which prefers HTML and RTF to
        // this plain text.
        if (!admitPastedText(*plain)) return;
        if (pasteTabular(*plain)) return;
    }
    pasteConvertedText(pasteboard, plain);
}

void VeltoMacCanvasView::pasteAsPlainText(QObject*) {
    using P = VeltoPasteboard;
    if (!acceptsEditing()) return beepIfVisible();
    VeltoPasteboard& pasteboard = generalPasteboard();
    std::optional<std::string> text;
    // The order differs from paste: plain text is taken first, and Markdown is reduced to plain
    // text only when no other format is there. A plain text over the limit ends the paste instead
    // of falling back to another format.
    if (auto plain = pasteboard.string(P::plainTextType)) {
        if (!admitPastedText(*plain)) return;
        text = std::move(plain);
    } else if (const auto html = pasteboard.string(P::htmlType)) {
        text = EditorClipboard::plainTextFromHTML(*html, limits);
    } else if (const auto rtf = pasteboard.rtf()) {
        text = EditorClipboard::plainTextFromRTF(*rtf, limits);
    } else if (const auto markdown = pasteboard.markdown()) {
        text = EditorClipboard::plainTextFromMarkdown(*markdown, limits);
    }
    // A conversion that gives nothing leaves the document unchanged.
    if (text) insertPastedText(*text);
}

void VeltoMacCanvasView::pasteAsMarkdownSource(QObject*) {
    using P = VeltoPasteboard;
    if (!acceptsEditing()) return beepIfVisible();
    VeltoPasteboard& pasteboard = generalPasteboard();
    // Unlike paste, this tries neither images nor table cells, so tabular text pasted inside a
    // table is not spread over its cells.
    if (const auto markdown = pasteboard.markdown()) {
        if (admitPastedText(*markdown)) insertPastedText(*markdown);
        return;
    }
    const auto plain = pasteboard.string(P::plainTextType);
    pasteConvertedText(pasteboard, plain);
}

bool VeltoMacCanvasView::copyTableAsTabularText() {
    std::optional<ByteRange> range;
    if (editPath_ && tableParseBoundary_ && activeTableContext())
        range = TableEditing::tabularCopyRange(editPath_->selection(), *editPath_->source(), spans_,
                                               *tableParseBoundary_);
    // Covers both a selection outside a table and one for which no range can be copied. A failed
    // read or a refused payload further down gives its own signal.
    if (!range) {
        beepIfVisible();
        return false;
    }
    const auto text = copiedSource(*range);
    return text && writeClipboard(*text, CopyFlavour::all, generalPasteboard());
}

bool VeltoMacCanvasView::pasteTabularText() {
    const auto plain = generalPasteboard().string(VeltoPasteboard::plainTextType);
    if (!acceptsEditing() || !activeTableContext() || !plain) {
        beepIfVisible();
        return false;
    }
    if (!admitPastedText(*plain)) return false;
    // True also covers a refused tabular paste, so the result does not prove that the table
    // changed.
    if (pasteTabular(*plain)) return true;
    beepIfVisible();
    return false;
}

std::optional<ByteRange> VeltoMacCanvasView::fallbackBlockRange() const {
    if (!editPath_) return std::nullopt;
    const uint64_t caret = editPath_->selection().focus;
    // Walks backwards so that the last matching span in spans_ wins. Both ends count as inside: a
    // block from 40 to 90 matches a caret at 40 and at 90, and where two blocks meet at the caret
    // the later one in the list is chosen.
    for (auto span = spans_.rbegin(); span != spans_.rend(); ++span)
        if (!span->role && span->range.lowerBound <= caret && caret <= span->range.upperBound &&
            isOpaqueBlock(span->kind.category()))
            return span->range;
    return std::nullopt;
}

void VeltoMacCanvasView::copySource(QObject*) {
    const auto range = fallbackBlockRange();
    if (!range) return;
    if (const auto text = copiedSource(*range)) writeClipboard(*text, CopyFlavour::markdown, generalPasteboard());
}

// Returns whether the item is enabled, and on the way may set its check mark or title. The actions
// are matched by name, and one that matches nothing below stays enabled.
bool VeltoMacCanvasView::validateAction(QAction& item) {
    using P = VeltoPasteboard;
    const std::string action = ActionDispatcher::actionName(item);
    // The environment must hold defaults before any item is validated, since they are dereferenced
    // whatever the action.
    const UserDefaults& defaults = *environment_.defaults;
    const bool hasSelection = editPath_ && !editPath_->selection().isCaret();
    const auto setState = [&](bool on) {
        item.setCheckable(true);
        item.setChecked(on);
        return true;
    };
    // Asks whether a format is offered, not whether it converts or fits the limits, so an enabled
    // Paste can still end in a refusal.
    const auto offersText = [&] {
        const VeltoPasteboard& pasteboard = generalPasteboard();
        return pasteboard.hasMarkdown() || pasteboard.hasFormat(P::htmlType) || pasteboard.rtf() ||
               pasteboard.string(P::plainTextType);
    };
    if (const auto choice = VeltoMacTextCheckingPreferences::toggledBy(action))
        return setState(VeltoMacTextCheckingPreferences::isEnabled(*choice, defaults));

    if (action == "selectTheme:") {
        // An unknown theme name leaves the item enabled but unchecked, because setState returns
        // true either way.
        const auto named = veltoThemeNameFromRawValue(item.data().toString().toStdString());
        // The theme the window draws with, also while it follows the system.
        return setState(named && VeltoMacAppearancePreferences::builtInThemeInUse(
                                     defaults, SystemAppearance::shared().effectiveAppearance()) == named);
    }
    if (action == "toggleFollowSystemAppearance:") return setState(Preference::followsSystemAppearance(defaults));
    if (action == "showSpellingAndGrammar:" || action == "checkSpellingAndGrammar:" ||
        action == "showSubstitutions:" || action == "changeSpelling:" || action == "ignoreSpelling:")
        return textCheckingBridge_ != nullptr;
    if (action == "lookUpSelection:") {
        if (!textCheckingBridge_ || !editPath_ || !onShowDefinition) return false;
        const EditorSelection selection = editPath_->selection();
        // A selection is looked up from its lower end, whichever direction it was made in.
        const auto text = lookUpRange(selection.isCaret() ? selection.focus : selection.range().lowerBound);
        return text && !text->empty();
    }
    if (action == "undo:") return acceptsEditing() && editPath_ && editPath_->history().undoDepth() > 0;
    if (action == "redo:") return acceptsEditing() && editPath_ && editPath_->history().redoDepth() > 0;
    if (action == "toggleEditing:") {
        item.setText(mode_ == Mode::view ? "Edit" : "Done");
        return true;
    }
    if (action == "performEditorCommand:") return acceptsEditing();
    if (action == "cut:") return acceptsEditing() && hasSelection;
    if (action == "performTableCommand:") {
        const auto command = tableEditCommandFromRawValue(item.data().toString().toStdString());
        const auto context = activeTableContext();
        if (!command || !context || !TableEditing::isAvailable(*command, *context)) return false;
        // Copying only reads the table, so it is allowed before acceptsEditing is asked; the other
        // table commands need an editable canvas.
        if (*command == TableEditCommand::copyTabular) return true;
        if (*command == TableEditCommand::pasteTabular)
            return acceptsEditing() && generalPasteboard().string(P::plainTextType).has_value();
        return acceptsEditing();
    }
    if (action == "copy:" || action == "copyAsMarkdown:" || action == "copyAsPlainText:" ||
        action == "copyAsRichText:" || action == "copyAsHTMLSource:")
        return hasSelection;
    if (action == "paste:") {
        if (!acceptsEditing()) return false;
        const VeltoPasteboard& pasteboard = generalPasteboard();
        // One image type is enough to enable Paste, even with no text on the pasteboard.
        for (const std::string& type : imagePasteboardTypes())
            if (pasteboard.hasFormat(type)) return true;
        return offersText();
    }
    if (action == "pasteAsPlainText:" || action == "pasteAsMarkdownSource:") return acceptsEditing() && offersText();
    if (action == "copySource:") return validateCopySource();
    return true;
}

} // namespace velto
