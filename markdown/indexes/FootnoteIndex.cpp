#include "markdown/indexes/FootnoteIndex.hpp"

#include <algorithm>
#include <cassert>
#include <limits>

#include "markdown/features/FootnoteSyntax.hpp"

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

} // namespace

bool FootnoteIndex::advance(const MarkdownSource& source, const ContainerEngine& engine,
                            std::optional<uint64_t> upperBound, uint64_t budgetBytes) {
    if (reachedEnd_ || finishWithoutMarkers(source, upperBound)) {
        return true;
    }
    const uint64_t byteCount = source.byteCount();
    const uint64_t bound = upperBound ? std::min(*upperBound, byteCount) : byteCount;
    if (frontier_ >= bound) {
        finishScan(bound == byteCount);
        return true;
    }
    const uint64_t budget = std::max<uint64_t>(budgetBytes, 1);
    const uint64_t windowEnd = budget > bound - frontier_ ? bound : frontier_ + budget;
    const ParsedWindow window =
        engine.parse(source, ByteRange{frontier_, windowEnd}, ParseContext{frontier_, frontierState_});
    absorb(source, window, bound);
    const uint64_t scannedEnd = window.scannedRange.upperBound;
    noteMarkers(source, ByteRange{frontier_, std::max(frontier_, scannedEnd)});
    if (scannedEnd <= frontier_) {
        atCapacity_ = true; // no progress: stop with what was gathered
        finish();
        return true;
    }
    frontier_ = std::min(bound, scannedEnd);
    frontierState_ = window.endingState;
    if (frontier_ >= bound) {
        finishScan(bound == byteCount);
    }
#ifndef NDEBUG
    checkInvariants();
#endif
    return reachedEnd_;
}

void FootnoteIndex::absorb(const MarkdownSource& source, const ParsedWindow& window, uint64_t bound) {
    const uint64_t windowEnd = window.scannedRange.upperBound;
    const auto& openLeaf = window.endingState.openLeaf;
    const bool continues =
        windowEnd < bound && openLeaf && openLeaf->category == MarkdownKindCategory::footnoteDefinition;
    const std::vector<SyntaxSpan>& spans = window.spans;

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
        for (std::size_t child = index + 1; child < spans.size(); ++child) {
            const SyntaxSpan& inner = spans[child];
            if (inner.range.lowerBound >= span.range.upperBound || inner.range.upperBound > span.range.upperBound) {
                break;
            }
            const bool ownMarkup = inner.kind.category() == category && inner.depth == span.depth + 1;
            if (ownMarkup && inner.role == MarkdownTokenRole::footnoteLabel && !labelRange) {
                labelRange = inner.range;
            } else if (ownMarkup && inner.role == MarkdownTokenRole::footnoteMarker) {
                markerEnd = std::max(markerEnd.value_or(0), inner.range.upperBound);
            } else if (!inner.role && inner.kind.category() == MarkdownKindCategory::text && !textStart) {
                textStart = inner.range.lowerBound;
            }
        }
        std::string label;
        if (labelRange) {
            label = FootnoteSyntax::normalized(std::span<const uint8_t>(source.readBytes(*labelRange)));
            if (label.empty()) {
                continue;
            }
        }

        if (category == MarkdownKindCategory::footnoteReference) {
            if (!labelRange) {
                continue;
            }
            if (const auto found = referenceIndices_.find(label); found != referenceIndices_.end()) {
                int64_t& count = references_[found->second].count;
                if (count < std::numeric_limits<int64_t>::max()) {
                    ++count;
                }
            } else if (static_cast<int64_t>(references_.size()) < FootnoteSyntax::maximumDiscoveryLabels) {
                referenceIndices_.emplace(label, references_.size());
                references_.push_back(Reference{label, span.range, 1});
            } else {
                atCapacity_ = true;
            }
            continue;
        }

        const bool open = continues && span.range.upperBound == windowEnd;
        if (!labelRange) {
            // The rest of a definition begun in an earlier window.
            if (pendingDefinition_) {
                pendingDefinition_->latestEnd = std::max(pendingDefinition_->latestEnd, span.range.upperBound);
                if (!open) {
                    recordPending();
                }
            }
            continue;
        }
        recordPending();
        const uint64_t contentStart = textStart ? *textStart : markerEnd ? *markerEnd : labelRange->upperBound;
        if (open) {
            pendingDefinition_ = PendingDefinition{label, span.range.lowerBound, *labelRange, contentStart, windowEnd};
        } else {
            recordDefinition(label, Definition{span.range, *labelRange, contentStart});
        }
    }
    if (!continues) {
        recordPending();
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
    pendingDefinition_.reset();
    recordDefinition(pending.label, Definition{ByteRange{pending.blockStart, pending.latestEnd}, pending.labelRange,
                                               pending.contentStart});
}

void FootnoteIndex::finish() {
    if (reachedEnd_) {
        return;
    }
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

void FootnoteIndex::noteMarkers(const MarkdownSource& source, ByteRange scanned) {
    // One byte past the window: a marker may straddle its end.
    if (!markerSeen_ && holdsMarker(source, ByteRange{scanned.lowerBound, scanned.upperBound + 1})) {
        markerSeen_ = true;
    }
}

void FootnoteIndex::finishScan(bool wholeDocument) {
    finish();
    if (wholeDocument && !markerSeen_ && catalog_->entries.empty() && !catalog_->truncated) {
        editsSinceMarkerFreeScan_.emplace();
    }
}

bool FootnoteIndex::finishWithoutMarkers(const MarkdownSource& source, std::optional<uint64_t> upperBound) {
    if (reachedEnd_ || !editsSinceMarkerFreeScan_) {
        return reachedEnd_;
    }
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
    finishScan(true);
    return true;
}

void FootnoteIndex::reset() {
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
    editsSinceMarkerFreeScan_.reset();
}

void FootnoteIndex::apply(const EditShift& shift) {
    std::optional<std::vector<ByteRange>> edits = std::move(editsSinceMarkerFreeScan_);
    reset();
    if (!edits || edits->size() >= maximumRememberedEdits) {
        return;
    }
    // The written bytes with a byte of either side, in the edited document;
    // earlier ranges move with the edit, and those it touches join this one.
    const ByteRange replaced = shift.replacedRange;
    const uint64_t writtenEnd = static_cast<uint64_t>(static_cast<int64_t>(replaced.upperBound) + shift.delta);
    ByteRange written{replaced.lowerBound > 0 ? replaced.lowerBound - 1 : 0, writtenEnd + 1};
    std::vector<ByteRange> moved;
    for (const ByteRange edit : *edits) {
        if (edit.upperBound <= replaced.lowerBound) {
            moved.push_back(edit);
        } else if (edit.lowerBound >= replaced.upperBound) {
            moved.push_back(ByteRange{static_cast<uint64_t>(static_cast<int64_t>(edit.lowerBound) + shift.delta),
                                      static_cast<uint64_t>(static_cast<int64_t>(edit.upperBound) + shift.delta)});
        } else {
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
    assert(catalog_.has_value() == reachedEnd_);
}

} // namespace velto
