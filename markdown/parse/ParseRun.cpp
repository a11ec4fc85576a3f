#include "markdown/parse/ParseRun.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "markdown/features/ParagraphSyntax.hpp"
#include "markdown/parse/BatchedAppend.hpp"
#include "markdown/parse/InlineScratch.hpp"
#include "markdown/parse/SpanOrder.hpp"
#include "markdown/parse/WrittenListReserve.hpp"
#include "markdown/source/ByteScanner.hpp"

namespace velto {

namespace {

constexpr std::string_view nestingCode = "KX-LIM-003";
constexpr std::string_view nestingMessage = "Deeper containers were shown as literal content";

// A block's span, which ends where the next line starts (a fragment's
// ends with the line's content).
bool endsWithLine(const SyntaxSpan& span) {
    if (span.role) {
        return false;
    }
    switch (span.kind.category()) {
    case MarkdownKindCategory::text:
    case MarkdownKindCategory::tableHeader:
    case MarkdownKindCategory::tableRow:
    case MarkdownKindCategory::tableCell:
        return false;
    default:
        return true;
    }
}

bool isListCategory(MarkdownKindCategory category) {
    return category == MarkdownKindCategory::orderedList || category == MarkdownKindCategory::unorderedList;
}

} // namespace

ParseRun::ParseRun(const ContainerEngine& engine, const MarkdownSource& source, uint64_t visibleUpper,
                   const ParseContext& context, CheckpointRecording* checkpoints, bool stateOnly,
                   ContainerScratch& scratch, InlineScratch& inlineScratch)
    : engine_(engine), source_(source), context_(context), byteCount_(source.byteCount()),
      scanTarget_(std::min(byteCount_, visibleUpper)), checkpoints_(checkpoints), stateOnly_(stateOnly),
      scratch_(scratch), inlineScratch_(inlineScratch), spans_(scratch.blockSpans) {
    spans_.clear();
    scratch_.leafLines.clear();
    scratch_.jobLines.clear();
    scratch_.jobs.clear();
}

std::size_t ParseRun::clampDepth(std::size_t depth) {
    return std::min<std::size_t>(depth, std::numeric_limits<uint16_t>::max());
}

ParsedWindow ParseRun::run() {
    startOffset_ = std::min(context_.entryOffset, byteCount_);
    continuesCutLine_ = entersInsideALine();
    readChunk(startOffset_);
    generation_ = window_.generation;

    const auto& entryLeaf = context_.entryState.openLeaf;
    enteredAtParagraphCheckpoint_ = entryLeaf && entryLeaf->category == MarkdownKindCategory::paragraph &&
                                    ParagraphSyntax::isCheckpointLeafStateWord(entryLeaf->stateWord);
    restartContext_ = ParseContext::documentStart();

    // Restore the entry state.
    for (const auto& container : context_.entryState.openContainers) {
        const int hooks = engine_.containerHooks_[rawValue(container.kind.category())];
        frames_.push_back(Frame{container.kind, container.stateWord,
                                isListCategory(container.kind.category()) ? container.stateWord : 0,
                                hooks == ContainerEngine::noHooks ? nullptr : &engine_.blockHooks_[hooks],
                                startOffset_, startOffset_});
    }
    if (entryLeaf) {
        const int hooks = engine_.leafHooks_[rawValue(entryLeaf->category)];
        const auto kind = ContainerEngine::leafKindForTesting(entryLeaf->category);
        if (hooks != ContainerEngine::noHooks && kind) {
            const bool paragraph = entryLeaf->category == MarkdownKindCategory::paragraph;
            Leaf leaf;
            leaf.kind = *kind;
            leaf.stateWord = paragraph ? ParagraphSyntax::leafStateWord : entryLeaf->stateWord;
            leaf.hooks = &engine_.blockHooks_[hooks];
            leaf.start = leaf.lastContentEnd = startOffset_;
            leaf.depth = static_cast<uint16_t>(clampDepth(frames_.size()));
            leaf.consumedLines = entryLeaf->consumedLines;
            leaf.consumedBytes = entryLeaf->consumedBytes;
            leaf.accumulatesInline = entryLeaf->consumedLines != 0 || entryLeaf->consumedBytes != 0;
            leaf.paragraphPrefixIsCheckpointSafe =
                paragraph && entryLeaf->stateWord == ParagraphSyntax::checkpointSafeLeafStateWord;
            leaf.restored = true;
            leaf.firstSpan = spans_.size();
            const bool definition = entryLeaf->category == MarkdownKindCategory::linkDefinition;
            leaf.openingFrames =
                std::min<uint32_t>(entryLeaf->openingContainers, static_cast<uint32_t>(frames_.size()));
            if ((paragraph || definition) && entryLeaf->openingLineBack != 0 &&
                entryLeaf->openingLineBack <= startOffset_) {
                leaf.openingLineStart = startOffset_ - entryLeaf->openingLineBack;
            }
            if (entryLeaf->restartLineBack != 0 && entryLeaf->restartLineBack <= startOffset_) {
                leaf.restartLineStart = startOffset_ - entryLeaf->restartLineBack;
            }
            if (paragraph && entryLeaf->lastLineBack != 0 && entryLeaf->lastLineBack <= startOffset_) {
                leaf.lastLineRange = restoredLastLine(startOffset_ - entryLeaf->lastLineBack);
            }
            leaf_ = leaf;
        }
    }

    uint64_t offset = startOffset_;
    // Past the scan target only to finish a line cut by a read: the rest of
    // a line belongs to the window that read its start.
    bool finishingLine = false;
    while ((offset < scanTarget_ || finishingLine) && !requiresDocumentRestart_) {
        plantLineStartCheckpoint(offset);
        auto line = readLine(offset);
        if (!line) {
            break;
        }
        const bool cutAtTarget = cutAtScanTarget(*line);
        if (line->nextLineStart() <= offset) {
            break;
        }
        contentful_ = false;
        bool cut = cutAtTarget;
        if (continuesCutLine_) {
            continueCutLine(*line);
        } else {
            holdParagraphCheckpoint(offset);
            lineEnd_ = line->nextLineStart();
            pieceSpanMark_ = spans_.size();
            cutSpansKnown_ = false;
            pieceJobMark_ = scratch_.jobs.size();
            lineMinFrames_ = frames_.size();
            processLine(*line);
            cut = cut || cutOpeningLineAtScanTarget(*line);
            // Checked while the line's spans are at hand: the window's end
            // then finds its ordered run without reading the list again.
            if (orderedSpans_ >= pieceSpanMark_) {
                orderedSpans_ = orderedSpansUntil(spans_.size());
            }
        }
        if (!cutByWindow(*line) && spans_.size() - mergedSpans_ >= ContainerScratch::mergedInlineSpans &&
            mergeQueuedInline()) {
            readChunk(line->nextLineStart()); // the inline parse's reads may have reused the chunk's memory
        }
        const uint64_t next = line->nextLineStart();

        if (contentful_) {
            lastContentfulEnd_ = next;
        }
        previousBoundaryWasSyntheticLineCut_ = cutByWindow(*line);
        continuesCutLine_ = previousBoundaryWasSyntheticLineCut_;
        finishingLine = continuesCutLine_ && !cut;
        lastProcessedEnd_ = next;
        if (previousBoundaryWasSyntheticLineCut_ || line->lineRange.count() > ContainerEngine::windowChunkBytes) {
            plantMidLineCheckpoints(*line);
        }
        offset = next;
    }

    // The end of the window.
    ParsedWindow result;
    result.endingState = snapshot(false, std::max(startOffset_, std::min(lastProcessedEnd_, byteCount_)));
    heldCheckpoints_.resize(heldOpen_); // the open paragraph goes on past the window
    if (leaf_) {
        // Unless its span fills the place kept for it, it joins the late
        // spans, which the window's merge places, instead of shifting the
        // list for it here.
        leaf_->firstSpan = std::numeric_limits<std::size_t>::max();
        closeLeaf(leaf_->lastContentEnd);
    }
    for (std::size_t index = frames_.size(); index-- > 0;) {
        placeFrameSpan(index);
    }
    result.spans = windowSpans();
    raiseDelimiterLimit();

    result.generation = generation_;
    result.scannedRange = ByteRange{startOffset_, std::max(startOffset_, std::min(lastProcessedEnd_, byteCount_))};
    result.entryContainers.reserve(context_.entryState.openContainers.size());
    for (const auto& container : context_.entryState.openContainers) {
        result.entryContainers.push_back(container.kind);
    }
    result.limitNotices = std::move(limitNotices_);
    return result;
}

// MARK: Lines and windows

void ParseRun::readChunk(uint64_t offset) {
    window_ = source_.bytes(ByteRange{offset, std::min(offset + ContainerEngine::windowChunkBytes, byteCount_)});
}

bool ParseRun::entersInsideALine() {
    if (startOffset_ == 0 || startOffset_ >= byteCount_) {
        return false;
    }
    const ByteWindow before = source_.bytes(ByteRange{startOffset_ - 1, startOffset_});
    if (before.isEmpty()) {
        return false;
    }
    const uint8_t byte = before.byte(startOffset_ - 1);
    return byte != ByteScanner::lineFeed && byte != ByteScanner::carriageReturn;
}

// The content range of the paragraph line before the entry, from its start:
// up to the terminator before the entry, or, entered inside that line, up to
// the entry (its later pieces extend it).
ByteRange ParseRun::restoredLastLine(uint64_t lower) {
    uint64_t upper = startOffset_;
    if (!continuesCutLine_ && upper > lower) {
        const ByteWindow before = source_.bytes(ByteRange{upper - std::min<uint64_t>(upper - lower, 2), upper});
        if (!before.isEmpty() && before.range.upperBound == upper) {
            if (before.byte(upper - 1) == ByteScanner::lineFeed) {
                --upper;
            }
            if (upper > before.range.lowerBound && upper > lower &&
                before.byte(upper - 1) == ByteScanner::carriageReturn) {
                --upper;
            }
        }
    }
    readChunk(startOffset_); // the read above may have reused the chunk's memory
    return ByteRange{lower, std::max(lower, upper)};
}

std::optional<PhysicalLine> ParseRun::readLine(uint64_t offset) {
    auto line = ByteScanner::physicalLine(window_, offset, byteCount_);
    if (!line || (cutByWindow(*line) && window_.range.lowerBound != offset)) {
        readChunk(offset);
        line = ByteScanner::physicalLine(window_, offset, byteCount_);
        if (!line) {
            return std::nullopt;
        }
    }
    // A line longer than the chunk is gathered whole, doubling the read,
    // up to `maximumLineBytes`.
    const uint64_t limit = byteCount_ - offset < ContainerEngine::maximumLineBytes
                               ? byteCount_
                               : offset + ContainerEngine::maximumLineBytes;
    for (uint64_t length = 2 * ContainerEngine::windowChunkBytes;
         cutByWindow(*line) && line->lineRange.upperBound < limit; length *= 2) {
        const uint64_t upper = limit - offset < length ? limit : offset + length;
        coverWindow(offset, upper, offset);
        line = ByteScanner::physicalLine(window_, offset, byteCount_);
        if (!line) {
            return std::nullopt;
        }
        if (window_.range.upperBound < upper) {
            break; // the source could not give more at once
        }
    }
    // A CR LF pair split by the chunk's end is one terminator.
    auto crEndsWindow = [&] {
        return line->terminatorLength == 1 && line->lineRange.upperBound + 1 == window_.range.upperBound &&
               window_.range.upperBound < byteCount_ &&
               window_.byte(line->lineRange.upperBound) == ByteScanner::carriageReturn;
    };
    if (crEndsWindow()) {
        if (window_.range.lowerBound != offset) {
            readChunk(offset);
            line = ByteScanner::physicalLine(window_, offset, byteCount_);
            if (!line) {
                return std::nullopt;
            }
        }
        if (crEndsWindow()) {
            const uint64_t lineFeedAt = window_.range.upperBound;
            const ByteWindow peek = source_.bytes(ByteRange{lineFeedAt, lineFeedAt + 1});
            const bool lineFeed = !peek.isEmpty() && peek.byte(lineFeedAt) == ByteScanner::lineFeed;
            readChunk(offset); // the peek may have reused the chunk's memory
            if (!window_.range.contains(ByteRange{offset, line->lineRange.upperBound})) {
                return std::nullopt;
            }
            if (lineFeed) {
                line->terminatorLength = 2;
            }
        }
    }
    return line;
}

// Makes the window hold lower..<upper, gathering it from several reads when
// the source hands out shorter windows. When the source cannot give all of
// it, the window holds the current line again (from `lineStart`).
void ParseRun::coverWindow(uint64_t lower, uint64_t upper, uint64_t lineStart) {
    if (window_.range.lowerBound <= lower && window_.range.upperBound >= upper) {
        return;
    }
    ByteWindow first = source_.bytes(ByteRange{lower, upper});
    if (first.range.upperBound >= upper) {
        window_ = first;
        return;
    }
    auto& buffer = scratch_.assembly;
    buffer.resize(static_cast<std::size_t>(upper - lower));
    std::size_t filled = 0;
    ByteWindow piece = first;
    while (true) {
        if (!piece.bytes.empty()) {
            std::memcpy(buffer.data() + filled, piece.bytes.data(), piece.bytes.size());
        }
        filled += piece.bytes.size();
        if (lower + filled >= upper || piece.bytes.empty()) {
            break;
        }
        piece = source_.bytes(ByteRange{lower + filled, upper});
    }
    if (lower + filled < upper) {
        readChunk(lineStart);
        return;
    }
    window_ = ByteWindow{ByteRange{lower, lower + filled}, std::span<const uint8_t>(buffer.data(), filled),
                         first.generation};
}

// Makes the window hold `bytes` from the segment start (or the rest of the
// source) for a hook that reads ahead. Answers whether the window had to be
// gathered from several reads: the caller then reads the line's own chunk
// again after the hook, so that later lines are read as without it.
bool ParseRun::ensureLookahead(const PhysicalLine& line, uint64_t segmentStart, uint64_t bytes) {
    const uint64_t lower = line.lineRange.lowerBound;
    const uint64_t upper = std::min(byteCount_, segmentStart + bytes);
    if (window_.range.lowerBound <= lower && window_.range.upperBound >= upper) {
        return false;
    }
    readChunk(lower);
    if (window_.range.upperBound >= upper) {
        return false;
    }
    coverWindow(lower, upper, lower);
    return true;
}

void ParseRun::processLine(const PhysicalLine& line) {
    const ContainerMatch match = continueContainers(line);
    const LineFacts facts = ByteScanner::segmentFacts(window_, line, match.position, match.column);
    if (match.matched == frames_.size()) {
        if (leaf_) {
            continueLeaf(facts, line);
        } else {
            startBlocks(facts, line);
        }
        return;
    }
    if (leaf_ && continueLazily(facts, line)) {
        return;
    }
    if (leaf_) {
        closeLeaf(leaf_->lastContentEnd);
    }
    closeFrames(match.matched);
    startBlocks(facts, line);
}

// A later piece of a cut line: no container prefix, block start, blank or
// lazy line is looked for in it. What the line's earlier pieces emitted up to
// the cut goes on over it: the open leaf's content (paragraph, code, HTML
// text), a table cell, a heading's text; block spans reach its end.
void ParseRun::continueCutLine(const PhysicalLine& piece) {
    const uint64_t cut = piece.lineRange.lowerBound;
    const uint64_t end = piece.lineRange.upperBound;
    const uint64_t next = piece.nextLineStart();
    bool extended = false;
    // Only spans of the line's first piece, or those the last piece reached
    // or gave, can reach this cut.
    auto reach = [&](std::size_t index) {
        SyntaxSpan& span = spans_[index];
        if (span.range.upperBound != cut || span.range.lowerBound >= cut) {
            return false;
        }
        span.range.upperBound = endsWithLine(span) ? next : end;
        orderedSpans_ = std::min(orderedSpans_, index);
        extended = true;
        return true;
    };
    if (!cutSpansKnown_) {
        cutSpans_.clear();
        for (std::size_t index = pieceSpanMark_; index < spans_.size(); ++index) {
            if (reach(index)) {
                cutSpans_.push_back(index);
            }
        }
    } else {
        std::size_t kept = 0;
        for (const std::size_t index : cutSpans_) {
            if (reach(index)) {
                cutSpans_[kept++] = index;
            }
        }
        cutSpans_.resize(kept);
    }
    cutSpansKnown_ = true;
    for (std::size_t index = pieceJobMark_; index < scratch_.jobs.size(); ++index) {
        const ContainerScratch::InlineJob& job = scratch_.jobs[index];
        if (job.lineCount == 0) {
            continue;
        }
        InlineLine& last = scratch_.jobLines[job.firstLine + job.lineCount - 1];
        if (last.content.upperBound == cut) {
            last.content.upperBound = end;
            last.terminatedAt = next;
            extended = true;
        }
    }
    if (leaf_ && leaf_->lastContentEnd == cut) {
        auto& lines = scratch_.leafLines;
        if (leafIsSafeParagraph() && !engine_.inline_.isPlainText(cut, end, window_)) {
            leaf_->paragraphPrefixIsCheckpointSafe = false;
        }
        if (!lines.empty() && lines.back().content.upperBound == cut) {
            lines.back().content.upperBound = end;
            lines.back().terminatedAt = next;
        } else if (leaf_->accumulatesInline || leaf_->kind.category() == MarkdownKindCategory::paragraph) {
            // Entered inside the line: its earlier pieces lie before the window.
            leaf_->accumulatesInline = true;
            if (!stateOnly_ && cut < end) {
                lines.push_back(InlineLine{ByteRange{cut, end}, next});
            }
        } else if (!extended && !stateOnly_ && cut < end) {
            cutSpans_.push_back(spans_.size());
            spans_.push_back(SyntaxSpan{ByteRange{cut, end}, MarkdownKind::text, std::nullopt,
                                        static_cast<uint16_t>(clampDepth(std::size_t{leaf_->depth} + 1))});
        }
        leaf_->lastContentEnd = next;
        leaf_->lastLineRange = ByteRange{leaf_->lastLineRange ? leaf_->lastLineRange->lowerBound : cut, end};
        extended = true;
    }
    contentful_ = extended;
}

// MARK: Containers and block starts

ParseRun::ContainerMatch ParseRun::continueContainers(const PhysicalLine& line) {
    if (const auto replayed = replayPrefix(line)) {
        return *replayed;
    }
    const std::size_t spanMark = spans_.size();
    const std::size_t jobMark = scratch_.jobs.size();
    bool prefixOnly = true;
    ContainerMatch match{frames_.size(), line.lineRange.lowerBound, 0};
    // The leading whitespace run last measured, so that deep nesting (each
    // frame consuming a little of a long indentation) does not measure the
    // rest of the run again for every frame: inside a run without tabs the
    // indentation ends where the run ends, its width is the bytes left.
    uint64_t runStart = 0;
    uint64_t runEnd = 0;
    bool runKnown = false;
    for (std::size_t index = 0; index < frames_.size(); ++index) {
        Frame& frame = frames_[index];
        if (isListCategory(frame.kind.category()) || !frame.hooks || !frame.hooks->continueContainer) {
            continue;
        }
        LineFacts facts;
        if (runKnown && match.position >= runStart && match.position <= runEnd) {
            facts = LineFacts(ByteRange{match.position, line.lineRange.upperBound}, line.terminatorLength,
                              match.column, runEnd, static_cast<int64_t>(runEnd - match.position));
        } else {
            facts = ByteScanner::segmentFacts(window_, line, match.position, match.column);
            const auto runLength = static_cast<std::size_t>(facts.indentEnd - facts.lineRange.lowerBound);
            runKnown = runLength == 0 ||
                       std::memchr(window_.bytes.data() + (facts.lineRange.lowerBound - window_.range.lowerBound),
                                   ByteScanner::tab, runLength) == nullptr;
            runStart = facts.lineRange.lowerBound;
            runEnd = facts.indentEnd;
        }
        const auto direct = engine_.directHooks_[hookIndexOf(frame.hooks)].continueContainer;
        const ContainerLineResult result = direct ? direct(facts, window_, frame.stateWord)
                                                  : frame.hooks->continueContainer(facts, window_, frame.stateWord);
        if (result.disposition == ContainerLineResult::Disposition::matchedBlank) {
            continue;
        }
        if (result.disposition == ContainerLineResult::Disposition::notMatched) {
            match.matched = index;
            break;
        }
        emit(result.fragments, frame.kind, index);
        if (result.stateWord && frame.stateWord != *result.stateWord) {
            prefixOnly = false;
            frame.stateWord = *result.stateWord;
            ++framesVersion_;
        }
        prefixOnly = prefixOnly && frame.hooks->continuationReadsPrefixOnly;
        match.position = std::clamp(result.consumedTo, match.position, line.lineRange.upperBound);
        match.column = result.columnAfter;
        contentful_ = true;
    }
    if (prefixOnly && match.matched == frames_.size() && contentful_ && scratch_.jobs.size() == jobMark) {
        rememberPrefix(line, match, spanMark);
    }
    return match;
}

// Keeps the answer of a line whose frames all matched through prefix-only
// hooks, when a non-blank byte follows the prefix: every segment's
// indentation then ends inside the kept bytes.
void ParseRun::rememberPrefix(const PhysicalLine& line, const ContainerMatch& match, std::size_t spanMark) {
    prefixMemo_.valid = false;
    const uint64_t lineStart = line.lineRange.lowerBound;
    if (match.position >= line.lineRange.upperBound || !window_.range.contains(ByteRange{lineStart, match.position + 1})) {
        return;
    }
    const uint8_t after = window_.byte(match.position);
    if (after == ByteScanner::space || after == ByteScanner::tab) {
        return;
    }
    const uint8_t* bytes = window_.bytes.data() + (lineStart - window_.range.lowerBound);
    prefixMemo_.bytes.assign(bytes, bytes + (match.position + 1 - lineStart));
    prefixMemo_.framesVersion = framesVersion_;
    prefixMemo_.spans.assign(spans_.begin() + static_cast<std::ptrdiff_t>(spanMark), spans_.end());
    for (SyntaxSpan& span : prefixMemo_.spans) {
        span.range = ByteRange{span.range.lowerBound - lineStart, span.range.upperBound - lineStart};
    }
    prefixMemo_.column = match.column;
    prefixMemo_.valid = true;
}

// The remembered answer, when this line starts with the same prefix bytes
// (and its own non-blank byte after them) under the same frames.
std::optional<ParseRun::ContainerMatch> ParseRun::replayPrefix(const PhysicalLine& line) {
    if (!prefixMemo_.valid) {
        return std::nullopt;
    }
    const auto& memo = prefixMemo_;
    const uint64_t lineStart = line.lineRange.lowerBound;
    const uint64_t length = memo.bytes.size();
    if (line.lineRange.count() < length || !window_.range.contains(ByteRange{lineStart, lineStart + length})) {
        return std::nullopt;
    }
    const uint8_t* bytes = window_.bytes.data() + (lineStart - window_.range.lowerBound);
    const uint8_t after = bytes[length - 1];
    if (std::memcmp(bytes, memo.bytes.data(), length - 1) != 0 || after == ByteScanner::space ||
        after == ByteScanner::tab) {
        return std::nullopt;
    }
    if (memo.framesVersion != framesVersion_) {
        return std::nullopt;
    }
    const std::size_t first = spans_.size();
    makeRoomForBlockSpans(memo.spans.size(), lineStart + length);
    spans_.insert(spans_.end(), memo.spans.begin(), memo.spans.end());
    for (SyntaxSpan* span = spans_.data() + first; span != spans_.data() + spans_.size(); ++span) {
        span->range.lowerBound += lineStart;
        span->range.upperBound += lineStart;
    }
    contentful_ = true;
    return ContainerMatch{frames_.size(), lineStart + length - 1, memo.column};
}

bool ParseRun::innermostIsList() const {
    return !frames_.empty() && isListCategory(frames_.back().kind.category());
}

void ParseRun::startBlocks(LineFacts facts, const PhysicalLine& line, StartMode mode) {
    const auto& hooks = engine_.blockHooks_;
    if (mode == StartMode::continuation && facts.indentColumns > 3 && !facts.isBlank()) {
        // Paragraph continuation text keeps no indentation: another
        // definition may begin there however deep it is indented.
        LineFacts unindented = facts;
        unindented.indentColumns = 0;
        const uint8_t first = window_.byte(facts.indentEnd);
        for (const int hookIndex : engine_.startHooksByByte_[first]) {
            const auto start = callStart(static_cast<std::size_t>(hookIndex), unindented);
            if (start && start->kind.category() == MarkdownKindCategory::linkDefinition) {
                facts = unindented;
                break;
            }
        }
    }
    while (!facts.isBlank()) {
        bool openedContainer = false;
        const uint8_t first = window_.byte(facts.indentEnd);
        for (const int hookIndex : engine_.startHooksByByte_[first]) {
            const auto index = static_cast<std::size_t>(hookIndex);
            const bool gathered = hooks[index].lookaheadBytes != 0 &&
                                  ensureLookahead(line, facts.lineRange.lowerBound, hooks[index].lookaheadBytes);
            auto start = callStart(index, facts);
            if (gathered) {
                readChunk(line.lineRange.lowerBound);
            }
            if (!start) {
                continue;
            }
            const auto category = start->kind.category();
            if (mode == StartMode::continuation && !start->canInterruptParagraph &&
                category != MarkdownKindCategory::paragraph && category != MarkdownKindCategory::linkDefinition &&
                category != MarkdownKindCategory::footnoteDefinition) {
                continue;
            }
            if (mode == StartMode::paragraphText && category != MarkdownKindCategory::paragraph) {
                continue;
            }
            if (!start->container) {
                if (innermostIsList()) {
                    closeFrames(frames_.size() - 1);
                }
                const std::size_t depth = frames_.size();
                if (!start->leafStateWord) {
                    const ByteRange range{facts.lineRange.lowerBound, line.nextLineStart()};
                    if (!stateOnly_ && !range.isEmpty()) {
                        spans_.push_back(SyntaxSpan{range, start->kind, std::nullopt,
                                                    static_cast<uint16_t>(clampDepth(depth))});
                    }
                    emit(start->fragments, start->kind, depth);
                } else {
                    Leaf leaf;
                    leaf.kind = start->kind;
                    leaf.stateWord = *start->leafStateWord;
                    leaf.hooks = &hooks[index];
                    leaf.start = facts.lineRange.lowerBound;
                    leaf.lastContentEnd = line.nextLineStart();
                    leaf.lastLineRange = facts.lineRange;
                    leaf.depth = static_cast<uint16_t>(clampDepth(depth));
                    leaf.paragraphPrefixIsCheckpointSafe =
                        checkpoints_ != nullptr && start->kind.category() == MarkdownKindCategory::paragraph;
                    leaf.openingLineStart = line.lineRange.lowerBound;
                    leaf.openingFrames = static_cast<uint32_t>(std::min(lineMinFrames_, frames_.size()));
                    leaf.firstSpan = spans_.size();
                    keepLeafSlot(leaf);
                    scratch_.leafLines.clear();
                    leaf_ = leaf;
                    absorb(start->fragments, line);
                }
                contentful_ = true;
                return;
            }
            const auto nonListFrames = std::count_if(frames_.begin(), frames_.end(), [](const Frame& frame) {
                return !isListCategory(frame.kind.category());
            });
            if (nonListFrames >= ContainerEngine::maximumNestingDepth) {
                raise(nestingCode, nestingMessage, facts.lineRange, ContainerEngine::maximumNestingDepth + 1,
                      ContainerEngine::maximumNestingDepth);
                continue;
            }
            openContainer(*start, static_cast<int>(index), facts);
            const uint64_t consumedTo =
                std::clamp(start->container->consumedTo, facts.lineRange.lowerBound, facts.lineRange.upperBound);
            const int64_t column =
                start->container->columnAfter && consumedTo == start->container->consumedTo
                    ? *start->container->columnAfter
                    : ByteScanner::column(window_, facts.lineRange.lowerBound, consumedTo, facts.startColumn);
            if (consumedTo == facts.lineRange.lowerBound) {
                return; // a start that consumed nothing would open containers forever
            }
            facts = ByteScanner::segmentFacts(window_, line, consumedTo, column);
            openedContainer = true;
            break;
        }
        if (!openedContainer) {
            return;
        }
    }
}

void ParseRun::openContainer(const BlockStart& start, int hookIndex, const LineFacts& facts) {
    const BlockHooks* hooks = &engine_.blockHooks_[hookIndex];
    const uint64_t at = facts.lineRange.lowerBound;
    const auto& parent = start.container->parent;
    if (!parent) {
        if (innermostIsList()) {
            closeFrames(frames_.size() - 1);
        }
    } else {
        const bool joins = !frames_.empty() && frames_.back().kind.category() == parent->kind.category() &&
                           frames_.back().identityWord == parent->identityWord;
        if (!joins) {
            if (innermostIsList()) {
                closeFrames(frames_.size() - 1);
            }
            frames_.push_back(Frame{parent->kind, parent->identityWord, parent->identityWord, hooks, at, at});
            keepFrameSlot();
        }
    }
    frames_.push_back(Frame{start.kind, start.container->stateWord, 0, hooks, at, at});
    keepFrameSlot();
    ++framesVersion_;
    contentful_ = true;
    emit(start.fragments, start.kind, frames_.size() - 1);
}

void ParseRun::closeFrames(std::size_t from) {
    while (frames_.size() > from) {
        placeFrameSpan(frames_.size() - 1);
        frames_.pop_back();
        ++framesVersion_;
    }
    lineMinFrames_ = std::min(lineMinFrames_, frames_.size());
}

// Keeps a place among the block spans for the span of the frame just pushed
// by a block start, which is known as it closes. Meanwhile it holds a span
// from the frame's start to the end of all offsets, which sorts where the
// frame's span does: before every span inside the frame. Written there, the
// span needs no move across the spans the frame's lines gave. (Frames
// restored at the window's start keep none: the markers of the frames
// outside them on the first line may sort between them.)
void ParseRun::keepFrameSlot() {
    if (stateOnly_) {
        return;
    }
    Frame& frame = frames_.back();
    makeRoomForBlockSpans(1, frame.start);
    frame.slot = spans_.size();
    spans_.push_back(SyntaxSpan{ByteRange{frame.start, std::numeric_limits<uint64_t>::max()}, frame.kind,
                                std::nullopt, static_cast<uint16_t>(clampDepth(frames_.size() - 1))});
}

// Writes the span of frame `index`, from its start to its content end, into
// its kept place (or gives the place up when the span is empty). No span
// given between the frame's opening and its closing equals it (those lie
// deeper or further on), so the window's order is the one the span would
// get appended as it closes; the spans known to be in order shrink to the
// place where it is out of order there.
void ParseRun::placeFrameSpan(std::size_t index) {
    if (stateOnly_) {
        return;
    }
    Frame& frame = frames_[index];
    const SyntaxSpan span{ByteRange{frame.start, contentEnd(frame)}, frame.kind, std::nullopt,
                          static_cast<uint16_t>(clampDepth(index))};
    const std::size_t slot = frame.slot;
    frame.slot = noSlot;
    if (span.range.isEmpty()) {
        if (slot != noSlot) {
            eraseBlockSpan(slot);
        }
        return;
    }
    if (slot == noSlot) {
        spans_.push_back(span);
        return;
    }
    spans_[slot] = span;
    if ((slot != 0 && SpanOrder::precedes(span, spans_[slot - 1])) ||
        (slot + 1 < spans_.size() && SpanOrder::precedes(spans_[slot + 1], span))) {
        orderedSpans_ = std::min(orderedSpans_, slot);
    }
}

// Removes a block span, keeping every index held into the list.
void ParseRun::eraseBlockSpan(std::size_t index) {
    spans_.erase(spans_.begin() + static_cast<std::ptrdiff_t>(index));
    auto shift = [index](std::size_t& held) {
        if (held != noSlot && held > index) {
            --held;
        }
    };
    shift(orderedSpans_);
    shift(pieceSpanMark_);
    for (std::size_t& held : cutSpans_) {
        shift(held);
    }
    for (Frame& frame : frames_) {
        shift(frame.slot);
    }
    if (leaf_) {
        shift(leaf_->slot);
        shift(leaf_->firstSpan);
    }
}

// The spans are gathered in batches (a table row may hold very many).
void ParseRun::emit(std::span<const SpanFragment> fragments, MarkdownKind owner, std::size_t depthBase,
                    const PhysicalLine* leafLine) {
    if (stateOnly_) {
        return;
    }
    makeRoomForBlockSpans(fragments.size(), fragments.empty() ? lineEnd_ : fragments.back().range.upperBound);
    auto batch = batchedAppend<SyntaxSpan>([this](std::span<const SyntaxSpan> spans) {
        makeRoomForBlockSpans(spans.size(), spans.back().range.upperBound);
        spans_.insert(spans_.end(), spans.begin(), spans.end());
    });
    for (const SpanFragment& fragment : fragments) {
        if (leafLine && isLeafText(fragment)) {
            takeLeafText(fragment, *leafLine);
            continue;
        }
        const MarkdownKind kind = fragment.kind.value_or(owner);
        const bool isText = kind.category() == MarkdownKindCategory::text;
        if (fragment.range.isEmpty() && isText) {
            continue;
        }
        const auto depth = static_cast<uint16_t>(clampDepth(depthBase + 1 + fragment.depthOffset));
        const InlineLine line{fragment.range, fragment.range.upperBound};
        if (!fragment.parsesInline) {
            batch.add(fragment.range, kind, fragment.role, depth);
        } else if (isText) {
            queueJob(&line, 1, depth, owner);
        } else {
            batch.add(fragment.range, kind, fragment.role, depth);
            if (!fragment.range.isEmpty()) {
                queueJob(&line, 1, std::size_t{depth} + 1, owner);
            }
        }
    }
    batch.finish();
}

// Room for `count` more block spans, the last of them reaching `position`.
// A short list grows as vectors do. A long one grows to what the window will
// likely need, projected from the spans and inline lines per byte read so far
// (the inline spans of a large window join this list, see `windowSpans`), at
// most one more span per byte still to read: where the rate holds, as on
// hostile input, the list is not reallocated again, and no growth leaves the
// old list beside twice its size.
void ParseRun::makeRoomForBlockSpans(std::size_t count, uint64_t position) {
    const std::size_t needed = spans_.size() + count;
    if (needed <= spans_.capacity()) {
        return;
    }
    constexpr std::size_t projectedFrom = 16384; // spans
    if (needed < projectedFrom) {
        spans_.reserve(std::max(needed, 2 * spans_.size()));
        return;
    }
    const uint64_t target = std::max({scanTarget_, lineEnd_, startOffset_ + 1}); // a long line reads past the target
    const uint64_t reached = std::clamp(position, startOffset_ + 1, target);
    const uint64_t remaining = target - reached;
    const std::size_t likely =
        needed + 2 * (scratch_.jobLines.size() - queuedJobLines() + scratch_.leafLines.size());
    const double rate = static_cast<double>(likely) / static_cast<double>(reached - startOffset_);
    const double projected =
        static_cast<double>(likely) + std::min(rate, 1.0) * static_cast<double>(remaining) * 1.125;
    reserveWrittenList(spans_, std::max(static_cast<std::size_t>(projected), needed + needed / 4));
}

void ParseRun::queueJob(const InlineLine* lines, std::size_t count, std::size_t baseDepth, MarkdownKind blockKind) {
    scratch_.jobs.push_back(ContainerScratch::InlineJob{scratch_.jobLines.size(), static_cast<uint32_t>(count),
                                                        static_cast<uint16_t>(clampDepth(baseDepth)), blockKind});
    scratch_.jobLines.insert(scratch_.jobLines.end(), lines, lines + count);
}

void ParseRun::raise(std::string_view code, std::string_view message, ByteRange range, int64_t observed,
                     int64_t allowed) {
    for (const VeltoLimitNotice& notice : limitNotices_) {
        if (notice.code == code) {
            return;
        }
    }
    limitNotices_.push_back(VeltoLimitNotice{std::string(code), std::string(message), range, observed, allowed});
}

} // namespace velto
