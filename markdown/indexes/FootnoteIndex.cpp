/*
 * Collects footnote references and definitions window by window and joins them by label into a
 * numbered catalog. Control runs from advance through openWindow, which may finish the scan
 * without parsing, to take, where gather turns spans into window-relative steps and play applies
 * them to the shared tables. Because the tables change through steps alone, replaying a kept
 * window gives the same result as parsing it again. apply uses this after an edit: it clears
 * everything, replays the windows before the edit, and sets later ones aside for takeLaterWindows.
 * A separate list of edited ranges lets a document without markers skip the scan.
 */
#include "markdown/indexes/FootnoteIndex.hpp"

#include <algorithm>
#include <cassert>
#include <limits>

#include "markdown/features/FootnoteSyntax.hpp"
#include "markdown/storage/OffsetShift.hpp"

namespace velto {

namespace {

bool isFootnoteCategory(MarkdownKindCategory category) {
    return category == MarkdownKindCategory::footnoteReference || category == MarkdownKindCategory::footnoteDefinition;
}

// Edits remembered past a marker-free scan before the scan simply starts over.
constexpr std::size_t maximumRememberedEdits = 64;

// Whether the bytes of `range` hold '[^', which every footnote reference and
// definition opens with.
bool holdsMarker(const MarkdownSource& source, ByteRange range) {
    const std::vector<uint8_t> bytes = source.readBytes(range);
    const uint8_t marker[] = {FootnoteSyntax::openBracket, FootnoteSyntax::caret};
    return std::search(bytes.begin(), bytes.end(), std::begin(marker), std::end(marker)) != bytes.end();
}

// How far before its start a window's parse may read: a leaf open at the
// start may be read again from its first line, and a line's start is found
// from the bytes before it.
uint64_t readBack(const ParserState& state) {
    constexpr uint64_t lineStartBytes = 2;
    if (!state.openLeaf) return lineStartBytes;
    const ParserState::OpenLeaf& leaf = *state.openLeaf;
    // The furthest of the four distances counts, since a parse may go back that far. With
    // distances 40, 10, 25 and 0 the result is 42.
    return lineStartBytes + std::max({leaf.consumedBytes, leaf.lastLineBack, leaf.openingLineBack, leaf.restartLineBack});
}

} // namespace

std::optional<ByteRange> FootnoteIndex::nextWindow(const MarkdownSource& source, std::optional<uint64_t> upperBound,
                                                   uint64_t budgetBytes) const {
    // While edits are remembered, the next advance may finish without parsing, so no window is
    // promised. openWindow consumes that list, after which this answers normally.
    if (reachedEnd_ || editsSinceMarkerFreeScan_) {
        return std::nullopt;
    }
    const uint64_t byteCount = source.byteCount();
    const uint64_t bound = upperBound ? std::min(*upperBound, byteCount) : byteCount;
    if (frontier_ >= bound) {
        return std::nullopt;
    }
    const uint64_t budget = std::max<uint64_t>(budgetBytes, 1);
    // Comparing the budget with the remaining distance keeps `frontier_ + budget` from
    // overflowing. From 100 with bound 250, a budget of 100 gives 100..200 and a budget of 200
    // gives 100..250.
    return ByteRange{frontier_, budget > bound - frontier_ ? bound : frontier_ + budget};
}

std::optional<uint64_t> FootnoteIndex::openWindow(const MarkdownSource& source, std::optional<uint64_t> upperBound) {
    // This must come before any parsing: it either finishes the scan from the remembered edits or
    // discards them, and nextWindow answers none as long as they exist.
    if (reachedEnd_ || finishWithoutMarkers(source, upperBound)) {
        return std::nullopt;
    }
    const uint64_t byteCount = source.byteCount();
    const uint64_t bound = upperBound ? std::min(*upperBound, byteCount) : byteCount;
    if (bound != byteCount) {
        // Findings at or past a bound are left out of a window, so these windows would be
        // incomplete for a scan that goes further. Clearing the flag also makes apply ignore the
        // windows stored so far.
        windowsReusable_ = false;
        laterWindows_.clear();
    }
    // Reached without a parse when the document is empty or a smaller bound is passed than before;
    // the catalog is then built from what has been played.
    if (frontier_ >= bound) {
        finishScan(bound == byteCount);
        return std::nullopt;
    }
    return bound;
}

bool FootnoteIndex::advance(const MarkdownSource& source, const ContainerEngine& engine,
                            std::optional<uint64_t> upperBound, uint64_t budgetBytes) {
    const std::optional<uint64_t> bound = openWindow(source, upperBound);
    if (!bound) {
        return true;
    }
    // The dereference holds because openWindow returned a bound: the scan is unfinished, the
    // remembered edits are gone and the frontier lies below the bound, which rules out each case
    // where nextWindow answers none.
    const ByteRange range = *nextWindow(source, upperBound, budgetBytes);
    return take(source, engine.parse(source, range, ParseContext{frontier_, frontierState_}), *bound);
}

bool FootnoteIndex::advance(const MarkdownSource& source, const ParsedWindow& parsed,
                            std::optional<uint64_t> upperBound) {
    const std::optional<uint64_t> bound = openWindow(source, upperBound);
    // Without a bound the scan is already finished, and `parsed` is ignored.
    return bound ? take(source, parsed, *bound) : true;
}

bool FootnoteIndex::take(const MarkdownSource& source, const ParsedWindow& parsed, uint64_t bound) {
    const uint64_t byteCount = source.byteCount();
    const uint64_t scannedEnd = parsed.scannedRange.upperBound;

    Window window;
    window.start = frontier_;
    // A parse may run past the bound, but the next window must not start beyond it. With frontier
    // 100, bound 200 and a parse that scanned to 230, the window ends at 200 while `readTo` is
    // still 231.
    window.end = std::min(bound, std::max(frontier_, scannedEnd));
    // The inner min stops the subtraction at zero: frontier 100 with a read-back of 42 gives 58,
    // and frontier 10 gives 0.
    window.readFrom = frontier_ - std::min(frontier_, readBack(frontierState_));
    // One byte past the window: a marker may straddle its end.
    window.readTo = std::max(frontier_, scannedEnd) + 1;
    window.entryState = frontierState_;
    window.endingState = parsed.endingState;
    window.markerSeen = holdsMarker(source, ByteRange{frontier_, window.readTo});
    window.steps = gather(source, parsed, frontier_, bound);
    // Played before the progress check, so that even a stalled parse contributes what it found to
    // the catalog.
    play(window);
    if (scannedEnd <= frontier_) {
        // Setting this makes finish mark the catalog truncated, since the bytes after the frontier
        // were not examined.
        atCapacity_ = true; // no progress: stop with what was gathered
        windowsReusable_ = false;
        finish();
        return true;
    }
    // The frontier and its state are copied out before the window is moved into the list.
    frontier_ = window.end;
    frontierState_ = window.endingState;
    if (windowsReusable_) {
        windows_.push_back(std::move(window));
        takeLaterWindows();
    }
    // Tested after takeLaterWindows, which may itself have carried the frontier to the bound.
    if (frontier_ >= bound) {
        finishScan(bound == byteCount);
    }
#ifndef NDEBUG
    checkInvariants();
#endif
    return reachedEnd_;
}

// Joins windows kept from before an edit to the scan once the frontier lands exactly on the start
// of one. Windows starting before the frontier are dropped, because the frontier moves only
// forward during a scan. With kept starts 300, 400 and 500 and the frontier at 400, the first is
// dropped and the second is tried.
void FootnoteIndex::takeLaterWindows() {
    auto first = laterWindows_.begin();
    while (first != laterWindows_.end() && first->start < frontier_) ++first;
    // The state must match as well as the offset, since the same bytes can parse differently, for
    // instance inside an open code block. On a mismatch the candidate and its successors stay for
    // a later attempt.
    if (first == laterWindows_.end() || first->start != frontier_ || first->entryState != frontierState_) {
        laterWindows_.erase(laterWindows_.begin(), first);
        return;
    }
    // The same bytes read from the same state: what the window found then
    // is what a parse would find now, and so for each window joined to it.
    auto last = first;
    do {
        play(*last);
        frontier_ = last->end;
        frontierState_ = last->endingState;
        ++last;
    } while (last != laterWindows_.end() && last->start == frontier_);
    // The loop has already read the ends and states it needs, so the windows can be moved; the
    // erase then removes the emptied elements.
    windows_.insert(windows_.end(), std::make_move_iterator(first), std::make_move_iterator(last));
    laterWindows_.erase(laterWindows_.begin(), last);
}

// Reduces a parse to the steps play needs, without touching the index's tables. Offsets are stored
// relative to `base`, so an edit earlier in the document does not invalidate them.
std::vector<FootnoteScanWindow::Step> FootnoteIndex::gather(const MarkdownSource& source, const ParsedWindow& window,
                                                            uint64_t base, uint64_t bound) const {
    using Step = Window::Step;
    const uint64_t windowEnd = window.scannedRange.upperBound;
    const auto& openLeaf = window.endingState.openLeaf;
    // A definition counts as continuing only if the window stops short of the bound. At the bound
    // no later window will extend it, so it has to be closed here.
    const bool continues =
        windowEnd < bound && openLeaf && openLeaf->category == MarkdownKindCategory::footnoteDefinition;
    const std::vector<SyntaxSpan>& spans = window.spans;
    // The definition left open is the window's last; its span may end before
    // the window does, at a blank line inside it.
    std::optional<std::size_t> openDefinition;
    if (continues) {
        // Searching backwards finds the last definition that starts before the bound. Spans with a
        // role are markup tokens, not blocks, and are passed over.
        for (std::size_t index = spans.size(); index-- > 0;) {
            if (!spans[index].role && spans[index].range.lowerBound < bound &&
                spans[index].kind.category() == MarkdownKindCategory::footnoteDefinition) {
                openDefinition = index;
                break;
            }
        }
    }
    std::vector<Step> steps;

    for (std::size_t index = 0; index < spans.size(); ++index) {
        const SyntaxSpan& span = spans[index];
        const MarkdownKindCategory category = span.kind.category();
        if (span.role || span.range.lowerBound >= bound || !isFootnoteCategory(category)) {
            continue;
        }
        // The children: the run of spans that lie inside this one.
        std::optional<ByteRange> labelRange;
        std::optional<uint64_t> textStart;
        std::optional<uint64_t> markerEnd;
        // Relies on children following their parent in the span list: the first span starting
        // after this one or reaching beyond it ends the run.
        for (std::size_t child = index + 1; child < spans.size(); ++child) {
            const SyntaxSpan& inner = spans[child];
            if (inner.range.lowerBound >= span.range.upperBound || inner.range.upperBound > span.range.upperBound) {
                break;
            }
            // Requiring the same category exactly one level down keeps the label and markers of a
            // footnote nested inside this one from being taken as its own.
            const bool ownMarkup = inner.kind.category() == category && inner.depth == span.depth + 1;
            if (ownMarkup && inner.role == MarkdownTokenRole::footnoteLabel && !labelRange) {
                labelRange = inner.range;
            } else if (ownMarkup && inner.role == MarkdownTokenRole::footnoteMarker) {
                // Several markers may belong to one footnote; the furthest end is kept as a
                // fallback for where the content starts.
                markerEnd = std::max(markerEnd.value_or(0), inner.range.upperBound);
            } else if (!inner.role && inner.kind.category() == MarkdownKindCategory::text && !textStart) {
                textStart = inner.range.lowerBound;
            }
        }
        std::string label;
        if (labelRange) {
            label = FootnoteSyntax::normalized(std::span<const uint8_t>(source.readBytes(*labelRange)));
            // A label that normalizes to nothing cannot serve as a key, so the footnote yields no
            // step.
            if (label.empty()) {
                continue;
            }
        }

        Step step;
        step.block = Window::Span::of(span.range, base);
        if (category == MarkdownKindCategory::footnoteReference) {
            if (!labelRange) {
                continue;
            }
            step.kind = Step::Kind::reference;
        } else {
            step.open = openDefinition == index;
            // A definition without a label in this window is the remainder of one whose opening
            // was in an earlier window.
            if (!labelRange) {
                step.kind = Step::Kind::continuation;
            } else {
                step.kind = Step::Kind::definition;
                step.labelRange = Window::Span::of(*labelRange, base);
                // Content starts at the first text, else after the last marker, else after the
                // label, so a definition with no text still gets a position. Text at 1006 with
                // base 1000 is stored as 6.
                const uint64_t contentStart = textStart ? *textStart : markerEnd ? *markerEnd : labelRange->upperBound;
                step.contentStart = static_cast<int64_t>(contentStart) - static_cast<int64_t>(base);
                // The span may stop at a blank line although the definition is still open, so its
                // block is stretched to the end of the window.
                if (step.open) step.block.upper = static_cast<int64_t>(windowEnd) - static_cast<int64_t>(base);
            }
        }
        step.label = std::move(label);
        steps.push_back(std::move(step));
    }
    if (!continues) {
        // A default step has the kind `close`, which makes play record a definition still pending
        // from an earlier window.
        steps.push_back(Step{});
    }
    return steps;
}

// Used for fresh windows, rejoined ones and those replayed by apply. Windows must be played in
// document order, because first references and first definitions win.
void FootnoteIndex::play(const Window& window) {
    markerSeen_ = markerSeen_ || window.markerSeen;
    for (const Window::Step& step : window.steps) {
        play(step, window.start);
    }
}

void FootnoteIndex::play(const Window::Step& step, uint64_t base) {
    using Kind = Window::Step::Kind;
    switch (step.kind) {
    case Kind::reference:
        if (const auto found = referenceIndices_.find(step.label); found != referenceIndices_.end()) {
            int64_t& count = references_[found->second].count;
            // The count stays at its maximum rather than overflowing.
            if (count < std::numeric_limits<int64_t>::max()) {
                ++count;
            }
        } else if (static_cast<int64_t>(references_.size()) < FootnoteSyntax::maximumDiscoveryLabels) {
            // The map is filled first, while `size()` is still the position the new reference is
            // about to take.
            referenceIndices_.emplace(step.label, references_.size());
            references_.push_back(Reference{step.label, step.block.at(base), 1});
        } else {
            // Past the limit only new labels are refused; references to labels already known are
            // still counted above.
            atCapacity_ = true;
        }
        return;
    case Kind::continuation:
        // The rest of a definition begun in an earlier window.
        if (pendingDefinition_) {
            // The end only grows. With no pending definition there is nothing to extend, and the
            // step has no effect.
            pendingDefinition_->latestEnd = std::max(pendingDefinition_->latestEnd, step.block.at(base).upperBound);
            if (!step.open) {
                recordPending();
            }
        }
        return;
    case Kind::definition: {
        // An earlier pending definition is recorded before this one, so that it wins if both have
        // the same label.
        recordPending();
        const ByteRange block = step.block.at(base);
        const ByteRange labelRange = step.labelRange.at(base);
        const uint64_t contentStart = static_cast<uint64_t>(static_cast<int64_t>(base) + step.contentStart);
        if (step.open) {
            // Held back because its end is not final: continuation steps may extend it, and a
            // close, another definition or finish records it.
            pendingDefinition_ = PendingDefinition{step.label, block.lowerBound, labelRange, contentStart, block.upperBound};
        } else {
            recordDefinition(step.label, Definition{block, labelRange, contentStart});
        }
        return;
    }
    case Kind::close: recordPending(); return;
    }
}

void FootnoteIndex::recordDefinition(const std::string& label, Definition definition) {
    if (definitions_.contains(label)) {
        return; // the first definition in document order wins
    }
    if (static_cast<int64_t>(definitions_.size()) >= FootnoteSyntax::maximumDiscoveryLabels) {
        atCapacity_ = true;
        return;
    }
    definitions_.emplace(label, definition);
}

void FootnoteIndex::recordPending() {
    if (!pendingDefinition_) {
        return;
    }
    PendingDefinition pending = std::move(*pendingDefinition_);
    // Cleared before recording, so that a second call, such as the one in finish, finds nothing to
    // record.
    pendingDefinition_.reset();
    recordDefinition(pending.label, Definition{ByteRange{pending.blockStart, pending.latestEnd}, pending.labelRange,
                                               pending.contentStart});
}

// Numbers follow `references_`, the order of first reference, and references without a definition
// use up none. If a, b and c are referenced and b is undefined, a gets 1 and c gets 2. Definitions
// that are not referenced are left out.
void FootnoteIndex::finish() {
    if (reachedEnd_) {
        return;
    }
    // A definition still open where the scan stops must be in the table before the join below
    // looks it up.
    recordPending();
    bool truncated = atCapacity_;
    std::vector<FootnoteEntry> entries;
    for (const Reference& reference : references_) {
        const auto definition = definitions_.find(reference.label);
        if (definition == definitions_.end()) {
            continue;
        }
        if (static_cast<int64_t>(entries.size()) >= FootnoteSyntax::maximumFootnotes) {
            truncated = true;
            continue;
        }
        entries.push_back(FootnoteEntry{reference.label, static_cast<int64_t>(entries.size()) + 1, reference.count,
                                        reference.firstRange, definition->second.blockRange,
                                        definition->second.labelRange, definition->second.contentStart});
    }
    catalog_ = FootnoteCatalog(std::move(entries), truncated);
    reachedEnd_ = true;
}

void FootnoteIndex::finishScan(bool wholeDocument) {
    finish();
    // An empty catalog alone is not enough: a marker may be present without forming a footnote,
    // and a later edit elsewhere could complete it. Such a document has to be scanned again.
    if (wholeDocument && !markerSeen_ && catalog_->entries.empty() && !catalog_->truncated) {
        // An empty list means a marker-free scan with no edits since, which differs from having no
        // list at all.
        editsSinceMarkerFreeScan_.emplace();
    }
}

bool FootnoteIndex::finishWithoutMarkers(const MarkdownSource& source, std::optional<uint64_t> upperBound) {
    if (reachedEnd_ || !editsSinceMarkerFreeScan_) {
        return reachedEnd_;
    }
    // The list is used once. Either finishScan below starts a new one, or the answer is false and
    // an ordinary scan follows.
    std::vector<ByteRange> edits = std::move(*editsSinceMarkerFreeScan_);
    editsSinceMarkerFreeScan_.reset();
    const uint64_t byteCount = source.byteCount();
    if (upperBound && *upperBound < byteCount) {
        return false;
    }
    for (const ByteRange edit : edits) {
        if (holdsMarker(source, edit)) {
            return false;
        }
    }
    frontier_ = byteCount;
    // The tables are empty here, so this builds an empty catalog and starts remembering edits
    // afresh.
    finishScan(true);
    return true;
}

void FootnoteIndex::clearFindings() {
    frontier_ = 0;
    frontierState_ = ParserState::documentStart();
    reachedEnd_ = false;
    atCapacity_ = false;
    catalog_.reset();
    references_.clear();
    referenceIndices_.clear();
    definitions_.clear();
    pendingDefinition_.reset();
    markerSeen_ = false;
}

void FootnoteIndex::reset() {
    clearFindings();
    editsSinceMarkerFreeScan_.reset();
    windows_.clear();
    laterWindows_.clear();
    windowsReusable_ = true;
}

void FootnoteIndex::apply(const EditShift& shift) {
    // These are moved out first because reset clears them, and the code below decides what to put
    // back.
    std::optional<std::vector<ByteRange>> edits = std::move(editsSinceMarkerFreeScan_);
    std::vector<Window> scanned = std::move(windows_);
    std::vector<Window> later = std::move(laterWindows_);
    const bool reusable = windowsReusable_;
    reset();
    const ByteRange replaced = shift.replacedRange;
    if (reusable) {
        // The windows that read no edited byte: those before it stay, those
        // after it move with it; a later window before it stays where it is.
        std::size_t kept = 0;
        while (kept < scanned.size() && scanned[kept].readTo <= replaced.lowerBound) ++kept;
        // Windows of the last scan come before those set aside earlier, which keeps
        // `laterWindows_` in document order.
        for (auto* windows : {&scanned, &later}) {
            for (std::size_t index = windows == &scanned ? kept : 0; index < windows->size(); ++index) {
                Window& window = (*windows)[index];
                const ByteRange read{window.readFrom, window.readTo};
                const std::optional<ByteRange> moved = OffsetShift::shifted(read, shift);
                if (!moved) continue;
                // The unsigned difference wraps when the window moves back, and the cast turns it
                // into the negative distance: a move from 500 to 490 gives -10.
                window.shift(static_cast<int64_t>(moved->lowerBound - read.lowerBound));
                laterWindows_.push_back(std::move(window));
            }
        }
        scanned.resize(kept);
        windows_ = std::move(scanned);
        // reset emptied the tables, so replaying the kept windows rebuilds the references,
        // definitions, pending definition and marker flag as they stood at the new frontier.
        for (const Window& window : windows_) play(window);
        if (!windows_.empty()) {
            frontier_ = windows_.back().end;
            frontierState_ = windows_.back().endingState;
        }
    }
    // Returning here leaves the list unset, so the next scan parses as usual.
    if (!edits || edits->size() >= maximumRememberedEdits) {
        return;
    }
    // The written bytes with a byte of either side, in the edited document;
    // earlier ranges move with the edit, and those it touches join this one.
    const uint64_t writtenEnd = static_cast<uint64_t>(static_cast<int64_t>(replaced.upperBound) + shift.delta);
    // The neighbouring bytes matter because an edit can complete a marker with a byte it did not
    // write, or join two by deleting what lay between. Replacing 10..12 with five bytes gives
    // 9..16; deleting 10..12 gives 9..11.
    ByteRange written{replaced.lowerBound > 0 ? replaced.lowerBound - 1 : 0, writtenEnd + 1};
    std::vector<ByteRange> moved;
    for (const ByteRange edit : *edits) {
        if (edit.upperBound <= replaced.lowerBound) {
            moved.push_back(edit);
        } else if (edit.lowerBound >= replaced.upperBound) {
            moved.push_back(ByteRange{static_cast<uint64_t>(static_cast<int64_t>(edit.lowerBound) + shift.delta),
                                      static_cast<uint64_t>(static_cast<int64_t>(edit.upperBound) + shift.delta)});
        } else {
            // With 10..12 replaced by five bytes, an earlier range 11..14 overlaps the edit. Its
            // end moves by 3 to 17, so the joined range is 9..17, while a range 20..25 would
            // simply become 23..28.
            written.lowerBound = std::min(written.lowerBound, edit.lowerBound);
            if (edit.upperBound > replaced.upperBound) {
                written.upperBound = std::max(
                    written.upperBound, static_cast<uint64_t>(static_cast<int64_t>(edit.upperBound) + shift.delta));
            }
        }
    }
    moved.push_back(written);
    editsSinceMarkerFreeScan_ = std::move(moved);
}

void FootnoteIndex::checkInvariants() const {
    assert(referenceIndices_.size() == references_.size());
    for (const auto& [label, position] : referenceIndices_) {
        assert(position < references_.size() && references_[position].label == label);
        (void)label;
        (void)position;
    }
    assert(static_cast<int64_t>(references_.size()) <= FootnoteSyntax::maximumDiscoveryLabels);
    assert(static_cast<int64_t>(definitions_.size()) <= FootnoteSyntax::maximumDiscoveryLabels);
    // The scanner's loop depends on this: it stops at `reachedEnd` and hands out the catalog.
    assert(catalog_.has_value() == reachedEnd_);
}

} // namespace velto
