/*
 * Turns editor and table commands into edit plans at the current selection, applies them, and
 * reports which inline, paragraph and list styles hold there. A sender's string is parsed into a
 * command, a planner computes an optional EditPlan from selection, source and spans_, and
 * applyEditPlan carries it out; a missing plan ends in a beep. The state queries read the same
 * editPath_ and spans_ without editing, and inlineState shares a small cache of styled runs with
 * later calls. They describe the text as last parsed, so spans_ must match the source when they
 * run.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QAction>
#include <QWidget>

#include <algorithm>

#include "editor/commands/EditorBlockCommands.hpp"
#include "editor/commands/EditorCommands.hpp"
#include "editor/commands/EditorInlineDelimiters.hpp"
#include "editor/commands/features/BlockQuoteEditing.hpp"
#include "editor/commands/features/EmphasisEditing.hpp"
#include "editor/commands/features/HeadingPresentation.hpp"
#include "editor/commands/features/ListEditing.hpp"
#include "editor/commands/features/ListPresentation.hpp"
#include "editor/commands/features/TableEditing.hpp"

namespace velto {

// Editor and table commands at the selection, and the formatting state the
// format bar shows.

namespace {

// Both ends count, so a caret right behind a closing marker is still inside: a span of 3 to 7
// contains offset 7.
bool containsInclusive(ByteRange range, uint64_t offset) {
    return range.lowerBound <= offset && offset <= range.upperBound;
}

// Only computes; nothing is changed until the caller applies the result. An empty result means the
// command has no edit to offer at this selection, and perform answers it with a beep.
std::optional<EditPlan> plan(EditorCommand command, EditorSelection selection, const MarkdownSource& source,
                             std::span<const SyntaxSpan> spans) {
    using Command = EditorCommand;
    switch (command) {
    case Command::heading1:
    case Command::heading2:
    case Command::heading3:
    case Command::heading4:
    case Command::heading5:
    case Command::heading6:
        // The level comes from the distance to heading1, so heading3 gives 2 + 1 = 3. This holds
        // only while the six heading enumerators stay consecutive and in rising order.
        return EditorCommands::setHeadingLevel(static_cast<int>(command) - static_cast<int>(Command::heading1) + 1,
                                               selection, source, spans);
    // Level 0 stands for no heading, so the paragraph command shares the heading path.
    case Command::paragraph: return EditorCommands::setHeadingLevel(0, selection, source, spans);
    case Command::increaseHeadingLevel:
        return EditorCommands::scaleHeading(EditorCommands::HeadingScaleDirection::larger, selection, source, spans);
    case Command::decreaseHeadingLevel:
        return EditorCommands::scaleHeading(EditorCommands::HeadingScaleDirection::smaller, selection, source, spans);
    case Command::codeFence: return EditorCommands::wrapBlock("```", selection, source);
    case Command::mathBlock: return EditorCommands::wrapBlock("$$", selection, source);
    case Command::quote:
        return EditorCommands::toggleLinePrefix(BlockQuoteEditing().linePrefix.value_or("> "), selection, source);
    case Command::orderedList: return ListEditing::toggle(ListEditStyle::ordered, selection, source);
    case Command::unorderedList: return ListEditing::toggle(ListEditStyle::unordered, selection, source);
    case Command::taskList: return ListEditing::toggle(ListEditStyle::task, selection, source);
    case Command::toggleTaskStatus: return EditorBlockCommands::toggleTaskStatus(selection, source);
    case Command::indentList: return ListEditing::indent(selection, source, spans);
    case Command::outdentList: return ListEditing::outdent(selection, source, spans);
    case Command::table: return EditorBlockCommands::insertTable(selection, source);
    case Command::callout: return EditorBlockCommands::toggleCallout(CalloutKind::note, selection, source);
    case Command::insertParagraphBefore: return EditorBlockCommands::insertParagraphBefore(selection, source);
    case Command::insertParagraphAfter: return EditorBlockCommands::insertParagraphAfter(selection, source);
    case Command::linkReference: return EditorBlockCommands::insertLinkReference(selection, source);
    case Command::horizontalRule: return EditorCommands::insertHorizontalRule(selection, source);
    case Command::strong:
    case Command::emphasis:
    case Command::strikethrough:
    case Command::inlineCode:
    case Command::inlineMath:
        // The marker is dereferenced unchecked, so a command may join this group only if
        // inlineMarker has a value for it.
        return EditorCommands::toggleInline(*EditorCommands::inlineMarker(command), selection, source, spans);
    case Command::hyperlink: return EditorCommands::hyperlink(selection, source);
    case Command::image: return EditorBlockCommands::insertImage(selection, source);
    case Command::clearFormat: return EditorCommands::clearInlineFormat(selection, source);
    }
    // The switch has no default, which lets a compiler that checks enum switches point at a new
    // command without a case.
    return std::nullopt;
}

// True when each edit adds text at a single point: putting two asterisks at 5..5 passes, while
// replacing 5..8 or inserting nothing does not. A plan without edits passes too, as all_of holds
// for an empty list.
bool isPureInsertion(const EditPlan& plan) {
    return std::ranges::all_of(plan.edits, [](const ByteEdit& edit) {
        return edit.replacedRange.lowerBound == edit.replacedRange.upperBound && !edit.replacement.empty();
    });
}

// The kind a caret must sit in for an inline command to count as active.
std::optional<MarkdownKind> containmentKind(EditorCommand command) {
    // Commands without a case here, inlineMath among them, give no kind, and inlineContainment
    // then answers false for them.
    switch (command) {
    case EditorCommand::strong: return MarkdownKind::strong;
    case EditorCommand::emphasis: return MarkdownKind::emphasis;
    case EditorCommand::strikethrough: return MarkdownKind::strikethrough;
    case EditorCommand::inlineCode: return MarkdownKind::inlineCode;
    default: return std::nullopt;
    }
}

} // namespace

// A short selection on a long line costs only its own bytes.
bool VeltoMacCanvasView::rangeHoldsLineFeed(const MarkdownSource& source, ByteRange range) {
    uint64_t offset = range.lowerBound;
    while (offset < range.upperBound) {
        // The source may hand back less than was asked for, so the scan goes window by window and
        // stops at the first line feed.
        const ByteWindow window = source.bytes({offset, range.upperBound});
        // An empty window would leave offset where it is and the loop would never end.
        if (window.bytes.empty()) return false;
        // Byte 10 is the line feed; in UTF-8 it never occurs inside a longer character, so
        // comparing bytes is enough.
        if (std::ranges::find(window.bytes, uint8_t{10}) != window.bytes.end()) return true;
        offset = window.range.upperBound;
    }
    return false;
}

namespace {

EditorCommand listCommand(ListEditStyle style) {
    switch (style) {
    case ListEditStyle::ordered: return EditorCommand::orderedList;
    case ListEditStyle::unordered: return EditorCommand::unorderedList;
    case ListEditStyle::task: return EditorCommand::taskList;
    }
    return EditorCommand::unorderedList;
}

} // namespace

bool VeltoMacCanvasView::perform(EditorCommand command) {
    if (!acceptsEditing() || !editPath_) return false;
    // A copy taken before the edit, because the code below needs the caret as it was when the
    // command was planned, not where the edit leaves it.
    const EditorSelection selection = editPath_->selection();
    auto planned = plan(command, selection, *editPath_->source(), spans_);
    if (!planned) {
        beepIfVisible();
        return false;
    }
    // Must be worked out before the plan is moved into applyEditPlan.
    const bool insertsOnly = isPureInsertion(*planned);
    if (!applyEditPlan(std::move(*planned))) return false;
    const auto marker = EditorCommands::inlineMarker(command);
    // Commands without an inline marker are finished here. editPath_ is tested again because the
    // edit has run since the first test.
    if (!marker || !editPath_) return true;
    if (selection.isCaret() && insertsOnly) {
        // The empty pair with the caret between them is the construct being typed.
        const uint64_t caret = selection.focus;
        // The range spans both markers: with the caret at 10 and a two-byte marker it is 10 to 14,
        // and the caret belongs at 12 between them.
        editPath_->beginInputting(ByteRange{caret, caret + 2 * marker->size()});
        // Comes after beginInputting so that the new parse and layout run with the inputting range
        // already set.
        reparseAndLayout();
    } else {
        // Wrapping a selection or removing markers leaves no half-typed construct, so any
        // inputting range from before is dropped.
        editPath_->endInputting();
    }
    return true;
}

// Takes the image command aside for the file chooser; calling perform directly would plan an image
// insertion at the selection instead.
bool VeltoMacCanvasView::performOrChooseImage(EditorCommand command) {
    if (command == EditorCommand::image) return chooseLocalImage();
    return perform(command);
}

bool VeltoMacCanvasView::perform(TableEditCommand command) {
    // The two tabular clipboard commands have their own methods and leave before the editing
    // checks below, so those methods must do whatever checking they need.
    if (command == TableEditCommand::copyTabular) return copyTableAsTabularText();
    if (command == TableEditCommand::pasteTabular) return pasteTabularText();
    std::optional<EditPlan> planned;
    // A failed precondition leaves planned empty and so ends in the same beep as a refused plan,
    // whereas the editor overload returns silently when editing is not accepted.
    if (acceptsEditing() && editPath_ && tableParseBoundary_)
        planned = TableEditing::plan(command, editPath_->selection(), *editPath_->source(), spans_,
                                     *tableParseBoundary_);
    if (!planned) {
        beepIfVisible();
        return false;
    }
    return applyEditPlan(std::move(*planned));
}

// Menu items carry the command's raw value in their data, other widgets in their object name. A
// null sender or one of another type fails both casts and gives nothing.
std::optional<std::string> VeltoMacCanvasView::commandRawValue(const QObject* sender) {
    if (const auto* action = qobject_cast<const QAction*>(sender)) {
        // The data must be a QString already; a number or an unset value is rejected rather than
        // converted to text.
        if (action->data().typeId() != QMetaType::QString) return std::nullopt;
        return action->data().toString().toStdString();
    }
    if (const auto* widget = qobject_cast<const QWidget*>(sender)) {
        if (widget->objectName().isEmpty()) return std::nullopt;
        return widget->objectName().toStdString();
    }
    return std::nullopt;
}

// A sender without a value, or with one that names no command, is ignored without a beep.
void VeltoMacCanvasView::performEditorCommand(QObject* sender) {
    const auto raw = commandRawValue(sender);
    const auto command = raw ? editorCommandFromRawValue(*raw) : std::nullopt;
    if (command) performOrChooseImage(*command);
}

void VeltoMacCanvasView::performTableCommand(QObject* sender) {
    const auto raw = commandRawValue(sender);
    const auto command = raw ? tableEditCommandFromRawValue(*raw) : std::nullopt;
    if (command) perform(*command);
}

// The block is found from the selection alone, so the sender plays no part.
void VeltoMacCanvasView::deleteCurrentBlock(QObject*) {
    std::optional<EditPlan> planned;
    if (acceptsEditing() && editPath_)
        planned = EditorBlockCommands::deleteBlock(editPath_->selection(), *editPath_->source());
    if (!planned) return beepIfVisible();
    applyEditPlan(std::move(*planned));
}

// Gives no context outside rendered mode, even with the caret in a table's source.
std::optional<TableEditContext> VeltoMacCanvasView::activeTableContext() const {
    if (mode_ != Mode::rendered || !editPath_ || !tableParseBoundary_) return std::nullopt;
    return TableEditing::context(editPath_->selection(), *editPath_->source(), spans_, *tableParseBoundary_);
}

// Two tests by selection type: a selection must be styled over its full extent, while a caret
// needs just one span of the matching kind around it, ends included.
bool VeltoMacCanvasView::inlineContainment(EditorCommand command) const {
    const auto kind = containmentKind(command);
    const auto marker = EditorCommands::inlineMarker(command);
    if (!editPath_ || !kind || !marker) return false;
    const EditorSelection selection = editPath_->selection();
    if (!selection.isCaret())
        return EditorInlineDelimiters::selectionIsFullyStyled(*marker, selection.range(), spans_);
    return std::ranges::any_of(spans_, [&](const SyntaxSpan& span) {
        return span.kind == *kind && containsInclusive(span.range, selection.focus);
    });
}

// A run holds a range when its text span does; its markers lie inside that
// span. Only those spans can make such a run.
const std::vector<EditorInlineDelimiters::StyledRun>& VeltoMacCanvasView::styledRunsHolding(ByteRange range) const {
    // The cache is keyed by range alone, so styledRuns_ has to be reset whenever spans_ changes,
    // or runs of the old parse come back. The returned reference lasts until a call with another
    // range replaces the entry.
    if (styledRuns_ && styledRuns_->first == range) return styledRuns_->second;
    const auto holds = [](ByteRange outer, ByteRange inner) {
        return outer.lowerBound <= inner.lowerBound && inner.upperBound <= outer.upperBound;
    };
    // First pass: the inline style spans around the range. For 12..15 in bold text at 10..17, the
    // holder is 10..17.
    std::vector<ByteRange> holders;
    for (const SyntaxSpan& span : spans_)
        if (!span.role && EditorInlineDelimiters::isInlineStyle(span.kind.category()) && holds(span.range, range))
            holders.push_back(span.range);
    // Second pass: everything within a holder, including spans with a role, which the first pass
    // skips. In that example the markers at 10..12 and 15..17 are picked up here, and styledRuns
    // needs them to build the run.
    std::vector<SyntaxSpan> inside;
    if (!holders.empty())
        for (const SyntaxSpan& span : spans_)
            if (std::ranges::any_of(holders, [&](ByteRange holder) { return holds(holder, span.range); }))
                inside.push_back(span);
    styledRuns_.emplace(range, EditorInlineDelimiters::styledRuns(inside));
    return styledRuns_->second;
}

// Derives the state from what a toggle would do: true if it would remove the style, false if it
// would add or extend it, and no value if there is no clear answer.
std::optional<bool> VeltoMacCanvasView::inlineState(EditorCommand command) const {
    const auto marker = EditorCommands::inlineMarker(command);
    if (!editPath_ || !marker) return std::nullopt;
    const MarkdownSource& source = *editPath_->source();
    ByteRange range = editPath_->selection().range();
    if (!range.isEmpty()) {
        // A selection across lines has no single inline state. Testing this first also spares the
        // work below.
        if (rangeHoldsLineFeed(source, range)) return std::nullopt;
        range = EditorInlineDelimiters::rangeIncludingBoundaryStyleMarkers(range, spans_);
    }
    using Case = EditorInlineDelimiters::Decision::Case;
    // decide and styledRunsHolding must get the same, already widened range, or the runs would not
    // fit the decision.
    switch (EditorInlineDelimiters::decide(*marker, range, source, spans_, styledRunsHolding(range)).kind()) {
    case Case::wrap: return false;
    case Case::unwrap: return true;
    case Case::unwrapRun: return true;
    case Case::extend: return false;
    case Case::refuse: return std::nullopt;
    }
    return std::nullopt;
}

// The order of the tests sets the priority: a heading inside a quote reports its heading level,
// and a code fence inside a quote reports codeFence.
EditorCommand VeltoMacCanvasView::activeParagraphCommand() const {
    if (!editPath_ || activeEmptyListPlaceholder_) return EditorCommand::paragraph;
    // While text is being typed, a line under a paragraph can parse as a setext heading marker.
    // Reporting paragraph until then keeps the state from jumping to a heading.
    if (const auto inputting = editPath_->inputting()) {
        for (std::size_t index = 0; index < spans_.size(); ++index)
            if (HeadingPresentation::inputtingSetextMarker(spans_[index], spans_, index, inputting))
                return EditorCommand::paragraph;
    }
    const uint64_t caret = editPath_->selection().focus;
    const int level = EditorCommands::headingLevel(caret, *editPath_->source(), spans_);
    // The reverse of the mapping in plan: level 3 becomes heading1 + 2. A level outside 1 to 6
    // means no heading and falls through to the block tests.
    if (level >= 1 && level <= 6)
        return static_cast<EditorCommand>(static_cast<int>(EditorCommand::heading1) + level - 1);
    const auto holds = [&](MarkdownKindCategory category) {
        return std::ranges::any_of(spans_, [&](const SyntaxSpan& span) {
            return !span.role && span.kind.category() == category && containsInclusive(span.range, caret);
        });
    };
    if (holds(MarkdownKindCategory::fencedCodeBlock)) return EditorCommand::codeFence;
    if (holds(MarkdownKindCategory::blockQuote)) return EditorCommand::quote;
    return EditorCommand::paragraph;
}

std::optional<EditorCommand> VeltoMacCanvasView::activeListCommand() const {
    // An empty list item being started is known only through the placeholder, so it is asked
    // before the spans and wins over them.
    if (activeEmptyListPlaceholder_) {
        switch (activeEmptyListPlaceholder_->kind.kind()) {
        case EditorListMarkerKind::Case::ordered: return EditorCommand::orderedList;
        case EditorListMarkerKind::Case::unordered: return EditorCommand::unorderedList;
        case EditorListMarkerKind::Case::task: return EditorCommand::taskList;
        }
    }
    if (!editPath_) return std::nullopt;
    const auto style = ListPresentation::activeStyle(editPath_->selection().focus, spans_);
    if (!style) return std::nullopt;
    return listCommand(*style);
}

} // namespace velto
