#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QLineEdit>

#include "desktop/canvas/find/VeltoMacFindBar.hpp"
#include "editor/find/EditorReplacement.hpp"

namespace velto {

// The find bar's commands on a published search: Find All, Replace, Replace
// All and Cancel. Replacements go through applyEditPlan as one undo step
// each; the rerun after the edit moves on to the next match.

namespace {

constexpr std::string_view switchToEdit = "Switch to Edit before replacing text";
constexpr std::string_view noCurrentMatch = "There is no current match to replace";
constexpr std::string_view completeSearchRequired = "A complete search is required before Replace All";

std::span<const uint8_t> utf8(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

// The refusal of a replacement: the status, the beep, the tool tip and the
// announcement, without becoming the last edit refusal.
void VeltoMacCanvasView::refuseFindCommand(const std::string& sentence) {
    findState_.diagnostic = sentence;
    refreshFindControls();
    beepIfVisible();
    setToolTip(QString::fromStdString(sentence));
    if (hooks().announce) hooks().announce(sentence, AnnouncementPriority::high);
}

std::string VeltoMacCanvasView::findReplacementText() const {
    return findBar_ ? findBar_->replacementField()->text().toStdString() : findState_.replacement;
}

// Applies a replacement plan; the rerun it causes selects the first match at
// or after `revealOffset`. A plan the edit path refuses leaves no notice and
// no offset for a later rerun to act on.
void VeltoMacCanvasView::applyReplacement(EditPlan plan, const std::string& text, std::string notice,
                                          uint64_t revealOffset, const char* failure) {
    FindState& state = findState_;
    state.replacement = text;
    state.replacementNotice = std::move(notice);
    state.preferredRevealOffset = revealOffset;
    state.applyingReplacement = true;
    const bool applied = applyEditPlan(std::move(plan));
    state.applyingReplacement = false;
    if (applied) return;
    state.replacementNotice.reset();
    state.preferredRevealOffset.reset();
    state.diagnostic = failure;
}

void VeltoMacCanvasView::findAll(QObject* sender) {
    if (!findState_.isShowing) showFindBar(sender);
    findState_.showsAll = true;
    findState_.currentAwaitsSelection = false;
    if (findState_.isSearching) return refreshFindControls();
    const auto& result = findState_.result;
    if (editPath_ && result && result->sourceGeneration == editPath_->source()->generation()) {
        if (!findState_.matches.empty()) {
            findState_.current = 0;
            selectFindMatch(findState_.matches.front());
        }
        return refreshFindControls();
    }
    startFind(findState_.query, true, std::nullopt);
}

void VeltoMacCanvasView::replaceCurrentFindMatch(QObject*) {
    FindState& state = findState_;
    if (!acceptsEditing()) return refuseFindCommand(std::string(switchToEdit));
    if (state.isSearching || !editPath_ || !state.result || state.current < 0 ||
        state.current >= static_cast<int64_t>(state.matches.size()))
        return refuseFindCommand(std::string(noCurrentMatch));
    const ByteRange match = state.matches[static_cast<std::size_t>(state.current)];
    if (state.currentAwaitsSelection) {
        // The status named this match but it was never selected: show it first.
        selectFindMatch(match);
        return refreshFindControls();
    }
    const std::string text = findReplacementText();
    auto plan = EditorReplacement::currentPlan(EditorSearchMatch{match}, state.result->sourceGeneration,
                                               editPath_->source()->generation(), utf8(text));
    if (!plan) return refuseFindCommand(plan.error().description());
    applyReplacement(std::move(*plan), text, "Replaced 1", match.lowerBound + text.size(),
                     "Replacement could not be applied");
}

void VeltoMacCanvasView::replaceAllFindMatches(QObject*) {
    FindState& state = findState_;
    if (!acceptsEditing()) return refuseFindCommand(std::string(switchToEdit));
    if (state.isSearching || !editPath_ || !state.result) return refuseFindCommand(std::string(completeSearchRequired));
    const std::string text = findReplacementText();
    auto plan = EditorReplacement::allPlan(*state.result, editPath_->source()->generation(), utf8(text));
    if (!plan) return refuseFindCommand(plan.error().description());
    applyReplacement(std::move(*plan), text, "Replaced " + std::to_string(state.result->matches.size()),
                     state.result->matches.front().range.lowerBound, "Replace All could not be applied");
}

void VeltoMacCanvasView::cancelFind(QObject*) {
    cancelRunningFind();
    findState_.matches.clear();
    findState_.result.reset();
    findState_.diagnostic = "Search cancelled";
    refreshFindControls();
    update();
}

} // namespace velto
