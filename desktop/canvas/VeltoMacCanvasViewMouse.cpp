/*
 * Turns mouse events into caret and range selections, checkbox toggles, table scroller drags and
 * link activation. A press is moved into canvas coordinates and counted, and mouseDown then
 * settles on one meaning for it. The state it leaves behind, a captured checkbox or a drag anchor,
 * decides what mouseDragged and mouseUp do until the button is released. A command-click finds its
 * destination in the parsed spans, and activateLink carries out the action chosen for that
 * destination.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

#include "desktop/canvas/CanvasScrollView.hpp"
#include "desktop/canvas/VeltoLinkTargetCheck.hpp"
#include "desktop/canvas/VeltoMacTextBoundaries.hpp"
#include "desktop/framework/Document.hpp"
#include "desktop/framework/DocumentController.hpp"
#include "desktop/framework/WindowController.hpp"
#include "editor/links/VeltoLinkActivation.hpp"
#include "markdown/features/AutolinkSyntax.hpp"
#include "markdown/features/LinkSyntax.hpp"

namespace velto {

// Mouse selection, task box presses and link clicks.

namespace {

// A byte of the source; 0 outside it.
uint8_t sourceByte(const MarkdownSource& source, uint64_t offset) {
    // The window is tested for holding the offset before byte() reads it, so positions past either
    // end of the source yield 0.
    const ByteWindow window = source.bytes(ByteRange(offset, offset + 1));
    return window.isEmpty() || !window.range.contains(offset) ? 0 : window.byte(offset);
}

} // namespace

// Only y is shifted: an event at y 30 with the clip origin at 500 becomes canvas y 530. Hit tests
// and drags take points in this form.
QPointF VeltoMacCanvasView::viewPoint(const QMouseEvent& event) const {
    return {event.position().x(), event.position().y() + clipOriginY()};
}

// Qt reports double clicks only: the canvas counts presses that follow each
// other within the double-click interval and distance.
int VeltoMacCanvasView::countClick(const QMouseEvent& event) {
    const QStyleHints* hints = QGuiApplication::styleHints();
    const QPointF position = event.position();
    // Time and distance are measured from the previous press, not from the first of the series,
    // and distance is tested on each axis separately. The timestamps are unsigned, so the order
    // test must come before the subtraction, which would otherwise wrap to a huge interval.
    const bool follows = clickCount_ > 0 && event.timestamp() >= lastPressTimestamp_ &&
                         event.timestamp() - lastPressTimestamp_ <= static_cast<uint64_t>(hints->mouseDoubleClickInterval()) &&
                         std::abs(position.x() - lastPressPosition_.x()) <= hints->mouseDoubleClickDistance() &&
                         std::abs(position.y() - lastPressPosition_.y()) <= hints->mouseDoubleClickDistance();
    if (event.type() == QEvent::MouseButtonDblClick)
        clickCount_ = std::max(clickCount_ + (follows ? 0 : 1), 2);
    else
        clickCount_ = follows ? clickCount_ + 1 : 1;
    // Stored only after the comparison above, which still needs the values of the earlier press.
    lastPressTimestamp_ = event.timestamp();
    lastPressPosition_ = position;
    return clickCount_;
}

void VeltoMacCanvasView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        mouseDown(viewPoint(*event), countClick(*event), event->modifiers());
        event->accept();
        return;
    }
    // The right button opens the context menu and leaves the selection; others do nothing.
    event->accept();
}

// Qt sends this event in place of the second press, so it has to take the same path as a press or
// the second click would be lost.
void VeltoMacCanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        mouseDown(viewPoint(*event), countClick(*event), event->modifiers());
        event->accept();
        return;
    }
    event->accept();
}

void VeltoMacCanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) mouseUp(viewPoint(*event));
    event->accept();
}

// The tests run in order of precedence: checkbox, table scroller, footnote, then text selection by
// click count and modifiers. An earlier match returns before the selection is touched.
void VeltoMacCanvasView::mouseDown(QPointF point, int clickCount, Qt::KeyboardModifiers modifiers) {
    taskPointerIsCaptured_ = false;
    pendingTaskToggleRange_.reset();

    if (mode_ == Mode::rendered)
        if (const auto badge = taskCheckboxBadge(point))
            if (const auto* task = std::get_if<ListBadgeTask>(&badge->kind); task && task->markerRange) {
                // Capturing keeps later drags from selecting text and makes the release look for a
                // checkbox. This happens before setFocus, so pressing a checkbox does not move the
                // keyboard focus.
                taskPointerIsCaptured_ = true;
                // Only the first press of a series arms the toggle. A quick second click is still
                // captured but has nothing pending, so a double click toggles the box once instead
                // of twice.
                if (clickCount == 1) pendingTaskToggleRange_ = task->markerRange;
                dragAnchor_.reset();
                return;
            }

    setFocus(Qt::MouseFocusReason);
    // Focus is taken even when there is no document; everything below needs one.
    if (!editPath_) return;
    if (beginTableScrollerDrag(point)) {
        dragAnchor_.reset();
        return;
    }
    const auto hitLine = line(point);
    if (!hitLine) return;
    const std::optional<uint64_t> hit = offset(point);
    if (!hit) return;
    // The hit offset serves carets, words and links, while the edge is the boundary from which a
    // range starts or at which it ends. The two can differ for the same point.
    const uint64_t edge = selectionEdgeOffset(*hit, point);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    // On macOS Qt reports the Command key as ControlModifier.
    const bool command = modifiers.testFlag(Qt::ControlModifier);

    // An activated footnote uses up the click, so the selection stays where it was. Shift-clicks
    // and repeated clicks skip this and select text as usual.
    if (clickCount == 1 && !shift && mode_ != Mode::sourceCode && activateFootnote(*hit)) {
        dragAnchor_.reset();
        return;
    }

    EditorSelection selection = EditorSelection::caret(*hit);
    bool plainClick = false;
    if (clickCount == 2) {
        dragAnchor_.reset();
        const ByteRange range = wordRange(*hit);
        selection = EditorSelection{range.lowerBound, range.upperBound};
    } else if (clickCount == 1 && shift) {
        // A shift-click keeps one end of the selection and moves the other to the click. With 10
        // to 20 selected, a click at 25 keeps 10 and gives 10 to 25, a click at 15 gives 10 to 15,
        // and a click at 5 keeps 20 and selects back to 5. A caret is kept as it is.
        const EditorSelection current = editPath_->selection();
        uint64_t kept = current.focus;
        if (!current.isCaret()) {
            const ByteRange range = current.range();
            kept = edge >= range.lowerBound ? range.lowerBound : range.upperBound;
        }
        // The kept end also becomes the drag anchor, so dragging on from a shift-click goes on
        // changing the same selection.
        dragAnchor_ = kept;
        selection = EditorSelection{kept, edge};
    } else if (clickCount == 1 && command) {
        // Returns before moveSelection, so a command-click leaves the selection alone whether or
        // not it lands on a link.
        if (const auto destination = linkDestination(*hit)) activateLink(*destination);
        return;
    } else if (clickCount >= 3) {
        // Three or more clicks take the task's line range if the point has one, else the source
        // range of the display line that was hit. With the anchor cleared, dragging afterwards
        // does not extend the selection.
        dragAnchor_.reset();
        const std::optional<ByteRange> range = taskLineRange(point);
        const ByteRange chosen = range ? *range : hitLine->sourceRange;
        selection = EditorSelection{chosen.lowerBound, chosen.upperBound};
    } else {
        // The caret goes to the hit offset, but a drag that follows selects from the edge.
        dragAnchor_ = edge;
        plainClick = true;
    }

    moveSelection(selection);
    refreshFormatBar();
    // A double or triple click can yield an empty range, which is a caret too and has to blink
    // like one.
    if (plainClick || selection.isCaret())
        restartCaretBlink();
    else
        updateCaretOverlay(false);
    update();
}

// Continues whatever mouseDown began, in the same order of precedence. Without an anchor, as after
// a double click, moving the mouse selects nothing.
void VeltoMacCanvasView::mouseDragged(QPointF point) {
    if (taskPointerIsCaptured_) return;
    if (continueTableScrollerDrag(point.x())) return;
    // Where no line is found the last selection stands, and the canvas does not autoscroll either.
    if (!dragAnchor_ || !editPath_ || !line(point)) return;
    const std::optional<uint64_t> hit = offset(point);
    if (!hit) return;
    const EditorSelection selection{*dragAnchor_, selectionEdgeOffset(*hit, point)};
    moveSelection(selection);
    refreshFormatBar();
    if (selection.isCaret())
        restartCaretBlink();
    else
        updateCaretOverlay(false);
    update();
    autoscroll(point);
}

// A checkbox toggles only if the button is released over the box on which it was pressed, so
// sliding off the box before letting go cancels the toggle.
void VeltoMacCanvasView::mouseUp(QPointF point) {
    if (!taskPointerIsCaptured_) {
        endTableScrollerDrag();
        dragAnchor_.reset();
        return;
    }
    // Copied because the member is cleared below, before the toggle uses the range.
    const std::optional<ByteRange> pending = pendingTaskToggleRange_;
    bool toggles = false;
    // The mode and the badge are looked up afresh, since either may have changed since the press.
    // Comparing marker ranges tells the pressed box from a neighbouring one, and a task without a
    // marker range cannot match.
    if (pending && mode_ == Mode::rendered)
        if (const auto badge = taskCheckboxBadge(point))
            if (const auto* task = std::get_if<ListBadgeTask>(&badge->kind))
                toggles = task->markerRange == pending;
    // The press is fully ended before toggleTaskBox edits the text, so nothing the edit sets off
    // sees a pointer that is still captured.
    taskPointerIsCaptured_ = false;
    pendingTaskToggleRange_.reset();
    dragAnchor_.reset();
    if (toggles) toggleTaskBox(*pending, true);
}

// Scrolls the enclosing scroll view so that a point dragged outside the
// visible area comes into view.
void VeltoMacCanvasView::autoscroll(QPointF point) {
    CanvasScrollView* scrollView = enclosingScrollView();
    if (scrollView == nullptr || visibleRect().contains(point)) return;
    // Points left of or above the canvas have negative coordinates and are clamped: (-12, 40) asks
    // for the point (0, 40).
    scrollView->scrollRectToVisible(QRectF(std::max(point.x(), 0.0), std::max(point.y(), 0.0), 1, 1));
}

// Without a document the result is an empty range at the offset, which a caller can use as a
// caret.
ByteRange VeltoMacCanvasView::wordRange(uint64_t containing) const {
    if (!editPath_) return ByteRange::empty(containing);
    return VeltoMacTextBoundaries(*editPath_->source()).doubleClickRange(containing);
}

// Searches from the back and so relies on spans_ listing a node before the nodes nested in it; the
// last match is then the innermost. Spans with a role are tokens, not nodes, and are skipped. The
// pointer leads into spans_ and is good only until spans_ changes.
const SyntaxSpan* VeltoMacCanvasView::innermostNode(uint64_t offset,
                                                   std::initializer_list<MarkdownKindCategory> categories) const {
    const auto node = std::find_if(spans_.rbegin(), spans_.rend(), [&](const SyntaxSpan& span) {
        return !span.role && span.range.contains(offset) &&
               std::ranges::find(categories, span.kind.category()) != categories.end();
    });
    return node == spans_.rend() ? nullptr : &*node;
}

// Tries three sources in turn: a destination written in the link itself, the definition its
// reference label points to, and the link's own text read as an autolink. Gives nullopt when the
// offset is on no link or image, or when none of the three yields a target.
std::optional<std::string> VeltoMacCanvasView::linkDestination(uint64_t offset) const {
    if (!editPath_) return std::nullopt;
    const SyntaxSpan* link = innermostNode(offset, {MarkdownKindCategory::link, MarkdownKindCategory::image});
    if (link == nullptr) return std::nullopt;
    const ByteRange linkRange = link->range;
    auto within = [&](MarkdownTokenRole role) -> const SyntaxSpan* {
        for (const SyntaxSpan& span : spans_)
            if (span.role == role && linkRange.contains(span.range)) return &span;
        return nullptr;
    };
    if (const SyntaxSpan* destination = within(MarkdownTokenRole::linkDestination))
        return sourceText(destination->range);
    const MarkdownSource& source = *editPath_->source();
    if (const SyntaxSpan* label = within(MarkdownTokenRole::referenceLabel)) {
        const auto answer = referenceIndex_->lookup(LinkSyntax::normalizedLabel(source, label->range, spans_).value_or(""));
        // A label the index has no definition for is not an error; the code falls through to the
        // autolink test.
        if (const auto* definition = std::get_if<ReferenceDefinitionIndex::Definition>(&answer))
            return sourceText(definition->destination);
    }
    const auto autolink =
        LinkSyntax::autolink(linkRange, [&source](uint64_t at) { return sourceByte(source, at); });
    // The interior leaves out what surrounds the address, and the prefix that goes with the
    // autolink's form is put in front of it.
    if (autolink)
        return std::string(LinkSyntax::destinationPrefix(autolink->form)) + sourceText(autolink->interior);
    return std::nullopt;
}

void VeltoMacCanvasView::activateLink(uint64_t offset) {
    if (const auto destination = linkDestination(offset)) activateLink(*destination);
}

void VeltoMacCanvasView::activateLink(const std::string& destination) {
    // One overload for each kind of action. std::visit needs a match for every alternative, so a
    // new kind of action does not compile until it is handled here.
    struct Carry {
        VeltoMacCanvasView& canvas;
        void operator()(const VeltoLinkActivation::ScrollToSlug& action) const {
            canvas.navigateToHeadingSlug(action.slug);
        }
        void operator()(const VeltoLinkActivation::OpenDocument& action) const {
            const auto url = VeltoLinkTargetCheck::checked(action.fileURL, root(), false);
            if (!url) return canvas.refuseLink(url.error());
            canvas.openLinkedDocument(url->toLocalFile().toStdString());
        }
        void operator()(const VeltoLinkActivation::ConfirmThenOpen& action) const {
            // The target is checked before the question is put, so a refused file never shows the
            // dialog. What opens is the URL the check returned, while the dialog names the last
            // path component of the requested one.
            const auto url = VeltoLinkTargetCheck::checked(action.fileURL, root(), true);
            if (!url) return canvas.refuseLink(url.error());
            const std::string name(VeltoLinkActivation::lastPathComponent(action.fileURL));
            if (canvas.confirmOpening(name)) canvas.openLinkedURL(*url);
        }
        void operator()(const VeltoLinkActivation::Open& action) const {
            canvas.openLinkedURL(QUrl(QString::fromStdString(action.url)));
        }
        void operator()(const VeltoLinkActivation::Blocked& action) const { canvas.refuseLink(action.reason); }
        std::string root() const { return VeltoLinkTargetCheck::projectRoot(canvas.documentURL().value_or("")); }
    };
    std::visit(Carry{*this}, VeltoLinkActivation::action(destination, documentURL()));
}

// The reason is shown as a tooltip on the window's content, which is the central widget in a main
// window and otherwise the window itself. Without a window there is only the beep.
void VeltoMacCanvasView::refuseLink(const std::string& reason) {
    beepIfVisible();
    if (!hasWindow()) return;
    QWidget* content = window();
    if (auto* mainWindow = qobject_cast<QMainWindow*>(content)) content = mainWindow->centralWidget();
    if (content != nullptr) content->setToolTip(QString::fromStdString(reason));
}

bool VeltoMacCanvasView::confirmOpening(const std::string& name) {
    QMessageBox alert(hasWindow() ? window() : nullptr);
    alert.setWindowModality(Qt::ApplicationModal);
    alert.setText(QStringLiteral("Open \u201C%1\u201D?").arg(QString::fromStdString(name)));
    alert.setInformativeText(QStringLiteral("Velto will hand this file to the system."));
    QPushButton* open = alert.addButton(QStringLiteral("Open"), QMessageBox::AcceptRole);
    alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert.setDefaultButton(open);
    // Blocks in a nested event loop until the user answers. Any way out other than the Open
    // button, such as Escape, counts as a refusal.
    alert.exec();
    return alert.clickedButton() == open;
}

// Every target leaves through here: tests record instead of opening.
void VeltoMacCanvasView::openLinkedURL(const QUrl& url) {
    if (onLinkActivationForTesting) return onLinkActivationForTesting(url.toString().toStdString());
    QDesktopServices::openUrl(url);
}

// Opening goes through the document controller reached from this canvas's window. If the window,
// its controller, the document or the document's controller is absent, nothing happens.
void VeltoMacCanvasView::openLinkedDocument(const std::string& path) {
    if (onLinkActivationForTesting) return onLinkActivationForTesting(path);
    const WindowController* controller = hasWindow() ? WindowController::of(window()) : nullptr;
    Document* document = controller != nullptr ? controller->document() : nullptr;
    if (document != nullptr && document->controller() != nullptr)
        document->controller()->openDocument(path, true, [](Document*, std::optional<DocumentError>) {});
}

} // namespace velto
