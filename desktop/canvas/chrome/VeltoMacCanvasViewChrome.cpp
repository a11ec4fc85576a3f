/*
 * Puts the format bar and the construct control over the canvas and keeps both in step with mode,
 * selection and stored preferences. applyChromeVisibility decides which of them exist, and the
 * refresh methods read the canvas again and place the controls that are there. Both are children
 * of the enclosing scroll view and call back into the canvas through guarded pointers. The format
 * bar also takes room at the bottom of the scroll view, so adding or removing it goes with
 * updateFormatBarInset. The rest sets toolbar and menu titles, reports the token estimate and
 * turns on remote images for the document.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QAction>
#include <QMenuBar>
#include <QToolBar>

#include <cmath>

#include "desktop/canvas/CanvasFixedPoint.hpp"
#include "desktop/canvas/CanvasScrollView.hpp"
#include "desktop/text/VeltoMacChrome.hpp"
#include "desktop/canvas/chrome/VeltoMacConstructControl.hpp"
#include "desktop/canvas/chrome/VeltoMacFormatBar.hpp"
#include "desktop/canvas/chrome/VeltoMacTokenEstimatorChoice.hpp"
#include "desktop/framework/ActionDispatcher.hpp"
#include "desktop/shell/VeltoMenuItems.hpp"
#include "desktop/text/VeltoMacRichBlocks.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "editor/commands/features/TableEditing.hpp"
#include "editor/tokens/TokenEstimate.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace velto {

// Floating chrome, toolbar controls, token estimate and remote-image permission.

using CanvasFixedPoint::points;

namespace {

// Compared with each toolbar action's objectName in toolbarAction, so it must equal the name given
// to that action.
constexpr std::string_view editDoneIdentifier = "VeltoEditDone";
constexpr std::string_view sourceCodeIdentifier = "VeltoSourceCode";
// Looked up in the window's menus by action name, unlike the two identifiers above, which are
// toolbar object names.
constexpr std::string_view toggleEditingAction = "toggleEditing:";

// Drops a floating control. Deletion waits for the event loop, since the
// control may be running one of its own callbacks.
void discard(QWidget* control) {
    // Hidden and detached at once, so the control neither shows nor counts as a child of the
    // scroll view while its deletion is pending.
    control->hide();
    control->setParent(nullptr);
    control->deleteLater();
}

} // namespace

// ---- Format bar ----

void VeltoMacCanvasView::installFormatBar() {
    // Calling this again is harmless: an existing bar is kept, and view mode, a preview or a
    // hidden selection bar installs nothing.
    if (formatBar_ || mode_ == Mode::view || isPreview() || !chromeVisibility_.selectionBar) return;
    CanvasScrollView* scrollView = enclosingScrollView();
    if (scrollView == nullptr) return;
    auto* bar = new VeltoMacFormatBar(QRectF(), scrollView);
    // The bar belongs to the scroll view, not to the canvas, so it can outlive the canvas. The
    // QPointer then turns null and the callbacks do nothing.
    const QPointer<VeltoMacCanvasView> canvas(this);
    bar->onCommand = [canvas](EditorCommand command) {
        if (!canvas) return;
        // Focus goes back to the canvas before the command runs, and the bar is refreshed
        // afterwards to show the state the command left.
        canvas->setFocus(Qt::OtherFocusReason);
        canvas->performOrChooseImage(command);
        canvas->refreshFormatBar();
    };
    // The bar goes along as the sender, which sendResponderAction makes the parent of its
    // temporary action.
    bar->onResponderAction = [canvas, sender = QPointer<QObject>(bar)](std::string_view action) {
        if (!canvas) return;
        canvas->setFocus(Qt::OtherFocusReason);
        canvas->sendResponderAction(action, sender);
        // Tested again because the canvas may be gone once the action has run.
        if (canvas) canvas->refreshFormatBar();
    };
    bar->onTableCommand = [canvas](TableEditCommand command) {
        if (!canvas) return;
        canvas->setFocus(Qt::OtherFocusReason);
        canvas->perform(command);
        canvas->refreshFormatBar();
    };
    // Stores the preference first, since applySelectionToolbarPreference reads it back. That path
    // can remove the bar while this callback is still running, which is why discard defers the
    // deletion.
    bar->onHideToolbar = [canvas] {
        if (!canvas) return;
        VeltoMacCanvasPreference::setShowsSelectionToolbar(false, *canvas->environment_.defaults);
        canvas->applySelectionToolbarPreference();
    };
    // The bar pulls its state through these four queries when it needs it. Without a canvas they
    // answer with a plain paragraph, no list, no inline state and no containment.
    bar->activeParagraph = [canvas] { return canvas ? canvas->activeParagraphCommand() : EditorCommand::paragraph; };
    bar->activeList = [canvas] { return canvas ? canvas->activeListCommand() : std::nullopt; };
    bar->inlineState = [canvas](EditorCommand command) {
        return canvas ? canvas->inlineState(command) : std::nullopt;
    };
    bar->inlineContainment = [canvas](EditorCommand command) {
        return canvas ? canvas->inlineContainment(command) : false;
    };
    bar->raise();
    bar->show();
    // Must be set before the inset is updated: formatBarBottomInset returns 0 as long as there is
    // no bar.
    formatBar_ = bar;
    updateFormatBarInset();
    refreshConstructControl();
    if (QWidget* host = bar->parentWidget()) {
        bar->refresh();
        bar->place(host);
        updateFormatBarInset();
    }
}

// Leaves the scroll view's bottom inset as it was. The caller runs updateFormatBarInset
// afterwards, which then finds no bar and brings the inset to 0.
void VeltoMacCanvasView::removeFormatBar() {
    if (!formatBar_) return;
    discard(formatBar_);
    formatBar_ = nullptr;
}

// Room for the bar plus one line of body text, so the last line can scroll clear of the bar.
// Without a bar no room is kept.
double VeltoMacCanvasView::formatBarBottomInset() {
    if (!formatBar_) return 0;
    return points(measurer().lineHeight(EditorTextStyle::body)) + VeltoMacFormatBar::documentBottomOcclusion;
}

void VeltoMacCanvasView::updateFormatBarInset() {
    CanvasScrollView* scrollView = enclosingScrollView();
    if (scrollView == nullptr) return;
    const double inset = formatBarBottomInset();
    QMarginsF insets = scrollView->contentInsets();
    // A change of half a point or less is ignored, so repeated refreshes do not lay out again:
    // from 60 to 60.4 nothing happens, from 60 to 61 the inset is set. The negated test also
    // returns when the difference is not a number.
    if (!(std::abs(insets.bottom() - inset) > 0.5)) return;
    // Marks the canvas as settling while the new inset triggers layout. The earlier value is
    // restored afterwards, not false, so a call made during another settling does not end that one
    // early.
    const bool wasSettling = std::exchange(isSettling_, true);
    insets.setBottom(inset);
    scrollView->setContentInsets(insets);
    scrollView->layoutSubtreeIfNeeded();
    isSettling_ = wasSettling;
}

// The construct control comes first and is refreshed even when there is no format bar, so callers
// need only this one method after a change.
void VeltoMacCanvasView::refreshFormatBar() {
    refreshConstructControl();
    if (!formatBar_) return;
    QWidget* host = formatBar_->parentWidget();
    if (host == nullptr) return;
    formatBar_->refresh();
    formatBar_->place(host);
    updateFormatBarInset();
}

VeltoMacFormatBar* VeltoMacCanvasView::formatBarForTesting() const { return formatBar_; }

// ---- Construct control ----

void VeltoMacCanvasView::installConstructControl() {
    // The same conditions as for the format bar, but with its own visibility flag, so either
    // control can exist without the other.
    if (constructControl_ || mode_ == Mode::view || isPreview() || !chromeVisibility_.constructControls) return;
    CanvasScrollView* scrollView = enclosingScrollView();
    if (scrollView == nullptr) return;
    auto* control = new VeltoMacConstructControl(QRectF(), scrollView);
    const QPointer<VeltoMacCanvasView> canvas(this);
    control->onDestination = [canvas](const std::string& text) {
        if (canvas) canvas->commitLinkDestination(text);
    };
    // Here the command runs before focus returns, and the canvas is tested again in between
    // because the command may have ended it.
    control->onTableCommand = [canvas](TableEditCommand command) {
        if (!canvas) return;
        canvas->perform(command);
        if (canvas) canvas->setFocus(Qt::OtherFocusReason);
    };
    // Starts without a subject and so hidden. It appears once refreshConstructControl finds a
    // link, image or table at the caret.
    control->show(std::nullopt);
    control->raise();
    constructControl_ = control;
}

void VeltoMacCanvasView::removeConstructControl() {
    if (!constructControl_) return;
    discard(constructControl_);
    constructControl_ = nullptr;
}

VeltoMacConstructControl* VeltoMacCanvasView::constructControlForTesting() const { return constructControl_; }

// Finds the link or image around the offset, then the first destination token lying wholly inside
// it. Both ends count as inside: for "[a](b)" at bytes 0 to 6, a caret at 6 still finds the
// destination at 4 to 5, while 7 finds nothing. A construct without a destination token gives
// nullopt.
std::optional<ByteRange> VeltoMacCanvasView::linkDestinationRange(uint64_t offset) const {
    // Searched from the back, so of several links or images that contain the offset the one listed
    // last wins.
    const auto link = std::find_if(spans_.rbegin(), spans_.rend(), [offset](const SyntaxSpan& span) {
        // Spans with a role are tokens such as the destination itself. Only spans without one
        // stand for the whole link or image.
        if (span.role) return false;
        const MarkdownKindCategory category = span.kind.category();
        return (category == MarkdownKindCategory::link || category == MarkdownKindCategory::image) &&
               span.range.lowerBound <= offset && offset <= span.range.upperBound;
    });
    if (link == spans_.rend()) return std::nullopt;
    const ByteRange within = link->range;
    const auto destination = std::ranges::find_if(spans_, [within](const SyntaxSpan& span) {
        return span.role == MarkdownTokenRole::linkDestination && span.range.lowerBound >= within.lowerBound &&
               span.range.upperBound <= within.upperBound;
    });
    if (destination == spans_.end()) return std::nullopt;
    return destination->range;
}

std::optional<TableEditContext> VeltoMacCanvasView::constructTableContext() const {
    // Table commands need the rendered mode, an edit path and a known parse boundary; without any
    // one of them there is no context.
    if (mode_ != Mode::rendered || !editPath_ || !tableParseBoundary_) return std::nullopt;
    return TableEditing::context(editPath_->selection(), *editPath_->source(), spans_, *tableParseBoundary_);
}

// Chooses a subject from the caret, shows it, then places the control under the construct. A link
// or image wins over a table, so a caret on a link inside a table cell gets the destination field
// and not the table commands.
void VeltoMacCanvasView::refreshConstructControl() {
    if (!constructControl_) return;
    QWidget* host = constructControl_->parentWidget();
    if (host == nullptr) return;
    if (mode_ != Mode::rendered || !editPath_) {
        constructControl_->show(std::nullopt);
        return;
    }
    const uint64_t caret = editPath_->selection().focus;
    std::optional<VeltoMacConstructControl::Subject> subject;
    std::optional<QRectF> below;
    if (const std::optional<ByteRange> destination = linkDestinationRange(caret)) {
        subject = VeltoMacConstructControl::Destination{sourceText(*destination)};
    } else if (const std::optional<TableEditContext> table = constructTableContext()) {
        subject = *table;
        // The whole table is the anchor when its geometry is known. Otherwise the rectangle stays
        // empty and the caret's line is used below, as it is for links.
        if (const auto geometry = tableViewportGeometry(table->tableRange)) below = geometry->rect;
    }
    // Must come before place: showing a subject resizes the control for it, and placement depends
    // on that width. It also makes the control visible again if an earlier placement hid it.
    constructControl_->show(subject);
    if (!subject) return;
    if (!below) {
        const std::optional<EditorDisplayLine> line = currentCaretLine(caret);
        if (!line) return constructControl_->setVisible(false); // its line is not laid out: far out of view
        // Layout lines hold fixed-point values and do not include the top margin, so they are
        // converted and moved down by it.
        below = QRectF(originX(*line), topMargin() + points(line->y), points(line->width), points(line->height));
    }
    // View coordinates are widget coordinates shifted by the clip origin.
    const QRectF local = below->translated(0, -clipOriginY());
    // mapTo needs an ancestor of the canvas, which the host is, being the scroll view. A rectangle
    // at y 500 with the clip origin at 300 lies at 200 in the canvas widget before this step.
    const QPointF topLeft = mapTo(host, local.topLeft());
    constructControl_->place(QRectF(topLeft, local.size()), host);
}

// Replaces the destination at the caret with the given text. With no edit path or no link there
// the text is dropped, but focus returns to the canvas either way.
void VeltoMacCanvasView::commitLinkDestination(const std::string& text) {
    if (editPath_) {
        // The range is looked up again at commit time, since the one that was shown may no longer
        // match the current source.
        const uint64_t caret = editPath_->selection().focus;
        if (const std::optional<ByteRange> range = linkDestinationRange(caret)) {
            // Signed: a shorter destination moves a caret after it back.
            const int64_t delta = static_cast<int64_t>(text.size()) - static_cast<int64_t>(range->count());
            const uint64_t after =
                caret >= range->upperBound ? static_cast<uint64_t>(static_cast<int64_t>(caret) + delta) : caret;
            applyEditPlan(EditPlan{{ByteEdit{*range, std::vector<uint8_t>(text.begin(), text.end())}},
                                   EditorSelection::caret(after), UndoCoalescingClass::structural,
                                   EditorEditPresentationIntent::none});
        }
    }
    setFocus(Qt::OtherFocusReason);
}

// ---- Chrome visibility ----

void VeltoMacCanvasView::applyChromeVisibility(const VeltoMacChromeVisibility& visibility) {
    const bool selectionBarChanged = visibility.selectionBar != chromeVisibility_.selectionBar;
    // Taken before the bar or its inset changes, so the resize at the end can keep the same text
    // at the top of the view.
    const std::optional<VisibleTopAnchor> anchor = selectionBarChanged ? visibleTopAnchor() : std::nullopt;
    // Stored before the controls are touched, because both install methods read it to decide
    // whether they may run.
    chromeVisibility_ = visibility;
    if (!visibility.selectionBar) {
        removeFormatBar();
        updateFormatBarInset();
    } else {
        installFormatBar();
    }
    if (visibility.constructControls) {
        installConstructControl();
        // A freshly installed control has no subject yet, and one that was already there may be
        // out of date.
        refreshConstructControl();
    } else {
        removeConstructControl();
    }
    if (selectionBarChanged && layoutResult_) resizeToLayout(*layoutResult_, anchor);
}

// Keeps the current zen mode and reads only the stored preferences again.
void VeltoMacCanvasView::applySelectionToolbarPreference() {
    applyChromeVisibility(VeltoMacChromeVisibility::resolved(chromeVisibility_.isZenMode, *environment_.defaults));
}

// Collects the controls whose visibility differs between the two states. Only controls that exist
// now are included, so one about to go must be asked for before it is removed, and one about to
// come after it is installed.
VeltoMacZenTransitionSurfaces VeltoMacCanvasView::zenTransitionSurfaces(const VeltoMacChromeVisibility& from,
                                                                        const VeltoMacChromeVisibility& to) const {
    VeltoMacZenTransitionSurfaces surfaces;
    if (from.selectionBar != to.selectionBar && formatBar_) surfaces.primary.emplace(formatBar_);
    if (from.constructControls != to.constructControls && constructControl_ && !constructControl_->isHiddenState())
        surfaces.secondary.emplace(constructControl_);
    return surfaces;
}

// ---- Toolbar items ----

QAction* VeltoMacCanvasView::toolbarAction(std::string_view identifier) const {
    // Toolbars are found through the window, so a canvas without one has no toolbar action.
    // Callers treat null as nothing to update.
    if (!hasWindow()) return nullptr;
    const QString name = QString::fromUtf8(identifier.data(), static_cast<qsizetype>(identifier.size()));
    for (QToolBar* toolbar : window()->findChildren<QToolBar*>())
        for (QAction* action : toolbar->actions())
            if (action->objectName() == name) return action;
    return nullptr;
}

// Tries the top-level menus in order and returns the first match; menu bar entries without a menu
// are skipped.
QAction* VeltoMacCanvasView::mainMenuItem(std::string_view action) const {
    for (QMenuBar* bar : window()->findChildren<QMenuBar*>())
        for (QAction* menu : bar->actions())
            if (QAction* item = menu->menu() ? menuItem(action, menu->menu()) : nullptr) return item;
    return nullptr;
}

// Wraps the name in a temporary action aimed at this canvas and sends it through the dispatcher.
// The action ends with this call, so nothing may keep a pointer to it.
void VeltoMacCanvasView::sendResponderAction(std::string_view action, QObject* sender) {
    // The sender owns the item, as a control sends its own action.
    QAction item(sender);
    ActionDispatcher::setActionName(item, action);
    ActionDispatcher::setTarget(item, this);
    ActionDispatcher().perform(item);
}

void VeltoMacCanvasView::refreshEditDoneControls() {
    const bool viewing = mode_ == Mode::view;
    const QString title = viewing ? QStringLiteral("Edit") : QStringLiteral("Done");
    // Done before the toolbar lookup, so the menu title stays right even when the toolbar lacks
    // the item.
    if (QAction* item = mainMenuItem(toggleEditingAction)) item->setText(title);
    QAction* item = toolbarAction(editDoneIdentifier);
    if (item == nullptr) return;
    item->setText(title);
    item->setToolTip(viewing ? QStringLiteral("Edit this document") : QStringLiteral("Stop editing"));
    const QColor tint = VeltoColors::qColor(themeDefinition().text);
    // Without an image the item keeps the icon it had.
    if (auto icon = VeltoMacChrome::tintedSymbolImage(viewing ? "pencil" : "checkmark", tint)) item->setIcon(*icon);
}

void VeltoMacCanvasView::refreshSourceCodeControl() {
    QAction* item = toolbarAction(sourceCodeIdentifier);
    if (item == nullptr) return;
    // The tip names what a click will do, not the current mode.
    item->setToolTip(mode_ == Mode::sourceCode ? QStringLiteral("Return to Rendered Mode")
                                               : QStringLiteral("Edit Source Code"));
}

// ---- Token estimate ----

void VeltoMacCanvasView::refreshTokenEstimate() {
    // With no document the estimate is for zero bytes with a fixed model and profile, and
    // listeners are still told.
    if (!editPath_) {
        tokenEstimateText_ = TokenEstimate::describe(0, TokenEstimatorModel::gpt4o, TokenContentProfile::prose);
        if (onTokenEstimateChange) onTokenEstimateChange(tokenEstimateText_);
        return;
    }
    const MarkdownSource& source = *editPath_->source();
    const uint64_t count = source.byteCount();
    const UserDefaults& defaults = *environment_.defaults;
    const std::optional<TokenContentProfile> pinned = VeltoMacTokenEstimatorChoice::pinnedProfile(defaults);
    // A profile pinned in the defaults wins; detection runs only when none is pinned.
    const TokenContentProfile profile = pinned ? *pinned : detectedTokenProfile();
    std::string text = TokenEstimate::describe(count, VeltoMacTokenEstimatorChoice::model(defaults), profile);
    if (text != tokenEstimateText_) tokenEstimateText_ = std::move(text);
    // Called on every refresh, even when the text is unchanged, so listeners must accept repeats.
    if (onTokenEstimateChange) onTokenEstimateChange(tokenEstimateText_);
}

TokenContentProfile VeltoMacCanvasView::detectedTokenProfile() {
    return tokenProfile_->profile(editPath_ ? editPath_->source() : nullptr);
}

// ---- Remote images ----

bool VeltoMacCanvasView::remoteImagesAreAuthorized() const { return allowsNetwork(remoteImageAuthorization()); }

// Allows remote images for this document and renders it again. Previews and documents that already
// have permission are left alone.
void VeltoMacCanvasView::loadRemoteImagesForDocument() {
    if (isPreview() || remoteImagesAreAuthorized()) return;
    // Permission comes first, then the cache is cleared, then the reparse runs; otherwise the new
    // pass could work under the old permission or reuse blocks rendered without their images.
    setRemoteImageAuthorization(VeltoRemoteImageAuthorization::documentAction);
    appearance_.initializedRemoteImageAuthorization = true;
    VeltoMacRichBlocks::standard()->clearRenderCache();
    // The dispatcher validates the menus' items each time one opens.
    reparseBand(std::nullopt, visibleTopAnchor());
}

} // namespace velto
