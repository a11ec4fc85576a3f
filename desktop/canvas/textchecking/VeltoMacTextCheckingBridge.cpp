/*
 * Runs spelling and grammar checks over a projection of the canvas's text and keeps the resulting
 * marks in source byte offsets. Edits, scrolling and commands become one pending check, which a
 * timer delays and startPendingCheck turns into a single request at a time. The answer returns on
 * the main queue and is published only if revision, source generation and mode still fit.
 * Corrections, the panel and typing substitutions map checked ranges back to source bytes through
 * the projection they came from, identified by its serial, and end in one edit plan.
 */
#include "desktop/canvas/textchecking/VeltoMacTextCheckingBridge.hpp"

#include <QAction>

#include <algorithm>

#include "desktop/canvas/VeltoMacCanvasView.hpp"
#include "desktop/canvas/textchecking/VeltoMacSpellingPanel.hpp"
#include "desktop/canvas/textchecking/VeltoMacTextCheckingPreferences.hpp"
#include "editor/editing/EditPlan.hpp"
#include "editor/editing/EditorEditPath.hpp"
#include "markdown/storage/OffsetShift.hpp"
#include "platform/dispatch/MainQueue.hpp"
#include "platform/dispatch/OneShotTimer.hpp"
#include "platform/spelling/VeltoSpellChecker.hpp"

