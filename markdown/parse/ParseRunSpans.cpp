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

// The window's spans in document order: the block spans and the inline
// spans of every queued job. Jobs come in document order and each job's
// spans are sorted on their own (the HTML flow of a block comes out of order,
// the inline engine's spans come sorted), so the inline spans are sorted as a
// whole and merge with the block spans.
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
    for (const InlineLine& line : scratch_.jobLines) {
        likelyInline += 2 * line.content.count() + 1;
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

// Appends the spans of every queued job to `into`, whose inline spans begin
// at `inlineStart`. Answers whether they came in order as a whole.
bool ParseRun::parseInlineJobs(std::vector<SyntaxSpan>& into, std::size_t inlineStart) {
    bool ordered = true;
    for (const ContainerScratch::InlineJob& job : scratch_.jobs) {
        const std::span<const InlineLine> lines(scratch_.jobLines.data() + job.firstLine, job.lineCount);
        const std::size_t first = into.size();
        if (engine_.inline_.parse(source_, lines, job.baseDepth, job.blockKind, into, inlineScratch_) &&
            !lines.empty()) {
            raise(delimiterCode, delimiterMessage,
                  ByteRange{lines.front().content.lowerBound, lines.back().content.upperBound},
                  InlineEngine::maximumDelimitersPerBlock + 1, InlineEngine::maximumDelimitersPerBlock);
        }
        if (job.blockKind.category() == MarkdownKindCategory::htmlBlock) {
            SpanOrder::sort(into.begin() + static_cast<std::ptrdiff_t>(first), into.end(), scratch_.sortBuffer);
        }
        recordCheckedCheckpoints(static_cast<std::size_t>(&job - scratch_.jobs.data()),
                                 std::span<const SyntaxSpan>(into.data() + first, into.size() - first));
        if (first > inlineStart && first < into.size() && SpanOrder::precedes(into[first], into[first - 1])) {
            ordered = false;
        }
    }
    return ordered;
}

} // namespace velto
