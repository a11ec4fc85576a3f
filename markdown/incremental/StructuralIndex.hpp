#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "markdown/base/Clock.hpp"
#include "markdown/incremental/SequentialBlockReader.hpp"
#include "markdown/incremental/StructuralState.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/storage/RangeKeyedCache.hpp"

namespace velto {

class CheckpointStore;

// The structural state of a document at scanned offsets: whether a
// document-level construct that can swallow many lines is open there. It
// scans lazily, block by block under a deadline, keeping anchors every
// `anchorSpacingBytes` and the frontier so that later questions start near
// their target, and plants document-start checkpoints into a store while it
// scans.
//
// Each kept state records how far the scans that reached it read, so that an
// edit drops only the states whose reads it touches.
//
// Invariants: `anchors` starts with (0, document start), offsets strictly
// increase and are at least `anchorSpacingBytes` apart, no anchor is
// undecided; waypoints are as anchors, at multiples of
// `waypointSpacingBytes`; every kept state's `readEnd` is at least its
// offset; `frontier` is at or after the last anchor's offset;
// `lastPlantedCheckpoint` is at most the furthest block end scanned.
class StructuralIndex final : public RangeKeyedCache {
public:
    struct Anchor {
        uint64_t offset = 0;
        StructuralState state;
        // The end of the furthest bytes read to reach `state` from the
        // document start: an edit starting after it leaves `state` as it is.
        uint64_t readEnd = 0;

        friend constexpr bool operator==(const Anchor&, const Anchor&) = default;
    };

    static constexpr uint64_t anchorSpacingBytes = SequentialBlockReader::blockBytes;
    // Waypoints: states kept at multiples of this offset that a scan passes,
    // so that a question near an edit or behind the frontier scans about this
    // far (plus the line across an edit) instead of a block. A scan longer
    // than `fineScanBytes` (a far seek) keeps them only every
    // `coarseWaypointSpacingBytes`, in fewer and longer steps.
    static constexpr uint64_t waypointSpacingBytes = 8192;
    static constexpr uint64_t coarseWaypointSpacingBytes = 65536;
    static constexpr uint64_t fineScanBytes = 131072;
    // Minimum distance between planted checkpoints.
    static constexpr uint64_t checkpointSpacingBytes = 33554432;
    // How far before a block end a planted checkpoint is looked for.
    static constexpr uint64_t plantingSearchBytes = 1048576;
    static constexpr double scanBudgetSeconds = 0.01;

    // `clock` gives the instants deadlines are compared with; deadlines are
    // its nanoseconds as seconds.
    explicit StructuralIndex(MonotonicClock clock = rawMonotonicClock());

    // The raw monotonic clock in seconds.
    static double now();
    // `now()` + `scanBudgetSeconds`: the deadline of one step of interactive work.
    static double budget();
    // This index's clock in seconds.
    double currentTime() const;

    // The state at `target`, or where the scan stopped: at an undecided state,
    // or at the deadline, tested between blocks so that one block is always
    // scanned. Planting goes into `planting` when given.
    StructuralState state(uint64_t target, const MarkdownSource& source, CheckpointStore* planting,
                          std::optional<double> deadline);

    // `StructuralScanner::restartBoundary`, answered from the last search
    // where it covers the question (a question a little further on searches
    // only the bytes past the last one).
    std::optional<uint64_t> restartBoundary(const MarkdownSource& source, uint64_t before, uint64_t notBefore);

    // Forgets what depends on bytes at or after `offset`: the kept states
    // whose reads reached it, and the frontier back to the last anchor left.
    void invalidate(uint64_t offset);
    void apply(const EditShift& shift) override;

    // The index's reader, made first if there is none (or it reads another source).
    SequentialBlockReader& readerForBoundarySearch(const MarkdownSource& source);

    const std::vector<Anchor>& anchors() const { return anchors_; }
    const std::vector<Anchor>& waypoints() const { return waypoints_; }
    uint64_t frontier() const { return frontier_; }
    const StructuralState& frontierState() const { return frontierState_; }
    uint64_t lastPlantedCheckpoint() const { return lastPlantedCheckpoint_; }
    uint64_t readBytes() const { return reader_ ? reader_->readBytes() : 0; }
    uint64_t scannedBytes() const { return scannedBytes_; }
    bool lastScanReachedTarget() const { return lastScanReachedTarget_; }
    bool lastScanTouchedBytes() const { return lastScanTouchedBytes_; }

    // Debug and test builds call this after every mutation.
    void checkInvariants() const;

private:
    // Scans [from, to) in steps ending at waypoint offsets, keeping each;
    // `current` and its read end are carried to `to`.
    void advanceKeepingWaypoints(const MarkdownSource& source, uint64_t from, uint64_t to, Anchor& current);
    void keepWaypoint(const Anchor& waypoint);
    void plant(uint64_t blockEnd, const StructuralState& state, const MarkdownSource& source,
               CheckpointStore& planting);

    // The last boundary search: the latest restart boundary in
    // [notBefore + 3, before] of `source`, read as one contiguous window.
    struct BoundarySearch {
        const MarkdownSource* source = nullptr;
        uint64_t generation = 0;
        uint64_t before = 0;
        uint64_t notBefore = 0;
        std::optional<uint64_t> found;
    };
    // Nothing when the last search does not settle the question.
    std::optional<std::optional<uint64_t>> boundaryFromLastSearch(const MarkdownSource& source, uint64_t before, uint64_t notBefore);

    MonotonicClock clock_;
    std::optional<BoundarySearch> lastBoundarySearch_;
    std::vector<Anchor> anchors_{Anchor{0, StructuralState::documentStart()}};
    // Sorted; offsets are multiples of `waypointSpacingBytes`, none undecided.
    std::vector<Anchor> waypoints_;
    uint64_t frontier_ = 0;
    StructuralState frontierState_ = StructuralState::documentStart();
    uint64_t frontierReadEnd_ = 0;
    uint64_t lastPlantedCheckpoint_ = 0;
    uint64_t scannedBytes_ = 0;
    bool lastScanReachedTarget_ = true;
    bool lastScanTouchedBytes_ = false;
    std::unique_ptr<SequentialBlockReader> reader_;
};

} // namespace velto