namespace velto {

namespace {

constexpr double viewportQuiet = 0.2;
constexpr double compositionQuiet = 0.12;
constexpr const char* exceededProjection =
    "Native text checking was skipped because the visible prose window exceeded its bounded projection";
constexpr std::size_t maximumCorrections = 8;
constexpr std::size_t maximumWordBytes = 1024;
constexpr int64_t typingLookBehind = 256;
constexpr const char* tooManyDiagnostics =
    "Native text checking was skipped because the visible prose window produced too many diagnostics";

} // namespace

VeltoMacTextCheckingBridge::VeltoMacTextCheckingBridge(VeltoMacCanvasView* canvas, UserDefaults& defaults)
    : canvas_(canvas), defaults_(&defaults) {}

VeltoMacTextCheckingBridge::~VeltoMacTextCheckingBridge() { invalidate(); }

// Picks the checker on first use, the canvas environment's before the shared one, and obtains the
// document tag with it. Callers must call this before they dereference spellDocumentTag_, which is
// empty until then.
VeltoSpellChecker& VeltoMacTextCheckingBridge::checker() {
    if (!checker_) {
        if (canvas_ && canvas_->environment().spellChecker) checker_ = canvas_->environment().spellChecker;
        else checker_ = VeltoSpellChecker::shared();
    }
    if (!spellDocumentTag_) spellDocumentTag_ = checker_->uniqueSpellDocumentTag();
    return *checker_;
}

// Converts the clock's nanoseconds to seconds, so 2,500,000,000 reads as 2.5. Without a canvas or
// a clock the time is 0.
double VeltoMacTextCheckingBridge::now() const {
    if (!canvas_ || !canvas_->environment().clock) return 0;
    return static_cast<double>(canvas_->environment().clock()) / 1e9;
}

bool VeltoMacTextCheckingBridge::isRendered() const {
    return canvas_ && canvas_->mode() == VeltoMacCanvasView::Mode::rendered;
}

// forceSpelling overrides only the spelling preference; grammar still follows its own choice. Zero
// means there is nothing to check.
uint64_t VeltoMacTextCheckingBridge::checkingTypes(bool forceSpelling) const {
    using Choice = VeltoMacTextCheckingPreferences::Choice;
    uint64_t types = 0;
    if (forceSpelling || VeltoMacTextCheckingPreferences::isEnabled(Choice::spelling, *defaults_)) types |= spellingType;
    if (VeltoMacTextCheckingPreferences::isEnabled(Choice::grammar, *defaults_)) types |= grammarType;
    return types;
}

void VeltoMacTextCheckingBridge::redraw() {
    if (canvas_) canvas_->update();
}

// Replaces the marks together with their index of running maximum upper bounds: upper bounds of
// 10, 4 and 12 give 10, 10 and 12. marks_ must change only through here, and in order of lower
// bound, or the search in marks() fails.
void VeltoMacTextCheckingBridge::setMarks(std::vector<VeltoMacTextCheckingMark> marks) {
    marks_ = std::move(marks);
    markPrefixMaximumUpperBounds_.clear();
    markPrefixMaximumUpperBounds_.reserve(marks_.size());
    uint64_t maximum = 0;
    for (const auto& mark : marks_) {
        maximum = std::max(maximum, mark.sourceRange.upperBound);
        markPrefixMaximumUpperBounds_.push_back(maximum);
    }
}

// The running maxima never fall, so a binary search finds the first mark that can reach past the
// range's start; the walk ends at the first mark starting at or after its end. The span is
// contiguous and may hold marks outside the range: for marks 0-10 and 2-4, a query for 5-6 returns
// both, because the maxima are 10 and 10.
std::span<const VeltoMacTextCheckingMark> VeltoMacTextCheckingBridge::marks(ByteRange range) const {
    if (range.lowerBound >= range.upperBound || marks_.empty()) return {};
    const auto first = std::upper_bound(markPrefixMaximumUpperBounds_.begin(), markPrefixMaximumUpperBounds_.end(),
                                        range.lowerBound);
    std::size_t begin = static_cast<std::size_t>(first - markPrefixMaximumUpperBounds_.begin());
    std::size_t end = begin;
    while (end < marks_.size() && marks_[end].sourceRange.lowerBound < range.upperBound) ++end;
    return std::span<const VeltoMacTextCheckingMark>(marks_).subspan(begin, end - begin);
}

bool VeltoMacTextCheckingBridge::isIdle() const {
    return !inFlight_ && !pendingCheck_ && !(timer_ && timer_->isArmed());
}

void VeltoMacTextCheckingBridge::dropTimer() {
    if (timer_) timer_->cancel();
}

// Marks of a kind that was switched off disappear at once, without waiting for a new check. The
// remaining ones stay until the scheduled check replaces them.
void VeltoMacTextCheckingBridge::applyPreferences(double delay) {
    if (isInvalidated_ || !canvas_) return;
    panelRange_.reset();
    const uint64_t types = checkingTypes(false);
    std::vector<VeltoMacTextCheckingMark> kept;
    for (const auto& mark : marks_) {
        const uint64_t type = mark.kind == VeltoMacTextCheckingMarkKind::spelling ? spellingType : grammarType;
        if (types & type) kept.push_back(mark);
    }
    if (kept.size() != marks_.size()) {
        setMarks(std::move(kept));
        redraw();
    }
    if (isRendered() && types != 0) scheduleCheck(false, nullptr, std::max(delay, 0.0));
    else cancelPendingCheck();
}

// Raising the revision also makes a request already in flight stale. That request keeps its slot
// until its answer arrives, and requestDidComplete then ignores its results.
void VeltoMacTextCheckingBridge::cancelPendingCheck() {
    ++desiredRevision_;
    dropTimer();
    pendingCheck_ = false;
    pendingForceSpelling_ = false;
    pendingCompletion_ = nullptr;
    pendingNotBefore_ = 0;
    if (!marks_.empty()) {
        setMarks({});
        redraw();
    }
}

// Merges this call into the one pending check. Forced spelling stays set once any merged call
// asked for it, and a new completion replaces an earlier one that has not started yet.
void VeltoMacTextCheckingBridge::scheduleCheck(bool forceSpelling, Completion completion, double delay) {
    if (isInvalidated_) return;
    ++desiredRevision_;
    pendingCheck_ = true;
    pendingForceSpelling_ = pendingForceSpelling_ || forceSpelling;
    if (completion) pendingCompletion_ = std::move(completion);
    const double instant = now();
    // A forced check drops the timer and every earlier delay, so it starts at once unless a
    // request is in flight or text is being composed.
    if (forceSpelling) {
        dropTimer();
        pendingNotBefore_ = instant;
    } else {
        // The start time only moves later. With no recent scrolling, a call at 10.0 with a delay
        // of 0.5 gives 10.5, and another at 10.3 gives 10.8.
        pendingNotBefore_ = std::max({pendingNotBefore_, instant + delay, lastViewportChange_ + viewportQuiet});
    }
    armPendingCheck();
}

void VeltoMacTextCheckingBridge::checkNow(Completion completion) {
    if (isInvalidated_ || !canvas_) return;
    panelRange_.reset();
    scheduleCheck(true, std::move(completion), 0);
}

void VeltoMacTextCheckingBridge::viewportDidChange() {
    if (isInvalidated_ || !canvas_ || !isRendered() || checkingTypes(false) == 0) return;
    lastViewportChange_ = now();
    // The projection depends on what is visible, so an answer for the previous viewport must not
    // be published.
    ++desiredRevision_;
    pendingCheck_ = true;
    pendingNotBefore_ = std::max(pendingNotBefore_, lastViewportChange_ + viewportQuiet);
    armPendingCheck();
}

// Every route to a new check passes through here. It does nothing while a request is in flight,
// since requestDidComplete calls it again, or while the timer is armed. The timer is not moved
// when the start time is; when it fires too early, this method measures the remaining delay and
// arms it again.
void VeltoMacTextCheckingBridge::armPendingCheck() {
    if (isInvalidated_ || !pendingCheck_ || inFlight_ || (timer_ && timer_->isArmed()) || !canvas_) return;
    const double delay = pendingNotBefore_ - now();
    if (delay <= 0) {
        startPendingCheck();
        return;
    }
    if (!timer_) {
        // The timer callback holds a weak reference, so a waiting timer does not keep the bridge
        // alive.
        std::weak_ptr<VeltoMacTextCheckingBridge> weak = weak_from_this();
        timer_ = std::make_unique<OneShotTimer>(canvas_->environment().scheduler, [weak] {
            if (auto bridge = weak.lock()) bridge->armPendingCheck();
        });
    }
    timer_->arm(delay);
}

void VeltoMacTextCheckingBridge::startPendingCheck() {
    if (isInvalidated_ || inFlight_ || !pendingCheck_ || !canvas_) return;
    const double instant = now();
    if (instant < pendingNotBefore_) {
        armPendingCheck();
        return;
    }
    // Text under composition is not final, so the check is put off by compositionQuiet, again and
    // again until the composition ends.
    if (canvas_->hasMarkedText()) {
        pendingNotBefore_ = instant + compositionQuiet;
        armPendingCheck();
        return;
    }
    // Mode and preferences may have changed during the wait. A forced check may run outside
    // rendered mode, an ordinary one may not.
    if ((!pendingForceSpelling_ && !isRendered()) || checkingTypes(pendingForceSpelling_) == 0) {
        cancelPendingCheck();
        return;
    }
    Request request;
    request.revision = desiredRevision_;
    request.forceSpelling = pendingForceSpelling_;
    request.completion = std::move(pendingCompletion_);
    // The types are worked out and the completion moved out before the pending state is cleared.
    // From here on, a new call to scheduleCheck describes a separate, later check.
    const uint64_t types = checkingTypes(request.forceSpelling);
    pendingCheck_ = false;
    pendingForceSpelling_ = false;
    pendingCompletion_ = nullptr;
    pendingNotBefore_ = 0;
    request.projection = canvas_->makeTextCheckingProjection();
    // A fresh serial for each projection lets later corrections prove which text their ranges
    // refer to, even when two projections share a source generation.
    request.projection.serial = ++nextProjectionSerial_;
    if (request.projection.exceededLimit) {
        recordExceededLimit(request.projection, exceededProjection);
        if (request.completion) request.completion();
        armPendingCheck();
        return;
    }
    // Empty text needs no request: publishing no marks clears the old ones, and the completion
    // still runs.
    if (request.projection.string.empty()) {
        publish(request.projection, {});
        if (request.completion) request.completion();
        armPendingCheck();
        return;
    }
    request.identifier = ++nextRequestIdentifier_;
    ++startedRequestCount_;
    ++concurrentRequestCount_;
    maximumConcurrentRequestCount_ = std::max(maximumConcurrentRequestCount_, concurrentRequestCount_);
    std::u16string text = request.projection.string;
    const NSRange range{0, static_cast<int64_t>(text.size())};
    const uint64_t identifier = request.identifier;
    // The request is stored before the checker is called, so its identifier is in place when an
    // answer arrives. The text was copied out above because the projection moves with the request.
    inFlight_ = std::move(request);
    VeltoSpellChecker& spellChecker = checker();
    std::weak_ptr<VeltoMacTextCheckingBridge> weak = weak_from_this();
    MainQueue main(canvas_->environment().scheduler);
    spellChecker.requestChecking(std::move(text), range, types, *spellDocumentTag_,
                                 [weak, identifier, main](std::vector<VeltoTextCheckingResult> results) {
                                     // The answer hops to the main queue before it touches the
                                     // bridge. The weak reference covers a bridge destroyed
                                     // meanwhile, and the identifier an answer to a request that
                                     // is no longer held.
                                     main.async([weak, identifier, results = std::move(results)]() mutable {
                                         if (auto bridge = weak.lock())
                                             bridge->requestDidComplete(identifier, std::move(results));
                                     });
                                 });
}

void VeltoMacTextCheckingBridge::requestDidComplete(uint64_t identifier, std::vector<VeltoTextCheckingResult> results) {
    if (isInvalidated_ || !inFlight_ || inFlight_->identifier != identifier) return;
    Request request = std::move(*inFlight_);
    // The slot is freed before the results are processed, so a completion that schedules another
    // check can start it at once.
    inFlight_.reset();
    concurrentRequestCount_ = std::max(concurrentRequestCount_ - 1, 0);
    ++completedRequestCount_;
    // An answer counts only if nothing was scheduled or cancelled since it started, the source is
    // unchanged, and the canvas is still rendered or the check was forced. Otherwise neither its
    // results nor its completion are used.
    const bool current = request.revision == desiredRevision_ && canvas_ && canvas_->editPath() &&
                         canvas_->editPath()->source()->generation() == request.projection.sourceGeneration &&
                         (request.forceSpelling || isRendered());
    if (current) {
        processResults(results, request);
        if (request.completion) request.completion();
    }
    armPendingCheck();
}

// Turns one checked range into a mark for each projection unit it overlaps, clipped to that unit.
// With units 0-10 and 10-20, the range 8-14 gives the pieces 8-10 and 10-14, each with its own
// source range. Pieces without a source offset at either end are left out.
void VeltoMacTextCheckingBridge::marksOf(NSRange checked, VeltoMacTextCheckingMarkKind kind,
                                         const std::optional<std::string>& message,
                                         const std::vector<std::string>& replacements,
                                         std::span<const VeltoMacTextCheckingProjection::Unit> units,
                                         std::vector<VeltoMacTextCheckingMark>& into) const {
    // The last test keeps location plus length from going beyond NSNotFound before end() is used.
    if (checked.location < 0 || checked.length < 0 || checked.location > NSNotFound - checked.length) return;
    std::vector<std::string> kept;
    // Replacements are kept only if the whole checked range maps back to one source range;
    // otherwise each piece would offer a correction meant for the whole.
    if (VeltoMacTextCheckingProjection::sourceRange(checked.location, checked.length, units)) {
        for (const auto& replacement : replacements) {
            if (kept.size() == 8) break;
            if (!replacement.empty() && replacement.size() <= 1024) kept.push_back(replacement);
        }
    }
    // The binary search relies on units being in order of their checked ranges.
    const auto first = std::partition_point(units.begin(), units.end(), [&](const auto& unit) {
        return unit.checkedRange.end() <= checked.location;
    });
    for (auto unit = first; unit != units.end() && unit->checkedRange.location < checked.end(); ++unit) {
        const int64_t lower = std::max(checked.location, unit->checkedRange.location);
        const int64_t upper = std::min(checked.end(), unit->checkedRange.end());
        if (upper <= lower) continue;
        const auto start = unit->sourceOffset(lower - unit->checkedRange.location);
        const auto end = unit->sourceOffset(upper - unit->checkedRange.location);
        if (!start || !end) continue;
        into.push_back({{*start, *end}, kind, message, kept, {lower, upper - lower}});
    }
}

void VeltoMacTextCheckingBridge::processResults(const std::vector<VeltoTextCheckingResult>& results,
                                                const Request& request) {
    // The limit is tested on the results first and again on the marks below, because one result
    // can yield several marks. Going over it discards all marks instead of showing some of them.
    if (results.size() > maximumMarks) {
        recordExceededLimit(request.projection, tooManyDiagnostics);
        return;
    }
    std::vector<VeltoMacTextCheckingMark> collected;
    const auto& units = request.projection.units;
    for (const auto& result : results) {
        std::vector<VeltoMacTextCheckingMark> ofResult;
        if (result.type == spellingType) {
            // Spelling marks carry no replacements; guesses are requested only when the menu or
            // the panel needs them.
            marksOf(result.range, VeltoMacTextCheckingMarkKind::spelling, std::string("Possible misspelling"), {}, units,
                    ofResult);
        } else if (result.type == grammarType) {
            for (const auto& detail : result.grammarDetails)
                marksOf({result.range.location + detail.range.location, detail.range.length},
                        VeltoMacTextCheckingMarkKind::grammar, detail.description, detail.corrections, units, ofResult);
        }
        if (collected.size() + ofResult.size() > maximumMarks) {
            recordExceededLimit(request.projection, tooManyDiagnostics);
            return;
        }
        collected.insert(collected.end(), ofResult.begin(), ofResult.end());
    }
    // marks() needs this order, and presentFirstMisspelling takes the first spelling mark as the
    // earliest in the source. Marks with equal starts keep the checker's order.
    std::stable_sort(collected.begin(), collected.end(), [](const auto& a, const auto& b) {
        return a.sourceRange.lowerBound < b.sourceRange.lowerBound;
    });
    publish(request.projection, std::move(collected));
}

// The projection and its marks are replaced together, since the checked ranges in the marks index
// into this projection's string. Clearing limitedGeneration_ lets a later overrun show its notice
// again, even for the same source generation.
void VeltoMacTextCheckingBridge::publish(VeltoMacTextCheckingProjection projection,
                                         std::vector<VeltoMacTextCheckingMark> marks) {
    projection_ = std::move(projection);
    setMarks(std::move(marks));
    limitedGeneration_.reset();
    redraw();
}

void VeltoMacTextCheckingBridge::recordExceededLimit(VeltoMacTextCheckingProjection projection, const char* message) {
    projection_ = std::move(projection);
    setMarks({});
    if (!canvas_) return;
    // The notice is shown once per source generation, so repeated checks of unchanged text, as
    // after scrolling, do not repeat it.
    if (!limitedGeneration_ || *limitedGeneration_ != projection_.sourceGeneration) {
        limitedGeneration_ = projection_.sourceGeneration;
        canvas_->showLimitNotice(VeltoLimitNotice{"KX-LIM-028", message, std::nullopt, std::nullopt, std::nullopt});
    }
    redraw();
}

// Moves the marks along with an edit until the next check, dropping those for which the shift
// gives no range. Only source ranges move; checked ranges still refer to the stored projection,
// whose generation is left as it was, so corrections stay refused until a new check is published.
void VeltoMacTextCheckingBridge::apply(const EditShift& shift) {
    if (isInvalidated_) return;
    std::vector<VeltoMacTextCheckingMark> moved;
    moved.reserve(marks_.size());
    bool changed = false;
    for (const auto& mark : marks_) {
        const auto range = OffsetShift::shifted(mark.sourceRange, shift);
        if (!range) {
            changed = true;
            continue;
        }
        changed = changed || *range != mark.sourceRange;
        moved.push_back(mark);
        moved.back().sourceRange = *range;
    }
    if (!changed) return;
    setMarks(std::move(moved));
    panelRange_.reset();
    // No repaint here: the canvas's refresh after the edit repaints the
    // lines whose marks went or moved on screen.
}

// Forgets the stored projection as well as the marks, so words and corrections taken from it are
// refused from then on. The bridge stays usable, unlike after invalidate.
void VeltoMacTextCheckingBridge::discardResults() {
    if (isInvalidated_) return;
    cancelPendingCheck();
    projection_ = VeltoMacTextCheckingProjection();
    setMarks({});
    limitedGeneration_.reset();
    panelRange_.reset();
    redraw();
}

// Final and safe to repeat: the destructor calls it too, and the flag lets the tag be closed only
// once. After it, scheduling does nothing and late answers are ignored.
void VeltoMacTextCheckingBridge::invalidate() {
    if (isInvalidated_) return;
    isInvalidated_ = true;
    dropTimer();
    ++desiredRevision_;
    pendingCheck_ = false;
    pendingForceSpelling_ = false;
    pendingCompletion_ = nullptr;
    inFlight_.reset();
    concurrentRequestCount_ = 0;
    setMarks({});
    panelRange_.reset();
    // If no checker was ever used there is no tag, and none is created just to be closed.
    if (checker_ && spellDocumentTag_) checker_->closeSpellDocument(*spellDocumentTag_);
}

uint64_t VeltoMacTextCheckingBridge::typingTypes() const {
    using Choice = VeltoMacTextCheckingPreferences::Choice;
    constexpr std::pair<Choice, uint64_t> typing[] = {
        {Choice::automaticCorrection, VeltoTextCheckingType::correction},
        {Choice::smartQuotes, VeltoTextCheckingType::quote},
        {Choice::smartDashes, VeltoTextCheckingType::dash},
        {Choice::textReplacement, VeltoTextCheckingType::replacement},
    };
    uint64_t types = 0;
    for (const auto& [choice, type] : typing)
        if (VeltoMacTextCheckingPreferences::isEnabled(choice, *defaults_)) types |= type;
    return types;
}

// Checks the text just before the caret after typing and applies at most one replacement. It works
// synchronously and leaves the pending check alone.
void VeltoMacTextCheckingBridge::applyTypingSubstitutions(std::string_view typed) {
    if (typed.empty() || !canvas_ || canvas_->hasMarkedText() || !canvas_->acceptsEditing()) return;
    const uint64_t types = typingTypes();
    if (types == 0) return;
    const auto& path = canvas_->editPath();
    if (!path) return;
    const uint64_t generation = path->source()->generation();
    // The stored projection while it is current, else one built for this
    // keystroke only.
    std::optional<VeltoMacTextCheckingProjection> built;
    // A projection built here is not stored in projection_, because marks_ and panelRange_ still
    // refer to the stored one.
    if (projection_.serial == 0 || projection_.sourceGeneration != generation || projection_.exceededLimit) {
        built = canvas_->makeTextCheckingProjection();
        built->serial = ++nextProjectionSerial_;
        if (built->exceededLimit || built->sourceGeneration != generation) return;
    }
    const VeltoMacTextCheckingProjection& projection = built ? *built : projection_;
    const uint64_t focus = path->selection().focus;
    auto caret = VeltoMacTextCheckingProjection::checkedOffset(focus, projection.units);
    // Prose ends before the white space that ends a paragraph: a space typed
    // there follows the unit's end and is checked after it.
    std::u16string typedAfterUnit;
    // Spaces and tabs take one byte and one UTF-16 unit each, so the byte count of typed serves
    // both to step back from the focus and to extend the checked text.
    if (!caret && typed.size() <= focus && typed.find_first_not_of(" \t") == std::string_view::npos) {
        caret = VeltoMacTextCheckingProjection::checkedOffset(focus - typed.size(), projection.units);
        typedAfterUnit.assign(typed.begin(), typed.end());
    }
    if (!caret) return;
    const auto end = *caret + static_cast<int64_t>(typedAfterUnit.size());
    // With the end at 1000 the check starts at 744; near the beginning it starts at 0.
    const int64_t start = std::max<int64_t>(end - typingLookBehind, 0);
    std::vector<VeltoTextCheckingResult> results;
    if (typedAfterUnit.empty()) {
        results = checker().check(projection.string, {start, *caret - start}, types, *spellDocumentTag_);
    } else {
        const std::u16string text = projection.string.substr(start, *caret - start) + typedAfterUnit;
        results = checker().check(text, {0, static_cast<int64_t>(text.size())}, types, *spellDocumentTag_);
        // This text began at start, so its result ranges are moved back to projection offsets.
        for (auto& result : results) result.range.location += start;
    }
    for (auto result = results.rbegin(); result != results.rend(); ++result) {
        // Only a replacement ending within two units of the typed end counts, so older text is
        // left alone. For "teh" and a space typed after the unit, caret is 3 and end is 4: a
        // result ending at 3 passes, one ending at 4 would include the space, which the projection
        // lacks.
        if (!result->replacement || result->range.end() < end - 2 || result->range.end() > *caret) continue;
        const std::string text = QString::fromStdU16String(*result->replacement).toStdString();
        applyReplacement({result->range, text, projection.sourceGeneration, projection.serial}, projection, true);
        return;
    }
}

// The common end of menu corrections, panel changes and typing substitutions. It returns false
// without editing if the canvas refuses edits, text is being composed, or serial or generation no
// longer match.
bool VeltoMacTextCheckingBridge::applyReplacement(const VeltoMacTextCheckingReplacement& replacement,
                                                  const VeltoMacTextCheckingProjection& projection,
                                                  bool keepsCaretAfter) {
    if (!canvas_ || replacement.text.size() > maximumWordBytes || !canvas_->acceptsEditing() ||
        canvas_->hasMarkedText())
        return false;
    // A range names bytes only in the projection it was taken from.
    if (replacement.projectionSerial == 0 || replacement.projectionSerial != projection.serial) return false;
    const auto& path = canvas_->editPath();
    if (!path || path->source()->generation() != replacement.generation ||
        projection.sourceGeneration != replacement.generation)
        return false;
    const auto range =
        VeltoMacTextCheckingProjection::sourceRange(replacement.range.location, replacement.range.length, projection.units);
    if (!range) return false;
    EditPlan plan;
    plan.edits.push_back({*range, std::vector<uint8_t>(replacement.text.begin(), replacement.text.end())});
    // The caret lands after the new text. With keepsCaretAfter it also keeps its distance from the
    // replaced range: bytes 10-13 replaced by five bytes with the focus at 14 give 10 + 5 + 1 =
    // 16.
    uint64_t caret = range->lowerBound + replacement.text.size();
    if (const uint64_t focus = path->selection().focus; keepsCaretAfter && focus > range->upperBound)
        caret += focus - range->upperBound;
    plan.selectionAfter = EditorSelection(caret, caret);
    plan.coalescing = UndoCoalescingClass::structural;
    plan.presentationIntent = EditorEditPresentationIntent::none;
    return canvas_->applyEditPlan(std::move(plan));
}

// Reads the word from the stored projection, not from the source. A range from another projection
// or outside its string gives no word.
std::optional<std::string> VeltoMacTextCheckingBridge::currentWord(const VeltoMacTextCheckingWordRange& word) const {
    const NSRange range = word.range;
    if (word.projectionSerial == 0 || word.projectionSerial != projection_.serial || range.location < 0 ||
        range.length < 0 || range.end() > static_cast<int64_t>(projection_.string.size()))
        return std::nullopt;
    return QString::fromStdU16String(
               std::u16string(projection_.string.substr(static_cast<std::size_t>(range.location),
                                                        static_cast<std::size_t>(range.length))))
        .toStdString();
}

bool VeltoMacTextCheckingBridge::acceptCorrection(const VeltoMacTextCheckingReplacement& replacement) {
    return applyReplacement(replacement, projection_);
}

// The ignored word is tied to this bridge's document tag, while learnSpelling passes no tag. Both
// follow with a forced check so that the marks are rebuilt.
void VeltoMacTextCheckingBridge::ignoreSpelling(const VeltoMacTextCheckingWordRange& word) {
    const auto text = currentWord(word);
    if (!text) return;
    VeltoSpellChecker& spellChecker = checker();
    spellChecker.ignoreWord(*text, *spellDocumentTag_);
    checkNow(nullptr);
}

void VeltoMacTextCheckingBridge::learnSpelling(const VeltoMacTextCheckingWordRange& word) {
    const auto text = currentWord(word);
    if (!text) return;
    checker().learnWord(*text);
    checkNow(nullptr);
}

// Uses the existing marks if they belong to the current source and include a misspelling.
// Otherwise the panel waits for a forced check, whose completion presents whatever that check
// found.
void VeltoMacTextCheckingBridge::showSpellingPanel() {
    const bool current = canvas_ && canvas_->editPath() &&
                         canvas_->editPath()->source()->generation() == projection_.sourceGeneration;
    const bool misspelled = std::ranges::any_of(
        marks_, [](const auto& mark) { return mark.kind == VeltoMacTextCheckingMarkKind::spelling; });
    if (current && misspelled) {
        presentFirstMisspelling();
        return;
    }
    const std::weak_ptr<VeltoMacTextCheckingBridge> weak = weak_from_this();
    checkNow([weak] {
        if (auto bridge = weak.lock()) bridge->presentFirstMisspelling();
    });
}

void VeltoMacTextCheckingBridge::presentFirstMisspelling() {
    VeltoMacSpellingPanel& panel = VeltoMacSpellingPanel::shared();
    const auto first = std::ranges::find_if(
        marks_, [](const auto& mark) { return mark.kind == VeltoMacTextCheckingMarkKind::spelling; });
    if (first == marks_.end() || !canvas_) {
        panel.bringToFront();
        return;
    }
    // This is a copy, so the mark stays valid even if marks_ is replaced during the canvas calls
    // below.
    const VeltoMacTextCheckingMark mark = *first;
    canvas_->moveSelection(EditorSelection(mark.sourceRange.lowerBound, mark.sourceRange.upperBound));
    canvas_->scrollCaretToVisible();
    canvas_->update();
    // Remembers what the panel is showing, with empty text; changeSpelling fills in the chosen
    // word later. Serial and generation let a click that comes too late be refused.
    panelRange_ = VeltoMacTextCheckingReplacement{mark.checkedRange, {}, projection_.sourceGeneration, projection_.serial};
    const std::string word = currentWord({mark.checkedRange, projection_.serial}).value_or("");
    std::vector<std::string> guesses;
    if (!word.empty()) {
        VeltoSpellChecker& spellChecker = checker();
        guesses = spellChecker.guesses(mark.checkedRange, projection_.string, *spellDocumentTag_);
    }
    panel.updateWithMisspelledWord(word, guesses);
    panel.bringToFront();
}

void VeltoMacTextCheckingBridge::changeSpelling(const std::string& word) {
    if (word.empty() || word.size() > maximumWordBytes || !panelRange_) return;
    VeltoMacTextCheckingReplacement replacement = *panelRange_;
    replacement.text = word;
    applyReplacement(replacement, projection_);
}

void VeltoMacTextCheckingBridge::ignorePanelWord() {
    if (!panelRange_ || panelRange_->generation != projection_.sourceGeneration) return;
    const auto word = currentWord({panelRange_->range, panelRange_->projectionSerial});
    if (!word) return;
    VeltoSpellChecker& spellChecker = checker();
    spellChecker.ignoreWord(*word, *spellDocumentTag_);
    checkNow(nullptr);
}

// Builds a new menu for the mark at offset, or returns null if the source has changed since the
// check, no mark is there, or nothing can be offered. A set provider replaces all of this.
QMenu* VeltoMacTextCheckingBridge::correctionsMenu(uint64_t offset) {
    if (correctionsProvider_) return correctionsProvider_(offset);
    // deleteLater waits for the event loop, so a handler of the previous menu that is still
    // running can finish.
    if (ownMenu_) ownMenu_->deleteLater();
    if (!canvas_ || !canvas_->editPath() || canvas_->editPath()->source()->generation() != projection_.sourceGeneration)
        return nullptr;
    // Both ends count, so a mark at 4-7 is also found from offset 7, just after the word. The
    // search runs backwards: where marks at 4-7 and 7-9 meet, the later one wins.
    const auto found = std::find_if(marks_.rbegin(), marks_.rend(), [&](const VeltoMacTextCheckingMark& mark) {
        return mark.sourceRange.lowerBound <= offset && offset <= mark.sourceRange.upperBound;
    });
    if (found == marks_.rend()) return nullptr;
    const VeltoMacTextCheckingMark& mark = *found;
    if (mark.checkedRange.location < 0 || mark.checkedRange.length < 0 ||
        mark.checkedRange.end() > static_cast<int64_t>(projection_.string.size()))
        return nullptr;
    const bool spelling = mark.kind == VeltoMacTextCheckingMarkKind::spelling;
    std::vector<std::string> corrections;
    // Skips empty and overlong candidates and stops at maximumCorrections. The checker is asked
    // for guesses only if the mark's own replacements gave nothing.
    const auto offer = [&](const std::vector<std::string>& candidates) {
        for (const auto& candidate : candidates) {
            if (corrections.size() == maximumCorrections) break;
            if (!candidate.empty() && candidate.size() <= maximumWordBytes) corrections.push_back(candidate);
        }
    };
    offer(mark.replacements);
    if (corrections.empty() && spelling) {
        VeltoSpellChecker& spellChecker = checker();
        offer(spellChecker.guesses(mark.checkedRange, projection_.string, *spellDocumentTag_));
    }

    auto menu = std::make_unique<QMenu>(QStringLiteral("Corrections"), canvas_.data());
    const std::weak_ptr<VeltoMacTextCheckingBridge> weak = weak_from_this();
    for (const auto& correction : corrections) {
        QAction* item = menu->addAction(QString::fromStdString(correction));
        // Each action carries its own range, generation and serial, so choosing it after the text
        // or the projection has changed makes no edit.
        item->setData(QVariant::fromValue(VeltoMacTextCheckingReplacement{
            mark.checkedRange, correction, projection_.sourceGeneration, projection_.serial}));
        // With the action itself as context, the connection ends when the menu deletes it, and the
        // captured item pointer cannot outlive it.
        QObject::connect(item, &QAction::triggered, item, [weak, item] {
            if (auto bridge = weak.lock()) bridge->acceptCorrection(item->data().value<VeltoMacTextCheckingReplacement>());
        });
    }
    if (spelling) {
        if (!menu->isEmpty()) menu->addSeparator();
        const QVariant word = QVariant::fromValue(VeltoMacTextCheckingWordRange{mark.checkedRange, projection_.serial});
        using WordAction = void (VeltoMacTextCheckingBridge::*)(const VeltoMacTextCheckingWordRange&);
        const std::pair<const char*, WordAction> wordItems[] = {
            {"Ignore Spelling", &VeltoMacTextCheckingBridge::ignoreSpelling},
            {"Learn Spelling", &VeltoMacTextCheckingBridge::learnSpelling},
        };
        for (const auto& [title, action] : wordItems) {
            QAction* item = menu->addAction(QString::fromUtf8(title));
            item->setData(word);
            QObject::connect(item, &QAction::triggered, item, [weak, item, action] {
                if (auto bridge = weak.lock()) ((*bridge).*action)(item->data().value<VeltoMacTextCheckingWordRange>());
            });
        }
    }
    // Until release() below, the unique_ptr owns the menu, so this return destroys it. Afterwards
    // its parent, the canvas, does.
    if (menu->isEmpty()) return nullptr;
    ownMenu_ = menu.release();
    return ownMenu_;
}

} // namespace velto
