/*
 * Runs the canvas's find and keeps the find bar in step with it. beginFind resets the state and
 * opens a session, runFindSlice advances it and queues its own next turn, and publishFindOutcome
 * turns the final outcome into matches, a diagnostic and a current match. runFind reaches the same
 * publishing step in a single call. The shared findState_ feeds findStatus and
 * refreshFindControls, and findSearchToken_ ties queued slices to the search that asked for them,
 * so changes of search go through cancelRunningFind first.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <cmath>

#include "desktop/canvas/find/VeltoMacFindBar.hpp"

namespace velto {

// Incremental find: one search session advanced one slice per main-queue
// turn, each slice sized from the measured scanning rate for about 10 ms;
// the whole result is published at completion.

namespace {

// Floor for a measured time, so a slice the clock reports as 0 ms gives a large finite rate and no
// division by zero.
constexpr double shortestSliceMilliseconds = 0.05;

// The span borrows the string's bytes, so it is valid only while that string lives unchanged.
std::span<const uint8_t> utf8(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

// Rates are in bytes per millisecond. A gain is smoothed and a drop is taken whole: from 1000, an
// observed 2000 gives 1250, while an observed 400 gives 400. This way one lucky slice cannot make
// the next one far too long.
double VeltoMacCanvasView::nextFindRate(double previous, uint64_t bytes, double milliseconds) {
    if (bytes == 0) return previous;
    const double observed = static_cast<double>(bytes) / std::max(milliseconds, shortestSliceMilliseconds);
    // The first slice of a search has no earlier rate, and a rate that is not finite would spoil
    // the average, so the observation stands alone.
    if (!(previous > 0) || !std::isfinite(previous)) return observed;
    if (observed < previous) return observed; // a slowdown is followed at once
    return previous * 0.75 + observed * 0.25;
}

uint64_t VeltoMacCanvasView::nextFindSlice(uint64_t previous, double rate) {
    if (!(rate > 0) || !std::isfinite(rate)) return findSliceMinimumBytes;
    double candidate = rate * findSliceTargetMilliseconds;
    // One step may at most halve or double the slice: after 100000 bytes the candidate stays
    // between 50000 and 200000, whatever the rate. The fixed minimum and maximum are applied
    // afterwards.
    candidate = std::min(std::max(candidate, static_cast<double>(previous) * 0.5), static_cast<double>(previous) * 2);
    if (!(candidate > 0) || !std::isfinite(candidate)) return findSliceMinimumBytes;
    // Compared as a double before the cast, so a huge candidate never reaches the conversion to an
    // integer.
    if (candidate >= static_cast<double>(findSliceMaximumBytes)) return findSliceMaximumBytes;
    return std::max(static_cast<uint64_t>(candidate), findSliceMinimumBytes);
}

// Sizes a slice from the last one alone, without the smoothed rate.
uint64_t VeltoMacCanvasView::nextFindSliceAfter(uint64_t previous, double milliseconds) {
    if (previous == 0) return findSliceMinimumBytes;
    return nextFindSlice(previous, static_cast<double>(previous) / std::max(milliseconds, shortestSliceMilliseconds));
}

void VeltoMacCanvasView::cancelRunningFind() {
    // A slice already queued cannot be taken back; the new token makes runFindSlice ignore it when
    // its turn comes.
    ++findSearchToken_;
    findSearchSession_.reset();
    findState_.isSearching = false;
    findState_.progress.reset();
}

// Clears what belongs to one search but leaves the options and the bar's visibility. The query is
// taken by value because a rerun passes findState_.query itself. The repaint test must run before
// the matches are cleared, since it reads them.
void VeltoMacCanvasView::resetFindState(std::string query, bool showsAll) {
    // Highlights are drawn only while the bar shows; with none drawn a
    // repaint would change nothing.
    if (findState_.isShowing && !findState_.matches.empty()) update();
    findState_.query = std::move(query);
    findState_.matches.clear();
    findState_.current = 0;
    findState_.reachedLimit = false;
    findState_.diagnostic.reset();
    findState_.result.reset();
    findState_.progress.reset();
    findState_.replacementNotice.reset();
    findState_.currentAwaitsSelection = false;
    findState_.showsAll = showsAll;
}

// Ends in the state of no search, but keeps the query and any diagnostic or replacement notice.
void VeltoMacCanvasView::clearFindResults() {
    findState_.isSearching = false;
    findState_.progress.reset();
    findState_.result.reset();
    findState_.matches.clear();
    findState_.current = 0;
    clearRevealBottomPadding();
    refreshFindControls();
    update();
}

void VeltoMacCanvasView::startFind(std::string query, bool showsAll, std::optional<uint64_t> preferredRevealOffset) {
    beginFind(std::move(query), showsAll, preferredRevealOffset, true);
}

void VeltoMacCanvasView::beginFind(std::string query, bool showsAll, std::optional<uint64_t> preferredRevealOffset,
                                   bool selects) {
    cancelRunningFind();
    resetFindState(std::move(query), showsAll);
    // Set after the reset, which clears the old offset; publishFindOutcome reads both values when
    // the search ends.
    findState_.preferredRevealOffset = preferredRevealOffset;
    findState_.selectsOnPublish = selects;
    if (!editPath_ || findState_.query.empty()) return clearFindResults();
    findState_.isSearching = true;
    findState_.progress = EditorSearchProgress{0, editPath_->source()->byteCount(), 0};
    findSearchSession_ = std::make_unique<EditorSearchSession>(editPath_->source(), utf8(findState_.query),
                                                               findState_.options, findMatchLimit,
                                                               findRegexInstructionLimit);
    // Each search starts with the smallest slice and no rate, then grows by measurement, so an
    // expensive query cannot stall its first turn with a slice sized for a cheap one.
    findSliceBytes_ = findSliceMinimumBytes;
    findSliceRate_ = 0;
    findSliceCount_ = 0;
    findWorstSliceMilliseconds_ = 0;
    refreshFindControls();
    scheduleFindSlice(findSearchToken_);
}

void VeltoMacCanvasView::scheduleFindSlice(uint64_t token) {
    // The canvas may be gone before the turn comes, so the pointer is a guarded one. Queuing
    // instead of looping lets other work on the main queue run between slices.
    mainQueue_.async([canvas = QPointer(this), token] {
        if (canvas) canvas->runFindSlice(token);
    });
}

void VeltoMacCanvasView::runFindSlice(uint64_t token) {
    // Drops a slice whose search was cancelled or replaced after it was queued.
    if (token != findSearchToken_ || !findSearchSession_) return;
    const uint64_t budget = findSliceBytes_;
    const uint64_t started = environment_.clock();
    const EditorSearchAdvanceOutcome outcome = findSearchSession_->advance(budget);
    // The clock counts nanoseconds; dividing by 1e6 gives the milliseconds that the rate works in.
    const double elapsed = static_cast<double>(environment_.clock() - started) / 1e6;
    ++findSliceCount_;
    findWorstSliceMilliseconds_ = std::max(findWorstSliceMilliseconds_, elapsed);
    if (outcome.isCompleted()) {
        // The search is marked as finished before publishing, because findStatus would otherwise
        // still report progress and the controls would stay disabled.
        findSearchSession_.reset();
        findState_.isSearching = false;
        findState_.progress.reset();
        return publishFindOutcome(outcome.outcome());
    }
    // The rate has to be updated first, as the next slice is sized from it.
    findSliceRate_ = nextFindRate(findSliceRate_, budget, elapsed);
    findSliceBytes_ = nextFindSlice(budget, findSliceRate_);
    findState_.progress = outcome.progressValue();
    refreshFindControls();
    scheduleFindSlice(token);
}

void VeltoMacCanvasView::selectFindMatch(ByteRange match) {
    findState_.currentAwaitsSelection = false;
    if (!editPath_) return;
    moveSelection(EditorSelection(match.lowerBound, match.upperBound));
    revealSourceRange(match);
    updateCaretOverlay(false);
    update();
}

void VeltoMacCanvasView::publishFindOutcome(const EditorSearchOutcome& outcome) {
    FindState& state = findState_;
    // A cancelled search leaves no partial matches behind.
    if (outcome.isCancelled()) {
        state.result.reset();
        state.matches.clear();
        state.current = 0;
        state.diagnostic = "Search cancelled";
        clearRevealBottomPadding();
    } else {
        const EditorSearchResult& result = outcome.result();
        state.result = result;
        state.matches.clear();
        for (const EditorSearchMatch& match : result.matches) state.matches.push_back(match.range);
        state.reachedLimit = result.reachedMatchLimit;
        // One diagnostic is shown, in this order: the search's own, the first exceeded limit, then
        // the match limit. With none of them the value cleared by resetFindState stays empty.
        if (result.diagnostic) {
            state.diagnostic = result.diagnostic;
        } else if (!result.limitDiagnostics.empty()) {
            const EditorSearchLimitDiagnostic& limit = result.limitDiagnostics.front();
            state.diagnostic = limit.identifier + ": query is " + std::to_string(limit.observedBytes) +
                               " bytes, limit " + std::to_string(limit.allowedBytes);
        } else if (result.reachedMatchLimit) {
            state.diagnostic =
                "More than " + std::to_string(EditorSearch::maximumMatches) + " matches; Replace All is unavailable";
        }
        state.currentAwaitsSelection = false;
        if (state.matches.empty()) {
            clearRevealBottomPadding();
        } else if (state.selectsOnPublish) {
            state.current = 0;
            // Picks the first match at or after the offset and otherwise stays at the first of
            // all. With matches at 10, 50 and 90, offset 60 selects 90 and offset 95 selects 10.
            if (state.preferredRevealOffset)
                for (std::size_t index = 0; index < state.matches.size(); ++index)
                    if (state.matches[index].lowerBound >= *state.preferredRevealOffset) {
                        state.current = static_cast<int64_t>(index);
                        break;
                    }
            selectFindMatch(state.matches[static_cast<std::size_t>(state.current)]);
        } else {
            // A rerun after an ordinary edit: name the first match after the
            // selection without moving the selection or the view.
            const uint64_t from = editPath_ ? editPath_->selection().range().lowerBound : 0;
            state.current = 0;
            for (std::size_t index = 0; index < state.matches.size(); ++index)
                if (state.matches[index].lowerBound >= from) {
                    state.current = static_cast<int64_t>(index);
                    break;
                }
            // Tells stepFind that the current match is only named, so the next forward step
            // selects it instead of passing over it.
            state.currentAwaitsSelection = true;
        }
    }
    // The offset serves one publication, so it cannot steer a later search.
    state.preferredRevealOffset.reset();
    refreshFindControls();
    update();
}

void VeltoMacCanvasView::rerunFindAfterChange() {
    if (!findState_.isShowing || findState_.query.empty()) return;
    // beginFind clears the notice, so it is saved here and put back afterwards, with a second
    // refresh to show it.
    const auto notice = findState_.replacementNotice;
    // After a replacement the next match is selected; after other edits the selection and view
    // stay where the user is working.
    if (findState_.applyingReplacement)
        beginFind(findState_.query, findState_.showsAll, findState_.preferredRevealOffset, true);
    else
        beginFind(findState_.query, findState_.showsAll, std::nullopt, false);
    findState_.replacementNotice = notice;
    refreshFindControls();
}

void VeltoMacCanvasView::stepFind(int64_t step) {
    FindState& state = findState_;
    if (state.matches.empty()) return;
    const auto count = static_cast<int64_t>(state.matches.size());
    if (state.currentAwaitsSelection) {
        // The current match is not selected yet: forward selects it.
        if (step < 0) state.current = ((state.current - 1) % count + count) % count;
    } else {
        // The remainder of a negative number is negative in C++, so the count is added and reduced
        // again: from 0 with step -1 and five matches, -1 becomes 4.
        state.current = ((state.current + step) % count + count) % count;
    }
    state.showsAll = false;
    selectFindMatch(state.matches[static_cast<std::size_t>(state.current)]);
    refreshFindControls();
}

void VeltoMacCanvasView::runFind(std::string query) {
    cancelRunningFind();
    // The bar gets the query before the next line moves it away.
    if (findBar_) findBar_->setQuery(query);
    resetFindState(std::move(query), false);
    findState_.selectsOnPublish = true;
    if (!editPath_ || findState_.query.empty()) return clearFindResults();
    // Searches the whole source within this call, so no session, token or progress is involved.
    publishFindOutcome(
        EditorSearch::run(editPath_->source(), utf8(findState_.query), findState_.options, findMatchLimit));
}

std::string VeltoMacCanvasView::findStatus() const {
    const FindState& state = findState_;
    std::string status;
    // The order sets the priority: progress hides a diagnostic, and a diagnostic hides the match
    // count. A fraction of 0.426 reads as 43%, and the zero-based current match 0 of seven reads
    // as "1 of 7".
    if (state.isSearching && state.progress)
        status = "Searching " + std::to_string(std::lround(state.progress->fraction() * 100)) + "%";
    else if (state.diagnostic)
        status = *state.diagnostic;
    else if (state.query.empty())
        status = "";
    else if (state.matches.empty())
        status = "No matches";
    else if (state.showsAll)
        status = std::to_string(state.matches.size()) + " matches";
    else
        status = std::to_string(state.current + 1) + " of " + std::to_string(state.matches.size());
    // A replacement notice goes in front of the status and does not replace it.
    if (!state.replacementNotice || state.replacementNotice->empty()) return status;
    if (status.empty()) return *state.replacementNotice;
    return *state.replacementNotice + " \u00B7 " + status;
}

void VeltoMacCanvasView::refreshFindControls() {
    if (!findBar_) return;
    const FindState& state = findState_;
    const bool idleWithMatches = !state.matches.empty() && !state.isSearching;
    const bool replaces = acceptsEditing() && idleWithMatches;
    VeltoMacFindBar::ControlState controls;
    controls.status = findStatus();
    controls.caseSensitive = state.options.contains(EditorSearchOptions::caseSensitive);
    controls.wholeWord = state.options.contains(EditorSearchOptions::wholeWord);
    controls.regularExpression = state.options.contains(EditorSearchOptions::regularExpression);
    controls.stepping = idleWithMatches;
    controls.findAll = !state.query.empty() && !state.isSearching;
    controls.replace = replaces;
    // Replace All needs the complete match list, so a reached limit or any diagnostic of the
    // result turns it off while single replacement stays available.
    controls.replaceAll = replaces && !state.reachedLimit && state.result && !state.result->diagnostic &&
                          state.result->limitDiagnostics.empty();
    controls.cancel = state.isSearching;
    findBar_->apply(controls);
}

} // namespace velto
