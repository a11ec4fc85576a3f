/*
 * Drives discovery of link reference definitions and extracts them from parsed spans. Each round
 * parses one window from the current context, replaces what the index holds for that stretch, and
 * moves the frontier together with the parser state that belongs to it. `definitions` does the
 * extraction: a definition span opens a candidate, and the token spans inside it supply label,
 * destination and title. Frontier and state must change as a pair, because the next call resumes
 * from both.
 */
#include "markdown/indexes/ReferenceDefinitionScanner.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "markdown/features/LinkFeature.hpp"
#include "markdown/features/LinkSyntax.hpp"

namespace velto {

namespace {

// One definition block span and the parts found inside it so far.
struct Candidate {
    bool isOpen = false;
    ByteRange block;
    std::optional<ByteRange> label;
    std::optional<ByteRange> destination;
    std::optional<ByteRange> title;
};

bool allDefined(const std::unordered_set<std::string>& labels, const ReferenceDefinitionIndex& index) {
    return std::all_of(labels.begin(), labels.end(), [&index](const std::string& label) {
        return std::holds_alternative<ReferenceDefinitionIndex::Definition>(index.lookup(label));
    });
}

} // namespace

std::vector<ReferenceDefinitionIndex::Definition> ReferenceDefinitionScanner::definitions(
    const MarkdownSource& source, std::span<const SyntaxSpan> spans) {
    std::vector<ReferenceDefinitionIndex::Definition> found;
    Candidate candidate;
    const auto finish = [&] {
        // A title is optional, but a candidate lacking a label or a destination is dropped, as is
        // one whose label cannot be normalized.
        if (candidate.isOpen && candidate.label && candidate.destination) {
            // Read across source windows: a label may straddle two of them.
            if (auto label = LinkSyntax::normalizedLabel(source, *candidate.label, spans)) {
                found.push_back({std::move(*label), candidate.block, *candidate.destination, candidate.title});
            }
        }
        candidate = Candidate{};
    };
    for (const SyntaxSpan& span : spans) {
        if (candidate.isOpen && span.range.lowerBound >= candidate.block.upperBound) {
            finish();
        }
        if (!span.role && span.kind.category() == MarkdownKindCategory::linkDefinition) {
            // Definitions may follow each other directly, so the earlier one is completed before
            // its candidate is overwritten.
            finish();
            candidate = Candidate{true, span.range, std::nullopt, std::nullopt, std::nullopt};
            continue;
        }
        if (!candidate.isOpen || !span.role || span.range.upperBound > candidate.block.upperBound) {
            continue;
        }
        // A label or title over several lines comes as one piece per line.
        const auto extended = [&](const std::optional<ByteRange>& range) {
            return range ? ByteRange{range->lowerBound, std::max(range->upperBound, span.range.upperBound)}
                         : span.range;
        };
        switch (*span.role) {
        case MarkdownTokenRole::referenceLabel:
            candidate.label = extended(candidate.label);
            break;
        case MarkdownTokenRole::linkDestination:
            // Unlike label and title, the first destination span is kept and later ones do not
            // widen it.
            candidate.destination = candidate.destination.value_or(span.range);
            break;
        case MarkdownTokenRole::linkTitle:
            candidate.title = extended(candidate.title);
            break;
        default:
            break;
        }
    }
    finish();
    return found;
}

bool ReferenceDefinitionScanner::discover(const std::unordered_set<std::string>& labels,
                                          const MarkdownSource& source, const ContainerEngine& engine,
                                          ReferenceDefinitionIndex& index, CheckpointStore* checkpoints,
                                          const std::function<bool()>& shouldContinue) const {
    const uint64_t byteCount = source.byteCount();
    ParseContext context = ParseContext::documentStart();
    // Resuming needs both the frontier and its state. After an edit the state is gone, so the scan
    // restarts from a checkpoint entry, or from the document's start when no checkpoints are
    // given.
    if (index.frontierState_ && index.frontier_ <= byteCount) {
        context = ParseContext{index.frontier_, *index.frontierState_};
    } else if (checkpoints) {
        context = checkpoints->entry(std::min(index.frontier_, byteCount));
    }
    while (context.entryOffset < byteCount) {
        if (!shouldContinue()) {
            return false;
        }
        // The test for an empty set matters: `allDefined` is true for no labels, which would end a
        // full scan before its first window.
        if (!labels.empty() && allDefined(labels, index)) {
            return true;
        }
        const uint64_t start = context.entryOffset;
        const uint64_t windowEnd = std::min(start + ContainerEngine::windowChunkBytes, byteCount);
        ParsedWindow window = engine.parse(source, ByteRange{start, windowEnd}, context, checkpoints);
        if (const auto definitionEnd = LinkFeature::runningDefinitionEnd(window.endingState);
            definitionEnd && window.scannedRange.upperBound < byteCount) {
            // A definition goes on past the window: take it whole.
            window = engine.parse(source, ByteRange{start, std::min(*definitionEnd, byteCount)}, context, checkpoints);
        }
        const uint64_t scannedEnd = window.scannedRange.upperBound;
        // What the index holds for this stretch is replaced by what the window
        // shows now: an edit may have turned a definition into other text.
        index.dropDefinitions(ByteRange{start, std::max(start, scannedEnd)});
        for (ReferenceDefinitionIndex::Definition& definition : definitions(source, window.spans)) {
            index.record(std::move(definition));
        }
        // No progress would repeat the same window forever. The answer is still true, because
        // false is kept for a stop asked by `shouldContinue`.
        if (scannedEnd <= start) {
            return true;
        }
        // The frontier is where this window ended, also when discovery
        // restarted behind it: its state belongs to that offset.
        index.frontier_ = scannedEnd;
        // Copied here, as the state is moved into the next context below.
        index.frontierState_ = window.endingState;
        index.reachedEnd_ = scannedEnd >= byteCount;
        context = ParseContext{scannedEnd, std::move(window.endingState)};
#ifndef NDEBUG
        index.checkInvariants();
#endif
    }
    return true;
}

} // namespace velto
