#include <algorithm>
#include <string_view>

#include "markdown/parse/InlineScratch.hpp"
#include "markdown/parse/ParseRun.hpp"
#include "markdown/parse/SpanOrder.hpp"
#include "markdown/parse/WrittenListReserve.hpp"

namespace velto {

namespace {

constexpr std::string_view delimiterCode = "KX-LIM-004";
constexpr std::string_view delimiterMessage = "Inline markup was shown literally after reaching its delimiter limit";

} // namespace

// The window's spans in document order: the block spans (with the inline
// spans merged in while lines were read, see `mergeQueuedInline`) and the
// inline spans of the jobs still queued. Jobs come in document order and
// each job's spans are sorted on their own (the HTML flow of a block comes
// out of order, the inline engine's spans come sorted), so the inline spans
// are sorted as a whole and merge with the block spans.
//
// A small window is assembled in the scratch's buffers, which keep their
// capacity, and copied into a list of its exact size. A larger one is
// written once: the inline spans are appended straight to the list it
// returns, which is the block list itself where that has room for the inline
// spans the jobs are likely to give (at most two per content byte and one
// per line) or where those outnumber the block spans, and the two merge in
// place through a buffer of the shorter side; otherwise it is a new list
// with room for the block spans at its front and, past them, for the likely
// inline spans (at most as many as the block spans: a list grown from there
// alone would double them).
std::vector<SyntaxSpan> ParseRun::windowSpans() {
    const std::size_t blockCount = spans_.size();
    uint64_t likelyInline = 0;
    for (std::size_t index = queuedJobLines(); index < scratch_.jobLines.size(); ++index) {
        likelyInline += 2 * scratch_.jobLines[index].content.count() + 1;
    }
    std::vector<SyntaxSpan> spans;
    if ((blockCount + likelyInline) * sizeof(SyntaxSpan) <= ContainerScratch::copiedSpanBytes) {
        auto& inlineSpans = scratch_.inlineSpans;
        inlineSpans.clear();
        const bool inlineOrdered = parseInlineJobs(inlineSpans, 0);
        spans.resize(blockCount + inlineSpans.size());
        if (inlineOrdered) {
            // Block spans come in emission order: a sorted run, then mostly
            // the spans of containers and leaves that closed late. The rest
            // is sorted on its own and all three lists meet in the window's.
            const auto blockSorted = spans_.begin() + static_cast<std::ptrdiff_t>(orderedSpansUntil(blockCount));
            SpanOrder::sort(blockSorted, spans_.end(), scratch_.sortBuffer);
            SpanOrder::merge(spans_.data(), std::to_address(blockSorted), std::to_address(blockSorted),
                             spans_.data() + blockCount, inlineSpans.data(), inlineSpans.data() + inlineSpans.size(),
                             spans.data());
        } else {
            SpanOrder::sort(spans_.begin(), spans_.end(), scratch_.sortBuffer);
            std::copy(inlineSpans.begin(), inlineSpans.end(), std::copy(spans_.begin(), spans_.end(), spans.begin()));
            SpanOrder::sort(spans.begin(), spans.end(), scratch_.sortBuffer);
        }
        return spans;
    }

    // Block spans mostly come as a long sorted run and a few that closed
    // late (the containers still open here, at least). Then the late ones
    // are sorted on their own and meet the run in the merge with the inline
    // spans, one pass over the list instead of one for each merge.
    std::size_t blockOrdered = orderedSpansUntil(blockCount);
    if (blockOrdered >= blockCount / 2) {
        SpanOrder::sort(spans_.begin() + static_cast<std::ptrdiff_t>(blockOrdered), spans_.end(),
                        scratch_.sortBuffer);
    } else {
        SpanOrder::sort(spans_.begin(), spans_.end(), scratch_.sortBuffer);
        blockOrdered = blockCount;
    }
    // Merges the late block spans into the run, at `data` (equal spans: the run's first).
    auto mergeLateBlocks = [&](SyntaxSpan* data) {
        if (blockOrdered < blockCount) {
            auto& buffer = scratch_.sortBuffer;
            buffer.assign(data + blockOrdered, data + blockCount);
            SpanOrder::mergeFromBack(data, blockOrdered, buffer.data(), blockCount - blockOrdered);
            blockOrdered = blockCount;
        }
    };
    const bool blocksInPlace = likelyInline <= spans_.capacity() - blockCount || likelyInline >= blockCount;
    if (blocksInPlace) {
        spans = std::move(spans_);
        spans_.clear();
    } else {
        mergeLateBlocks(spans_.data());
        reserveWrittenList(spans, blockCount + static_cast<std::size_t>(likelyInline));
        spans.resize(blockCount);
    }
    const bool inlineOrdered = parseInlineJobs(spans, blockCount);
    const std::size_t inlineCount = spans.size() - blockCount;
    const std::size_t lateCount = blockCount - blockOrdered;
    if (blocksInPlace && inlineOrdered && lateCount != 0 && lateCount + inlineCount <= blockOrdered) {
        // The late block spans and the inline spans meet in the buffer
        // (equal spans: the block span first) and that merges into the run.
        auto& buffer = scratch_.sortBuffer;
        SyntaxSpan* const data = spans.data();
        buffer.resize(lateCount + inlineCount);
        SpanOrder::mergeRuns(data + blockOrdered, data + blockCount, data + blockCount, data + spans.size(),
                             buffer.data());
        SpanOrder::mergeFromBack(data, blockOrdered, buffer.data(), buffer.size());
        return spans;
    }
    if (!blocksInPlace) {
        if (inlineOrdered) {
            SpanOrder::mergeIntoRoom(spans_.data(), spans_.data() + blockCount, spans.data(),
                                     spans.data() + spans.size());
        } else {
            std::copy(spans_.begin(), spans_.end(), spans.begin());
            SpanOrder::sort(spans.begin(), spans.end(), scratch_.sortBuffer);
        }
        return spans;
    }
    mergeLateBlocks(spans.data());
    if (!inlineOrdered) {
        SpanOrder::sort(spans.begin(), spans.end(), scratch_.sortBuffer);
    } else if (blockCount != 0 && inlineCount != 0) {
        auto& buffer = scratch_.sortBuffer;
        SyntaxSpan* const data = spans.data();
        if (blockCount <= inlineCount) {
            buffer.assign(data, data + blockCount);
            SpanOrder::mergeIntoRoom(buffer.data(), buffer.data() + blockCount, data, data + spans.size());
        } else {
            buffer.assign(data + blockCount, data + spans.size());
            SpanOrder::mergeFromBack(data, blockCount, buffer.data(), inlineCount);
        }
    }
    return spans;
}

// Raised after the window's other notices, at the first block that
// reached its delimiter limit.
void ParseRun::raiseDelimiterLimit() {
    if (delimiterLimitRange_) {
        raise(delimiterCode, delimiterMessage, *delimiterLimitRange_, InlineEngine::maximumDelimitersPerBlock + 1,
              InlineEngine::maximumDelimitersPerBlock);
    }
}

// The first line of the jobs not yet parsed, in ContainerScratch::jobLines.
std::size_t ParseRun::queuedJobLines() const {
    return parsedJobs_ < scratch_.jobs.size() ? scratch_.jobs[parsedJobs_].firstLine : scratch_.jobLines.size();
}

// Appends the spans of every job queued and not yet parsed to `into`, whose
// inline spans begin at `inlineStart`. Answers whether they came in order as
// a whole.
bool ParseRun::parseInlineJobs(std::vector<SyntaxSpan>& into, std::size_t inlineStart) {
    bool ordered = true;
    for (; parsedJobs_ < scratch_.jobs.size(); ++parsedJobs_) {
        const ContainerScratch::InlineJob& job = scratch_.jobs[parsedJobs_];
        const std::span<const InlineLine> lines(scratch_.jobLines.data() + job.firstLine, job.lineCount);
        const std::size_t first = into.size();
        if (engine_.inline_.parse(source_, lines, job.baseDepth, job.blockKind, into, inlineScratch_) &&
            !lines.empty() && !delimiterLimitRange_) {
            delimiterLimitRange_ = ByteRange{lines.front().content.lowerBound, lines.back().content.upperBound};
        }
        if (job.blockKind.category() == MarkdownKindCategory::htmlBlock) {
            SpanOrder::sort(into.begin() + static_cast<std::ptrdiff_t>(first), into.end(), scratch_.sortBuffer);
        }
        recordCheckedCheckpoints(parsedJobs_, std::span<const SyntaxSpan>(into.data() + first, into.size() - first));
        if (first > inlineStart && first < into.size() && SpanOrder::precedes(into[first], into[first - 1])) {
            ordered = false;
        }
    }
    return ordered;
}

// Parses the jobs queued since the last time and merges their spans into
// the block spans while these are in order and the spans of the last lines
// are still in the cache: a leaf's inline spans then join the list near its
// end as the leaf closes, instead of in one pass over the whole list at the
// window's end, which for a window larger than the cache stalls on every
// span. Block spans come first among equal spans, as at the window's end.
// Not while checkpoints are recorded, whose checks follow the inline parse
// at the window's end. Answers whether it read the source.
bool ParseRun::mergeQueuedInline() {
    if (parsedJobs_ == scratch_.jobs.size() || checkpoints_ != nullptr || orderedSpans_ < spans_.size()) {
        return false;
    }
    auto& inlineSpans = scratch_.inlineSpans;
    inlineSpans.clear();
    if (!parseInlineJobs(inlineSpans, 0)) {
        SpanOrder::sort(inlineSpans.begin(), inlineSpans.end(), scratch_.sortBuffer);
    }
    mergedSpans_ = spans_.size() + inlineSpans.size();
    if (inlineSpans.empty()) {
        return true;
    }
    const std::size_t count = spans_.size();
    const auto from = static_cast<std::size_t>(
        std::upper_bound(spans_.begin(), spans_.end(), inlineSpans.front(), SpanOrder::Precedes{}) - spans_.begin());
    // Places kept behind `from` move past the inline spans that precede them.
    auto shift = [&](std::size_t& slot) {
        if (slot != noSlot && slot >= from && slot < count) {
            const SyntaxSpan& kept = spans_[slot];
            slot += static_cast<std::size_t>(
                std::partition_point(inlineSpans.begin(), inlineSpans.end(),
                                     [&](const SyntaxSpan& span) { return SpanOrder::precedes(span, kept); }) -
                inlineSpans.begin());
        }
    };
    for (Frame& frame : frames_) {
        shift(frame.slot);
    }
    if (leaf_) {
        shift(leaf_->slot);
        leaf_->firstSpan = leaf_->slot != noSlot ? leaf_->slot : 0; // 0: looked for from the list's start
    }
    makeRoomForBlockSpans(inlineSpans.size(), lineEnd_);
    spans_.resize(count + inlineSpans.size());
    SpanOrder::mergeFromBack(spans_.data() + from, count - from, inlineSpans.data(), inlineSpans.size());
    orderedSpans_ = spans_.size();
    return true;
}

} // namespace velto
