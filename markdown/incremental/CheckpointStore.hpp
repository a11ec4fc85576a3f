#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "markdown/base/Clock.hpp"
#include "markdown/parse/CheckpointRecording.hpp"
#include "markdown/storage/RangeKeyedCache.hpp"
#include "markdown/syntax/ParseContext.hpp"
#include "markdown/syntax/ParserState.hpp"

namespace velto {

class ContainerEngine;
class MarkdownSource;
class StructuralIndex;

// Parser states kept at byte offsets spread over a document, so that a window
// can be parsed from the nearest one before it. The container engine records
// into the store while it parses; edits move the checkpoints after them into
// suspects, which `reconcile` confirms again lazily; bounded seeks walk from
// the nearest checkpoint towards a far target in slices.
//
// Invariants: no valid checkpoint lies at offset 0 (the document start is
// implicit); valid offsets strictly increase; a checkpoint stored by `record`
// was at least `spacingBytes` from both neighbours when stored (thinning only
// widens the gaps); suspects are sorted by offset, each with the group it
// may be confirmed with (see `apply`).
class CheckpointStore final : public CheckpointRecording, public RangeKeyedCache {
public:
    struct Checkpoint {
        uint64_t offset = 0;
        ParserState state;
        uint64_t generation = 0;
        // Non-zero for a state inside a paragraph with markup: it holds while
        // the text from the paragraph's opening line up to here is unchanged.
        uint64_t dependsThrough = 0;

        friend bool operator==(const Checkpoint&, const Checkpoint&) = default;
    };

    static constexpr uint64_t minimumSpacingBytes = CheckpointRecording::minimumSpacingBytes;
    static constexpr int64_t maximumCheckpoints = 16384;
    static constexpr uint64_t reconcileBudgetBytes = 262144;

    // `clock` gives the instants seek deadlines are compared with (seconds of
    // its nanoseconds, as `StructuralIndex::now()`).
    explicit CheckpointStore(MonotonicClock clock = rawMonotonicClock());

    int64_t count() const { return static_cast<int64_t>(valid_.size()); }
    const std::vector<Checkpoint>& valid() const { return valid_; }
    const std::vector<Checkpoint>& suspects() const { return suspects_; }
    uint64_t spacingBytes() const { return spacingBytes_; }
    int64_t thinnings() const { return thinnings_; }
    bool reachedSeekTarget() const { return reachedSeekTarget_; }
    const std::optional<ParseContext>& partialSeek() const { return partialSeek_; }
    uint64_t unboundedSeekBytes() const { return unboundedSeekBytes_; }
    bool plantingStopped() const { return false; }

    bool wantsRecord(uint64_t offset) const override;
    // Keeps the state unless it is too close to a neighbour, or is an open
    // paragraph not marked resumable.
    void record(uint64_t offset, const ParserState& state, uint64_t generation) override;
    void recordDependingOn(uint64_t offset, const ParserState& state, uint64_t generation,
                           uint64_t textEnd) override;

    // The valid checkpoint with the greatest offset not after `offset`, or the
    // document start. `offset` must be below 2^64 - 1.
    ParseContext entry(uint64_t atOrBefore) const;

    // A parse entry near `atOrBefore`, reached by state-only scans of
    // `sliceBytes` from the nearest checkpoint (helped by `structure` when
    // given), stopping at `deadline` (seconds on this store's clock) after the
    // first slice; see `reachedSeekTarget` and `partialSeek`.
    ParseContext entryForBoundedSeek(uint64_t atOrBefore, const MarkdownSource& source,
                                     const ContainerEngine& engine, uint64_t sliceBytes,
                                     StructuralIndex* structure, std::optional<double> deadline);

    // Moves the checkpoints after the edit into the suspects.
    void apply(const EditShift& shift) override;

    // Confirms suspects by parsing towards them within `budgetBytes`; true
    // when no suspect is left.
    bool reconcile(const MarkdownSource& source, const ContainerEngine& engine, uint64_t budgetBytes);

    // Debug and test builds call this after every mutation.
    void checkInvariants() const;

private:
    std::size_t lowerBound(uint64_t offset) const;
    void thin();
    void insertConfirmed(Checkpoint checkpoint);
    double currentTime() const;

    MonotonicClock clock_;
    std::vector<Checkpoint> valid_;
    std::vector<Checkpoint> suspects_;
    // Per suspect: checkpoints of one group were consistent with one text and
    // have no edit between them since, so one converging confirms the others.
    std::vector<uint64_t> suspectGroups_;
    uint64_t nextGroup_ = 0;
    uint64_t spacingBytes_ = minimumSpacingBytes;
    int64_t thinnings_ = 0;
    bool reachedSeekTarget_ = true;
    std::optional<ParseContext> partialSeek_;
    // Where a reconcile that ran out of budget stopped, for the next call;
    // forgotten at any edit.
    std::optional<ParseContext> reconcileCursor_;
    uint64_t unboundedSeekBytes_ = 0;
};

} // namespace velto
