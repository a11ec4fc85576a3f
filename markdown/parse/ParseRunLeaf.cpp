// The open leaf of a parse run: continuation, lazy lines, paragraph
// rewrites, leaf caps, and the checkpoints and cuts that keep a document
// seekable.

#include <algorithm>
#include <limits>

#include "markdown/features/ParagraphSyntax.hpp"
#include "markdown/parse/ParseRun.hpp"
#include "markdown/parse/SpanOrder.hpp"
#include "markdown/source/ByteScanner.hpp"

namespace velto {

namespace {

constexpr std::string_view splitCode = "KX-LIM-029";
constexpr std::string_view splitMessage = "A block past its line or byte cap was split so the document stays seekable";

} // namespace

bool ParseRun::leafIsSafeParagraph() const {
    return leaf_ && leaf_->kind.category() == MarkdownKindCategory::paragraph &&
           leaf_->paragraphPrefixIsCheckpointSafe;
}

bool ParseRun::interruptingStartAnswers(const LineFacts& facts) const {
    const uint8_t first = window_.byte(facts.indentEnd);
    if (!engine_.interruptStartBytes_.contains(first)) {
        return false;
    }
    for (int index : engine_.interruptHooks_) {
        const BlockHooks& hooks = engine_.blockHooks_[index];
        if (hooks.startBytes.contains(first) && callStart(static_cast<std::size_t>(index), facts)) {
            return true;
        }
    }
    return false;
}

bool ParseRun::interruptingStartTakesParagraph(const LineFacts& facts) const {
    const uint8_t first = window_.byte(facts.indentEnd);
    if (!engine_.interruptStartBytes_.contains(first)) {
        return false;
    }
    for (int index : engine_.interruptHooks_) {
        const BlockHooks& hooks = engine_.blockHooks_[index];
        if (!hooks.startBytes.contains(first)) {
            continue;
        }
        const auto start = callStart(static_cast<std::size_t>(index), facts);
        if (start && start->canInterruptParagraph) {
            return true;
        }
    }
    return false;
}

void ParseRun::continueLeaf(const LineFacts& facts, const PhysicalLine& line) {
    switch (leaf_->hooks->leafPolicy) {
    case LeafPolicy::greedyUntilBlockStart:
        if (!facts.isBlank() && interruptingStartAnswers(facts)) {
            closeLeaf(leaf_->lastContentEnd);
            startBlocks(facts, line);
            return;
        }
        [[fallthrough]];
    case LeafPolicy::greedy:
        applyOutcome(stepLeaf(facts, line), facts, line);
        return;
    case LeafPolicy::interruptible:
    case LeafPolicy::none:
        break;
    }
    if (facts.isBlank()) {
        closeLeaf(leaf_->lastContentEnd);
        return;
    }
    if (engine_.rewriteStartBytes_.contains(window_.byte(facts.indentEnd))) {
        // A rewrite may read the paragraph's last line (a table's header row):
        // keep it readable when the chunk began after it. The chunk is read
        // again from that line, so the lines after this one find theirs in it.
        if (leaf_->lastLineRange && leaf_->lastLineRange->lowerBound < window_.range.lowerBound) {
            readChunk(leaf_->lastLineRange->lowerBound);
            coverWindow(leaf_->lastLineRange->lowerBound, facts.lineRange.upperBound, line.lineRange.lowerBound);
        }
        const uint8_t first = window_.byte(facts.indentEnd);
        for (int index : engine_.rewriteHooks_) {
            const BlockHooks& hooks = engine_.blockHooks_[index];
            if (!hooks.rewriteBytes.contains(first)) {
                continue;
            }
            const auto rewrite = hooks.rewriteParagraph(facts, window_, leaf_->lastLineRange);
            if (rewrite && leaf_->kind.category() == MarkdownKindCategory::paragraph) {
                applyRewrite(*rewrite, index, facts, line);
                return;
            }
            if (rewrite) {
                // After a definition no paragraph text is left to rewrite: the
                // underline or delimiter row is paragraph text itself.
                startAfterDefinition(facts, line, StartMode::paragraphText);
                return;
            }
        }
    }
    if (interruptingStartTakesParagraph(facts)) {
        closeLeaf(leaf_->lastContentEnd);
        startBlocks(facts, line);
        return;
    }
    if (leaf_->accumulatesInline && LeafBoundary::reached(leaf_->consumedLines, leaf_->consumedBytes)) {
        splitLeaf(facts, line);
        return;
    }
    appendParagraphLine(facts, line);
}

ParseRun::LeafOutcome ParseRun::stepLeaf(const LineFacts& facts, const PhysicalLine& line) {
    const BlockHooks& hooks = *leaf_->hooks;
    LeafOutcome outcome;
    const bool gathered =
        hooks.lookaheadBytes != 0 && ensureLookahead(line, facts.lineRange.lowerBound, hooks.lookaheadBytes);
    if (stateOnly_ && hooks.continueLeafStateOnly) {
        const LeafStateOnlyResult result = hooks.continueLeafStateOnly(facts, window_, leaf_->stateWord);
        outcome.disposition = result.disposition;
        outcome.stateWord = result.stateWord;
        outcome.fromStateOnly = true;
        outcome.accumulatesInline = result.accumulatesInline;
    } else if (hooks.continueLeafInto) {
        // The fragments are absorbed as they come unless the line may still
        // split the leaf (or reads a gathered window, or keeps no spans).
        const bool absorbAtOnce = !stateOnly_ && !gathered &&
                                  !(leaf_->accumulatesInline &&
                                    LeafBoundary::reached(leaf_->consumedLines, leaf_->consumedBytes));
        AbsorbingSink absorbing(*this, line);
        scratch_.leafFragments.clear();
        FragmentListSink keeping(scratch_.leafFragments);
        FragmentSink& sink = absorbAtOnce ? static_cast<FragmentSink&>(absorbing) : keeping;
        const auto direct = engine_.directHooks_[hookIndexOf(leaf_->hooks)].continueLeafInto;
        const LeafLineResult result = direct ? direct(facts, window_, leaf_->stateWord, sink)
                                             : hooks.continueLeafInto(facts, window_, leaf_->stateWord, sink);
        outcome.disposition = result.disposition;
        outcome.fragmentsInScratch = !absorbAtOnce;
        outcome.fragmentsAbsorbed = absorbAtOnce;
        outcome.stateWord = result.stateWord;
    } else if (hooks.continueLeaf) {
        const auto direct = engine_.directHooks_[hookIndexOf(leaf_->hooks)].continueLeaf;
        LeafLineResult result = direct ? direct(facts, window_, leaf_->stateWord)
                                       : hooks.continueLeaf(facts, window_, leaf_->stateWord);
        outcome.disposition = result.disposition;
        outcome.fragments = std::move(result.fragments);
        outcome.stateWord = result.stateWord;
    }
    if (gathered) {
        readChunk(line.lineRange.lowerBound);
    }
    return outcome;
}

void ParseRun::applyOutcome(LeafOutcome outcome, const LineFacts& facts, const PhysicalLine& line) {
    using Disposition = LeafLineResult::Disposition;
    switch (outcome.disposition) {
    case Disposition::consume:
        if (leaf_->accumulatesInline && LeafBoundary::reached(leaf_->consumedLines, leaf_->consumedBytes)) {
            splitLeaf(facts, line);
            return;
        }
        if (outcome.fromStateOnly) {
            leaf_->accumulatesInline = leaf_->accumulatesInline || outcome.accumulatesInline;
        } else {
            absorb(outcome, line);
        }
        leaf_->lastContentEnd = line.nextLineStart();
        leaf_->lastLineRange = facts.lineRange;
        leaf_->consumedLines += 1;
        leaf_->consumedBytes += facts.lineRange.count();
        if (outcome.stateWord) {
            leaf_->stateWord = *outcome.stateWord;
        }
        contentful_ = true;
        return;
    case Disposition::close:
        absorb(outcome, line);
        closeLeaf(line.nextLineStart());
        contentful_ = true;
        return;
    case Disposition::consumeBlank:
        return;
    case Disposition::end:
        closeLeaf(leaf_->lastContentEnd);
        startBlocks(facts, line);
        return;
    }
}

// The leaf's inline text joins its lines; the other fragments are emitted.
void ParseRun::absorb(const FragmentList& fragments, const PhysicalLine& line) {
    if (!stateOnly_) {
        emit(fragments.fragments(), leaf_->kind, leaf_->depth, &line);
        return;
    }
    for (const SpanFragment& fragment : fragments) {
        if (isLeafText(fragment)) {
            takeLeafText(fragment, line);
        }
    }
}

void ParseRun::takeLeafText(const SpanFragment& fragment, const PhysicalLine& line) {
    if (leafIsSafeParagraph() &&
        !engine_.inline_.isPlainText(fragment.range.lowerBound, fragment.range.upperBound, window_)) {
        leaf_->paragraphPrefixIsCheckpointSafe = false;
    }
    leaf_->accumulatesInline = true;
    if (!stateOnly_) {
        scratch_.leafLines.push_back(InlineLine{fragment.range, line.nextLineStart()});
    }
}

// A line offered to an interruptible leaf. A leaf that answers `end` (a
// link reference definition whose content is over) hands the line on as the
// continuation of the paragraph it was read from.
void ParseRun::appendParagraphLine(const LineFacts& facts, const PhysicalLine& line) {
    LeafOutcome outcome = stepLeaf(facts, line);
    if (outcome.disposition == LeafLineResult::Disposition::end) {
        startAfterDefinition(facts, line, StartMode::continuation);
        return;
    }
    if (outcome.disposition == LeafLineResult::Disposition::close) {
        absorb(outcome, line);
        closeLeaf(line.nextLineStart());
        contentful_ = true;
        return;
    }
    if (outcome.disposition != LeafLineResult::Disposition::consume) {
        return;
    }
    if (outcome.stateWord) {
        leaf_->stateWord = *outcome.stateWord;
    }
    if (outcome.fromStateOnly) {
        leaf_->accumulatesInline = leaf_->accumulatesInline || outcome.accumulatesInline;
    } else {
        absorb(outcome, line);
    }
    leaf_->lastContentEnd = line.nextLineStart();
    leaf_->lastLineRange = facts.lineRange;
    leaf_->consumedLines += 1;
    leaf_->consumedBytes += facts.lineRange.count();
    contentful_ = true;
}

// The line after a link reference definition, read as the continuation of
// the paragraph the definition was read from: what it opens is read so only
// after that definition, so a parse started again for it starts at the line
// that opened the definition (or, where that is unknown, at the document
// start).
void ParseRun::startAfterDefinition(const LineFacts& facts, const PhysicalLine& line, StartMode mode) {
    const std::optional<uint64_t> restart =
        leaf_->restartLineStart ? leaf_->restartLineStart : leaf_->openingLineStart;
    const uint32_t openingFrames = leaf_->openingFrames;
    closeLeaf(leaf_->lastContentEnd);
    startBlocks(facts, line, mode);
    if (leaf_ && !leaf_->restored && leaf_->openingLineStart == line.lineRange.lowerBound) {
        leaf_->restartLineStart = restart.value_or(0);
        leaf_->openingFrames = restart ? openingFrames : 0;
    }
}

bool ParseRun::continueLazily(const LineFacts& facts, const PhysicalLine& line) {
    const LeafPolicy policy = leaf_->hooks->leafPolicy;
    if (facts.isBlank() || policy == LeafPolicy::greedy || policy == LeafPolicy::none) {
        return false;
    }
    if (interruptingStartAnswers(facts)) {
        return false;
    }
    if (policy == LeafPolicy::greedyUntilBlockStart) {
        continueLeaf(facts, line);
    } else {
        appendParagraphLine(facts, line);
    }
    return true;
}

void ParseRun::applyRewrite(const BlockRewrite& rewrite, int hookIndex, const LineFacts& facts,
                            const PhysicalLine& line) {
    // The lines the new block takes that lie before the window.
    const bool reachesBeforeWindow =
        leaf_->restored && (!rewrite.claimsLastLineOnly || !leaf_->lastLineRange ||
                            leaf_->lastLineRange->lowerBound < startOffset_);
    if (reachesBeforeWindow && enteredAtParagraphCheckpoint_) {
        // Entered inside the paragraph at a checkpoint: parse again from the
        // line that opened it, so the rewritten lines are shown as such.
        requiresDocumentRestart_ = true;
        const std::optional<uint64_t> restart =
            leaf_->restartLineStart ? leaf_->restartLineStart : leaf_->openingLineStart;
        if (restart) {
            ParserState state;
            for (std::size_t index = 0; index < leaf_->openingFrames; ++index) {
                state.openContainers.push_back(
                    ParserState::OpenContainer{frames_[index].kind, frames_[index].stateWord});
            }
            restartContext_ = ParseContext{*restart, std::move(state)};
        }
        return;
    }
    dropLeafSlot(*leaf_); // the new block's span is placed as it closes
    // A state at this line's start would only lead to this rewrite again.
    while (heldCheckpoints_.size() > heldOpen_ && heldCheckpoints_.back().offset >= line.lineRange.lowerBound) {
        heldCheckpoints_.pop_back();
    }
    const uint16_t depth = leaf_->depth;
    uint64_t start = leaf_->start;
    auto& lines = scratch_.leafLines;
    if (rewrite.claimsLastLineOnly && leaf_->lastLineRange) {
        start = leaf_->lastLineRange->lowerBound;
        std::erase_if(lines, [&](const InlineLine& kept) { return kept.content.lowerBound >= start; });
        if (leaf_->start < start) {
            closeLeaf(start);
        }
        lines.clear();
    }
    if (start < startOffset_) {
        // A header line before the window (entered after it in an ordinary
        // state): the block is shown from the window's start.
        FragmentList inside;
        for (const SpanFragment& fragment : rewrite.fragments) {
            if (fragment.range.lowerBound >= startOffset_) {
                inside.push_back(fragment);
            }
        }
        emit(inside, rewrite.kind, depth);
        start = startOffset_;
    } else {
        emit(rewrite.fragments, rewrite.kind, depth);
    }

    Leaf block;
    block.kind = rewrite.kind;
    block.hooks = &engine_.blockHooks_[hookIndex];
    block.start = start;
    block.lastContentEnd = line.nextLineStart();
    block.lastLineRange = facts.lineRange;
    block.depth = depth;
    block.firstSpan = spans_.size();
    if (!rewrite.opensLeafStateWord) {
        leaf_ = block; // complete at once, with the paragraph's lines (if it kept them)
        closeLeaf(line.nextLineStart());
    } else {
        lines.clear();
        block.stateWord = *rewrite.opensLeafStateWord;
        leaf_ = block;
    }
    contentful_ = true;
}

void ParseRun::splitLeaf(const LineFacts& facts, const PhysicalLine& line) {
    const uint64_t leafStart = leaf_->start;
    const uint64_t consumedBytes = leaf_->consumedBytes;
    closeLeaf(leaf_->lastContentEnd);
    raise(splitCode, splitMessage, ByteRange{leafStart, facts.lineRange.lowerBound},
          static_cast<int64_t>(std::min<uint64_t>(consumedBytes, std::numeric_limits<int64_t>::max())),
          static_cast<int64_t>(ContainerEngine::maximumLeafBytes));
    if (checkpoints_ && checkpoints_->wantsRecord(facts.lineRange.lowerBound)) {
        checkpoints_->record(facts.lineRange.lowerBound, snapshot(true, facts.lineRange.lowerBound), generation_);
    }
    startBlocks(facts, line);
}

void ParseRun::closeLeaf(uint64_t end) {
    const bool releases = heldOpen_ < heldCheckpoints_.size();
    const bool paragraph = leaf_->kind.category() == MarkdownKindCategory::paragraph;
    const std::size_t jobs = scratch_.jobs.size();
    if (!stateOnly_) {
        const SyntaxSpan span{ByteRange{leaf_->start, end}, leaf_->kind, std::nullopt, leaf_->depth};
        const bool placed = leaf_->slot != noSlot && leaf_->start < end && fillLeafSlot(leaf_->slot, span);
        if (!placed) {
            dropLeafSlot(*leaf_);
            if (leaf_->start < end) {
                spans_.push_back(span);
            }
        }
        if (leaf_->restored && leaf_->kind.category() == MarkdownKindCategory::htmlBlock) {
            // The flow spans of an HTML block derive from all of it, opening
            // line included, which lies before the window: its lines here are
            // shown as plain text lines, as for a block outside the flow subset.
            const auto depth = static_cast<uint16_t>(clampDepth(std::size_t{leaf_->depth} + 1));
            for (const InlineLine& line : scratch_.leafLines) {
                if (!line.content.isEmpty()) {
                    spans_.push_back(SyntaxSpan{line.content, MarkdownKind::text, std::nullopt, depth});
                }
            }
        } else if (!scratch_.leafLines.empty()) {
            queueJob(scratch_.leafLines.data(), scratch_.leafLines.size(), std::size_t{leaf_->depth} + 1,
                     leaf_->kind);
        }
        if (!placed) {
            orderLeafSpans(leaf_->firstSpan);
        }
    }
    scratch_.leafLines.clear();
    leaf_.reset();
    if (releases) {
        if (paragraph) {
            releaseParagraphCheckpoints(end, scratch_.jobs.size() > jobs);
        } else {
            heldCheckpoints_.resize(heldOpen_); // the paragraph became another block
        }
    }
}

// Puts the leaf's span, given last as it closes, in its place among the
// block spans before it while they are at hand: it belongs before the
// container markers of the leaf's later lines. The spans known to be in order
// grow here, each checked once; while all before the leaf's span are, it
// moves behind the last one it does not precede, past none it equals, so the
// order of equal spans is kept and the window's spans are as before, and the
// window's sort finds them in order instead of moving a stray per leaf across
// the whole list. Once a span is out of order (a container closed), the
// window's sort orders what follows.
void ParseRun::orderLeafSpans(std::size_t first) {
    const std::size_t count = spans_.size();
    if (first >= count) {
        return;
    }
    const std::size_t last = count - 1;
    orderedSpans_ = orderedSpansUntil(last);
    if (orderedSpans_ < last) {
        return;
    }
    const SyntaxSpan span = spans_[last];
    // Its place lies among the leaf's own spans unless it precedes the one before them.
    const std::size_t from = first != 0 && !SpanOrder::precedes(span, spans_[first - 1]) ? first : 0;
    const auto at = std::upper_bound(spans_.begin() + static_cast<std::ptrdiff_t>(from),
                                     spans_.begin() + static_cast<std::ptrdiff_t>(last), span, SpanOrder::Precedes{});
    std::move_backward(at, spans_.begin() + static_cast<std::ptrdiff_t>(last), spans_.end());
    *at = span;
    const auto moved = static_cast<std::size_t>(at - spans_.begin());
    for (Frame& frame : frames_) {
        if (frame.slot != noSlot && frame.slot >= moved && frame.slot < last) {
            ++frame.slot;
        }
    }
    orderedSpans_ = count;
}

// Keeps a place for the span of a leaf opening on this line while the block
// spans before the line are in order: its span, given as it closes, belongs
// there unless spans the leaf gave since sort before it, and written there it
// is not moved across the leaf's later spans (see `orderLeafSpans`). The
// place holds an empty span at the leaf's start meanwhile, which sorts where
// the leaf's span does among those spans.
void ParseRun::keepLeafSlot(Leaf& leaf) {
    if (stateOnly_ || orderedSpans_ < pieceSpanMark_) {
        return;
    }
    makeRoomForBlockSpans(1, leaf.start);
    leaf.slot = spans_.size();
    spans_.push_back(SyntaxSpan{ByteRange{leaf.start, leaf.start}, leaf.kind, std::nullopt, leaf.depth});
}

// Writes a closing leaf's span into its kept place where that is the place
// `orderLeafSpans` would give it: the block spans are in order with it there,
// none before it is after it and every one behind it is.
bool ParseRun::fillLeafSlot(std::size_t slot, const SyntaxSpan& span) {
    const std::size_t count = spans_.size();
    if ((slot != 0 && SpanOrder::precedes(span, spans_[slot - 1])) ||
        (slot + 1 < count && !SpanOrder::precedes(span, spans_[slot + 1]))) {
        return false;
    }
    spans_[slot] = span;
    if (orderedSpans_ <= slot + 1) {
        orderedSpans_ = std::min(orderedSpans_, slot); // found out of order at the empty span
    }
    const std::size_t ordered = orderedSpansUntil(count);
    if (ordered < count) {
        return false;
    }
    orderedSpans_ = count;
    return true;
}

// Gives up the leaf's kept place: the list is as if none had been kept.
void ParseRun::dropLeafSlot(Leaf& leaf) {
    const std::size_t slot = leaf.slot;
    if (slot == noSlot) {
        return;
    }
    leaf.slot = noSlot;
    eraseBlockSpan(slot);
}

// The leading spans in order, looked for up to `upper` from those known.
std::size_t ParseRun::orderedSpansUntil(std::size_t upper) const {
    if (orderedSpans_ >= upper) {
        return orderedSpans_;
    }
    const auto from = spans_.begin() + static_cast<std::ptrdiff_t>(orderedSpans_ == 0 ? 0 : orderedSpans_ - 1);
    return static_cast<std::size_t>(
        std::is_sorted_until(from, spans_.begin() + static_cast<std::ptrdiff_t>(upper), SpanOrder::Precedes{}) -
        spans_.begin());
}

// MARK: Seekability

ParserState ParseRun::snapshot(bool forCheckpoint, uint64_t at) const {
    ParserState state;
    state.openContainers.reserve(frames_.size());
    for (const Frame& frame : frames_) {
        state.openContainers.push_back(ParserState::OpenContainer{frame.kind, frame.stateWord});
    }
    if (leaf_) {
        ParserState::OpenLeaf leaf;
        leaf.category = leaf_->kind.category();
        leaf.stateWord = leaf_->stateWord;
        if (leaf_->accumulatesInline) {
            leaf.consumedLines = static_cast<uint32_t>(
                std::clamp<int64_t>(leaf_->consumedLines, 0, std::numeric_limits<uint32_t>::max()));
            leaf.consumedBytes = leaf_->consumedBytes;
        }
        if (leaf_->kind.category() == MarkdownKindCategory::linkDefinition && leaf_->openingLineStart &&
            *leaf_->openingLineStart < at) {
            leaf.openingLineBack = at - *leaf_->openingLineStart;
            leaf.openingContainers = leaf_->openingFrames;
        }
        if (leaf_->restartLineStart && *leaf_->restartLineStart < at) {
            leaf.restartLineBack = at - *leaf_->restartLineStart;
            leaf.openingContainers = leaf_->openingFrames;
        }
        if (leaf_->kind.category() == MarkdownKindCategory::paragraph) {
            if (leaf_->lastLineRange && leaf_->lastLineRange->lowerBound < at) {
                leaf.lastLineBack = at - leaf_->lastLineRange->lowerBound;
            }
            if (leaf_->openingLineStart && *leaf_->openingLineStart < at) {
                leaf.openingLineBack = at - *leaf_->openingLineStart;
                leaf.openingContainers = leaf_->openingFrames;
            }
            if (forCheckpoint) {
                leaf.stateWord = leafIsSafeParagraph() ? ParagraphSyntax::checkpointSafeLeafStateWord
                                                       : ParagraphSyntax::checkpointMarkupLeafStateWord;
            }
        }
        state.openLeaf = leaf;
    }
    return state;
}

void ParseRun::plantLineStartCheckpoint(uint64_t offset) {
    if (!checkpoints_) {
        return;
    }
    if (continuesCutLine_ && !leafIsSafeParagraph()) {
        return; // a state inside a line holds only plain paragraph text
    }
    if (leaf_ && leaf_->kind.category() == MarkdownKindCategory::paragraph && !leaf_->paragraphPrefixIsCheckpointSafe) {
        return; // held until its paragraph's inline content is parsed
    }
    if (!heldCheckpoints_.empty() &&
        offset < heldCheckpoints_.back().offset + CheckpointRecording::minimumSpacingBytes) {
        return; // leaves room for the state held before
    }
    if (checkpoints_->wantsRecord(offset)) {
        checkpoints_->record(offset, snapshot(true, offset), generation_);
    }
}

// A line start inside a paragraph with markup is resumable when no inline
// construct of the paragraph runs over it: its state is held until that is
// known.
void ParseRun::holdParagraphCheckpoint(uint64_t offset) {
    if (!checkpoints_ || !leaf_ || leaf_->kind.category() != MarkdownKindCategory::paragraph ||
        leaf_->paragraphPrefixIsCheckpointSafe || (leaf_->restored && !enteredAtParagraphCheckpoint_) ||
        (!heldCheckpoints_.empty() &&
         offset < heldCheckpoints_.back().offset + CheckpointRecording::minimumSpacingBytes) ||
        !checkpoints_->wantsRecord(offset)) {
        return;
    }
    heldCheckpoints_.push_back(HeldCheckpoint{offset, snapshot(true, offset), 0});
}

// The open paragraph closed at `end`. Without its inline content parsed (a
// state-only scan) only a line that itself ended the paragraph is known clear.
void ParseRun::releaseParagraphCheckpoints(uint64_t end, bool parsedInline) {
    std::size_t kept = heldOpen_;
    for (std::size_t index = heldOpen_; index < heldCheckpoints_.size(); ++index) {
        HeldCheckpoint& held = heldCheckpoints_[index];
        if (!parsedInline) {
            if (held.offset >= end) {
                checkpoints_->recordDependingOn(held.offset, held.state, generation_, lineEnd_);
            }
            continue;
        }
        held.job = scratch_.jobs.size() - 1;
        held.textEnd = lineEnd_;
        if (kept != index) {
            heldCheckpoints_[kept] = std::move(held);
        }
        ++kept;
    }
    heldCheckpoints_.resize(kept);
    heldOpen_ = kept;
}

// Called for the jobs in order; the held states are in job order too, and
// `heldChecked_` passes over those of earlier jobs.
void ParseRun::recordCheckedCheckpoints(std::size_t job, std::span<const SyntaxSpan> spans) {
    while (heldChecked_ < heldCheckpoints_.size() && heldCheckpoints_[heldChecked_].job < job) {
        ++heldChecked_;
    }
    const auto first = heldCheckpoints_.begin() + static_cast<std::ptrdiff_t>(heldChecked_);
    auto last = first;
    while (last != heldCheckpoints_.end() && last->job == job) {
        ++last;
    }
    if (first == last || requiresDocumentRestart_) {
        return; // none, or the run is parsed again
    }
    // One sweep: the spans come sorted by start, the held states by offset.
    std::vector<bool> crossed(static_cast<std::size_t>(last - first), false);
    auto next = first;
    for (const SyntaxSpan& span : spans) {
        while (next != last && next->offset <= span.range.lowerBound) {
            ++next;
        }
        for (auto held = next; held != last && held->offset < span.range.upperBound; ++held) {
            crossed[static_cast<std::size_t>(held - first)] = true;
        }
    }
    for (auto held = first; held != last; ++held) {
        if (!crossed[static_cast<std::size_t>(held - first)]) {
            checkpoints_->recordDependingOn(held->offset, held->state, generation_, held->textEnd);
        }
    }
}

void ParseRun::plantMidLineCheckpoints(const PhysicalLine& line) {
    if (!checkpoints_ || requiresDocumentRestart_ || !leafIsSafeParagraph()) {
        return;
    }
    const uint64_t end = line.lineRange.upperBound;
    uint64_t position = line.lineRange.lowerBound + CheckpointRecording::minimumSpacingBytes;
    std::optional<ParserState> state;
    uint64_t statePosition = 0;
    while (position <= end) {
        while (position < end && !ByteScanner::isSpaceOrTab(window_.byte(position - 1))) {
            ++position;
        }
        if (position >= end) {
            return;
        }
        if (!state) {
            state = snapshot(true, position);
        } else {
            // The same state, its distances measured from here.
            auto& leaf = *state->openLeaf;
            leaf.lastLineBack += leaf.lastLineBack != 0 ? position - statePosition : 0;
            leaf.openingLineBack += leaf.openingLineBack != 0 ? position - statePosition : 0;
            leaf.restartLineBack += leaf.restartLineBack != 0 ? position - statePosition : 0;
        }
        statePosition = position;
        checkpoints_->record(position, *state, generation_);
        position += CheckpointRecording::minimumSpacingBytes;
    }
}

std::optional<uint64_t> ParseRun::scanTargetCut(const PhysicalLine& line) const {
    const uint64_t lineStart = line.lineRange.lowerBound;
    const uint64_t end = line.lineRange.upperBound;
    uint64_t position = std::max(scanTarget_, lineStart + 1);
    while (position < end && !ByteScanner::isSpaceOrTab(window_.byte(position - 1))) {
        ++position;
    }
    if (position > lineStart && position < end && engine_.inline_.isPlainText(lineStart, position, window_)) {
        return position;
    }
    return std::nullopt;
}

bool ParseRun::cutAtScanTarget(PhysicalLine& line) {
    if (!leafIsSafeParagraph() || line.lineRange.upperBound <= scanTarget_) {
        return false;
    }
    const auto position = scanTargetCut(line);
    if (!position) {
        return false;
    }
    if (enteredInsideOpeningLine(line)) {
        // As far as a run from the line start reads the line at once.
        const uint64_t read =
            std::min(line.lineRange.upperBound, *leaf_->openingLineStart + ContainerEngine::maximumLineBytes);
        if (*position < read && !engine_.inline_.isPlainText(*position, read, window_)) {
            return false;
        }
    }
    line.lineRange.upperBound = *position;
    line.terminatorLength = 0;
    return true;
}

// A run entered inside a paragraph's opening line reads the rest of that
// line here. A run from the line start cuts the opening line only when the
// whole line is plain (it reads the line whole before it cuts), so the rest
// is judged to its end as well.
bool ParseRun::enteredInsideOpeningLine(const PhysicalLine& line) const {
    return continuesCutLine_ && leaf_->restored && line.lineRange.lowerBound == startOffset_ &&
           leaf_->openingLineStart && *leaf_->openingLineStart < startOffset_ && leaf_->lastLineRange &&
           leaf_->lastLineRange->lowerBound == *leaf_->openingLineStart;
}

// The line that opened a safe paragraph, read whole, is cut at the scan
// target afterwards as a later paragraph line is before it is read.
bool ParseRun::cutOpeningLineAtScanTarget(PhysicalLine& line) {
    if (!leafIsSafeParagraph() || line.lineRange.upperBound <= scanTarget_ ||
        leaf_->start < line.lineRange.lowerBound || leaf_->lastContentEnd != line.nextLineStart() ||
        !leaf_->lastLineRange) {
        return false;
    }
    const auto position = scanTargetCut(line);
    uint64_t content = leaf_->lastLineRange->lowerBound;
    while (position && content < *position && ByteScanner::isSpaceOrTab(window_.byte(content))) {
        ++content;
    }
    if (!position || content >= *position) {
        return false;
    }
    auto& lines = scratch_.leafLines;
    if (!lines.empty() && lines.back().content.upperBound == line.lineRange.upperBound) {
        lines.back().content.upperBound = *position;
        lines.back().terminatedAt = *position;
    }
    leaf_->lastContentEnd = *position;
    leaf_->lastLineRange->upperBound = *position;
    line.lineRange.upperBound = *position;
    line.terminatorLength = 0;
    return true;
}

} // namespace velto
