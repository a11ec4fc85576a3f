/*
 * Connects the canvas to text checking: it supplies the marks, builds the projection of the text
 * on show, runs the spelling commands and gives tests a way in. Most calls go to
 * textCheckingBridge_, and without one they do nothing or return an empty answer. Toggling a
 * choice goes through the user defaults and a notification instead, and looking up a word needs
 * just the edit path and the onShowDefinition callback.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QAction>

#include "desktop/canvas/VeltoMacSettingsChange.hpp"
#include "desktop/canvas/textchecking/VeltoMacSubstitutionsPanel.hpp"
#include "platform/notifications/NotificationCenter.hpp"
#include "platform/notifications/NotificationNames.hpp"

namespace velto {

// Text-checking marks.

std::span<const VeltoMacTextCheckingMark> VeltoMacCanvasView::textCheckingMarks(ByteRange range) const {
    // Marks set by a test win over the mode and the bridge, and come back whole whatever range is
    // asked for.
    if (textCheckingMarksForTesting) return *textCheckingMarksForTesting;
    if (mode_ != Mode::rendered || !textCheckingBridge_) return {};
    return textCheckingBridge_->marks(range);
}

VeltoMacTextCheckingProjection VeltoMacCanvasView::makeTextCheckingProjection() const {
    // Without a source or a finished layout there is nothing to project, so the result is empty.
    if (!editPath_ || !layoutResult_) return {};
    return VeltoMacTextCheckingProjection::build(
        {*editPath_->source(), layoutResult_->lines, spans_, runTable_, visibleRect(), topMargin()});
}

VeltoMacTextCheckingProjection VeltoMacCanvasView::textCheckingProjectionForTesting() const {
    return textCheckingBridge_ ? textCheckingBridge_->projection() : makeTextCheckingProjection();
}

void VeltoMacCanvasView::checkTextNowForTesting(std::function<void()> completion) {
    if (textCheckingBridge_) textCheckingBridge_->checkNow(std::move(completion));
}

bool VeltoMacCanvasView::textCheckingIsIdleForTesting() const {
    // No bridge counts as idle, since no request can be running.
    return !textCheckingBridge_ || textCheckingBridge_->isIdle();
}

std::array<int, 3> VeltoMacCanvasView::textCheckingRequestCountsForTesting() const {
    if (!textCheckingBridge_) return {0, 0, 0};
    return {textCheckingBridge_->startedRequestCount(), textCheckingBridge_->completedRequestCount(),
            textCheckingBridge_->maximumConcurrentRequestCount()};
}

bool VeltoMacCanvasView::applyTextCheckingReplacementForTesting(NSRange checkedRange, const std::string& replacement) {
    if (!textCheckingBridge_) return false;
    const auto& projection = textCheckingBridge_->projection();
    // The replacement carries the generation and serial of the bridge's present projection, so it
    // is presented as a result for the text as it now stands.
    return textCheckingBridge_->applyReplacement(
        {checkedRange, replacement, projection.sourceGeneration, projection.serial}, projection);
}

void VeltoMacCanvasView::checkSpellingAndGrammar(QObject*) {
    if (textCheckingBridge_) textCheckingBridge_->checkNow(nullptr);
}

void VeltoMacCanvasView::showSpellingAndGrammar(QObject*) {
    if (textCheckingBridge_) textCheckingBridge_->showSpellingPanel();
}

void VeltoMacCanvasView::showSubstitutions(QObject*) {
    if (textCheckingBridge_) VeltoMacSubstitutionsPanel::bringToFront();
}

void VeltoMacCanvasView::changeSpelling(QObject* sender) {
    const auto* action = qobject_cast<const QAction*>(sender);
    // The chosen spelling travels as a string in the menu item's data; a sender that is no
    // QAction, or data of another type, is ignored.
    if (!textCheckingBridge_ || action == nullptr || action->data().typeId() != QMetaType::QString) return;
    textCheckingBridge_->changeSpelling(action->data().toString().toStdString());
}

void VeltoMacCanvasView::ignoreSpelling(QObject*) {
    if (textCheckingBridge_) textCheckingBridge_->ignorePanelWord();
}

void VeltoMacCanvasView::toggleTextCheckingChoice(VeltoMacTextCheckingPreferences::Choice choice) {
    UserDefaults& defaults = *environment_.defaults;
    // The new value is stored before the notification goes out, so an observer that reads the
    // defaults in response finds the flipped choice.
    VeltoMacTextCheckingPreferences::setEnabled(!VeltoMacTextCheckingPreferences::isEnabled(choice, defaults), choice,
                                                defaults);
    environment_.center->post(NotificationNames::settingsPreferencesChanged, nullptr,
                              VeltoMacSettingsChange::textChecking);
}

void VeltoMacCanvasView::lookUpSelection(QObject*) {
    if (!editPath_ || !onShowDefinition) return;
    const EditorSelection selection = editPath_->selection();
    // A caret is looked up where it stands, a selection at its lower end whichever way it was
    // dragged: for 10 to 14 the lookup starts from 10.
    const auto text = lookUpRange(selection.isCaret() ? selection.focus : selection.range().lowerBound);
    if (!text || text->empty()) return;
    const auto caret = caretRect(selection.focus);
    // The definition is anchored at the bottom left of the caret at the selection's focus, or at
    // (0, 0) when that caret has no rectangle.
    onShowDefinition(*text, caret ? QPointF(caret->left(), caret->bottom()) : QPointF());
}

} // namespace velto
