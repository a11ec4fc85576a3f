#include "markdown/incremental/StructuralIndex.hpp"

#include <algorithm>
#include <cassert>

#include "markdown/incremental/CheckpointStore.hpp"
#include "markdown/incremental/StructuralScanner.hpp"

namespace velto {

namespace {

double secondsOf(uint64_t nanoseconds) {
    return static_cast<double>(nanoseconds / 1'000'000'000ull) +
           static_cast<double>(nanoseconds % 1'000'000'000ull) / 1e9;
}

// A scan starts a stretch without an open construct at most where it
// starts; a kept state may hold a later start (a line across its offset
// closed a construct), which one scan through that offset would have kept.
void keepLaterRunStart(const StructuralState& before, uint64_t from, StructuralState& after) {
    if (before.opening.isNothing() && after.opening.isNothing() && !after.undecided &&
        before.openRunStart > from && after.openRunStart == from) {
        after.openRunStart = before.openRunStart;
    }
}

} // namespace

StructuralIndex::StructuralIndex(MonotonicClock clock) : clock_(std::move(clock)) {}

double StructuralIndex::now() {
    static const MonotonicClock raw = rawMonotonicClock();
    return secondsOf(raw());
}

double StructuralIndex::budget() { return now() + scanBudgetSeconds; }

double StructuralIndex::currentTime() const { return secondsOf(clock_()); }

SequentialBlockReader& StructuralIndex::readerForBoundarySearch(const MarkdownSource& source) {
    if (!reader_ || &reader_->source() != &source) {
        reader_ = std::make_unique<SequentialBlockReader>(source);
    }
    return *reader_;
}

StructuralState StructuralIndex::state(uint64_t target, const MarkdownSource& source, CheckpointStore* planting,
                                       std::optional<double> deadline) {
    // Nothing lies past the end: no anchors there, no empty blocks to walk.
    target = std::min(target, source.byteCount());
    const auto after = std::upper_bound(anchors_.begin(), anchors_.end(), target,
                                        [](uint64_t value, const Anchor& anchor) { return value < anchor.offset; });
    Anchor current = after == anchors_.begin() ? anchors_.front() : *(after - 1);
    if (frontier_ > current.offset && frontier_ <= target && !frontierState_.undecided) {
        current = Anchor{frontier_, frontierState_, frontierReadEnd_};
    }
    uint64_t start = current.offset;
    lastScanReachedTarget_ = true;
    lastScanTouchedBytes_ = start < target;
    for (bool first = true; start < target; first = false) {
        if (current.state.undecided) {
            break;
        }
        if (!first && deadline && currentTime() >= *deadline) {
            lastScanReachedTarget_ = false;
            break;
        }
        const uint64_t end = target - start > SequentialBlockReader::blockBytes
                                 ? start + SequentialBlockReader::blockBytes
                                 : target;
        advanceKeepingWaypoints(source, start, end, current);
        current.offset = end;
        if (!current.state.undecided && end >= anchors_.back().offset + anchorSpacingBytes) {
            anchors_.push_back(current);
            if (planting && current.state.opening.isNothing() &&
                end >= lastPlantedCheckpoint_ + checkpointSpacingBytes) {
                plant(end, current.state, source, *planting);
            }
        }
        if (end > frontier_) {
            frontier_ = end;
            frontierState_ = current.state;
            frontierReadEnd_ = current.readEnd;
        }
        start = end;
    }
#ifndef NDEBUG
    checkInvariants();
#endif
    return current.state;
}

void StructuralIndex::advanceKeepingWaypoints(const MarkdownSource& source, uint64_t from, uint64_t to,
                                              Anchor& current) {
    const auto after = std::upper_bound(waypoints_.begin(), waypoints_.end(), to,
                                        [](uint64_t value, const Anchor& waypoint) { return value < waypoint.offset; });
    if (after != waypoints_.begin() && (after - 1)->offset > from) {
        from = (after - 1)->offset;
        current = *(after - 1);
    }
    SequentialBlockReader& reader = readerForBoundarySearch(source);
    const uint64_t spacing = to - std::min(from, to) <= fineScanBytes ? waypointSpacingBytes : coarseWaypointSpacingBytes;
    while (from < to && !current.state.undecided) {
        const uint64_t next = std::min(to, (from / spacing + 1) * spacing);
        const StructuralState before = current.state;
        current.state = StructuralScanner::advance(source, from, next, before, &reader, &current.readEnd);
        keepLaterRunStart(before, from, current.state);
        current.offset = next;
        current.readEnd = std::max(current.readEnd, next);
        scannedBytes_ += next - from;
        if (next % waypointSpacingBytes == 0 && !current.state.undecided) {
            keepWaypoint(current);
        }
        from = next;
    }
}

void StructuralIndex::keepWaypoint(const Anchor& waypoint) {
    const auto at = std::lower_bound(waypoints_.begin(), waypoints_.end(), waypoint.offset,
                                     [](const Anchor& kept, uint64_t value) { return kept.offset < value; });
    if (at == waypoints_.end() || at->offset != waypoint.offset) {
        waypoints_.insert(at, waypoint);
    }
}

// A document-start checkpoint at the latest safe line after a blank line
// shortly before the block end. The search does not reach back before the
// line after the last construct that closed: a blank line inside it is no
// restart point.
void StructuralIndex::plant(uint64_t blockEnd, const StructuralState& state, const MarkdownSource& source,
                            CheckpointStore& planting) {
    lastPlantedCheckpoint_ = blockEnd;
    const uint64_t lower = std::max(blockEnd - std::min(blockEnd, plantingSearchBytes), state.openRunStart);
    if (const auto boundary = StructuralScanner::restartBoundary(source, blockEnd, lower)) {
        planting.record(*boundary, ParserState::documentStart(), source.generation());
    }
}

std::optional<uint64_t> StructuralIndex::restartBoundary(const MarkdownSource& source, uint64_t before,
                                                         uint64_t notBefore) {
    const std::optional<std::optional<uint64_t>> settled = boundaryFromLastSearch(source, before, notBefore);
    const std::optional<uint64_t> found =
        settled ? *settled : StructuralScanner::restartBoundary(source, before, notBefore);
    // Remembered only where the whole window was readable at once, as the
    // search needs it: elsewhere its answer says nothing of the bytes.
    const auto whole = notBefore < before ? source.contiguousBytes(ByteRange{notBefore, before}) : std::nullopt;
    if (whole && whole->range == ByteRange{notBefore, before}) {
        lastBoundarySearch_ = BoundarySearch{&source, source.generation(), before, notBefore, found};
    } else {
        lastBoundarySearch_.reset();
    }
    return found;
}

std::optional<std::optional<uint64_t>> StructuralIndex::boundaryFromLastSearch(const MarkdownSource& source,
                                                                               uint64_t before, uint64_t notBefore) {
    if (!lastBoundarySearch_ || lastBoundarySearch_->source != &source ||
        lastBoundarySearch_->generation != source.generation() || notBefore >= before || before - notBefore < 3) {
        return std::nullopt;
    }
    const auto whole = source.contiguousBytes(ByteRange{notBefore, before});
    if (!whole || whole->range != ByteRange{notBefore, before}) {
        return std::nullopt;
    }
    // Candidates lie in [notBefore + 3, before], each decided by the bytes
    // around it alone; the last search's is the latest of its own range.
    const BoundarySearch& last = *lastBoundarySearch_;
    const uint64_t lowest = notBefore + 3;
    if (before > last.before) {
        const uint64_t from = std::max(notBefore, last.before - std::min<uint64_t>(last.before, 2));
        if (const auto newer = StructuralScanner::restartBoundary(source, before, from)) {
            return newer;
        }
    }
    if (last.found && *last.found >= lowest && *last.found <= before) {
        return last.found;
    }
    const bool coversTheRest = before >= last.before && notBefore >= last.notBefore;
    if (coversTheRest) {
        return std::optional<uint64_t>{}; // nothing at or after `lowest` in the last search's range
    }
    return std::nullopt;
}

// A kept state depends on the bytes its scans read, which reach past its
// offset where a line or an end marker straddles it.
void StructuralIndex::invalidate(uint64_t offset) {
    const auto dependsOnEdit = [offset](const Anchor& kept) { return kept.offset != 0 && kept.readEnd >= offset; };
    anchors_.erase(std::remove_if(anchors_.begin(), anchors_.end(), dependsOnEdit), anchors_.end());
    waypoints_.erase(std::remove_if(waypoints_.begin(), waypoints_.end(), dependsOnEdit), waypoints_.end());
    if (anchors_.empty()) {
        anchors_.push_back(Anchor{0, StructuralState::documentStart()});
    }
    frontier_ = std::min(frontier_, anchors_.back().offset);
    frontierState_ = anchors_.back().state;
    frontierReadEnd_ = anchors_.back().readEnd;
    lastPlantedCheckpoint_ = std::min(lastPlantedCheckpoint_, frontier_);
#ifndef NDEBUG
    checkInvariants();
#endif
}

void StructuralIndex::apply(const EditShift& shift) {
    invalidate(shift.replacedRange.lowerBound);
    // The last boundary search read up to a safe-line probe past its end.
    if (lastBoundarySearch_ &&
        shift.replacedRange.lowerBound > lastBoundarySearch_->before + StructuralScanner::safeLineProbeBytes) {
        lastBoundarySearch_->generation = shift.generation;
    } else {
        lastBoundarySearch_.reset();
    }
}

void StructuralIndex::checkInvariants() const {
    assert(!anchors_.empty() && anchors_.front().offset == 0);
    for (std::size_t index = 0; index < anchors_.size(); ++index) {
        assert(!anchors_[index].state.undecided && anchors_[index].readEnd >= anchors_[index].offset);
        assert(index == 0 || anchors_[index].offset >= anchors_[index - 1].offset + anchorSpacingBytes);
    }
    assert(frontier_ >= anchors_.back().offset);
    for (std::size_t index = 0; index < waypoints_.size(); ++index) {
        assert(!waypoints_[index].state.undecided && waypoints_[index].offset % waypointSpacingBytes == 0);
        assert(waypoints_[index].readEnd >= waypoints_[index].offset);
        assert(index == 0 || waypoints_[index - 1].offset < waypoints_[index].offset);
    }
}

} // namespace velto
