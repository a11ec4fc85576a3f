#pragma once

#include <cstdint>
#include <vector>

#include "markdown/parse/CheckpointRecording.hpp"
#include "markdown/syntax/ParserState.hpp"

namespace velto {

// Parser states kept at byte offsets spread over a document, so that a window
// can be parsed from the nearest one before it. The container engine records
// into the store while it parses.
//
// Invariants: no valid checkpoint lies at offset 0 (the document start is
// implicit); offsets strictly increase; a checkpoint stored by `record` was at
// least `spacingBytes` from both neighbours when stored (thinning only widens
// the gaps).
class CheckpointStore final : public CheckpointRecording {
public:
    struct Checkpoint {
        uint64_t offset = 0;
        ParserState state;
        uint64_t generation = 0;

        friend bool operator==(const Checkpoint&, const Checkpoint&) = default;
    };

    static constexpr uint64_t minimumSpacingBytes = CheckpointRecording::minimumSpacingBytes;
    static constexpr int64_t maximumCheckpoints = 16384;
    static constexpr uint64_t reconcileBudgetBytes = 262144;

    CheckpointStore() = default;

    int64_t count() const { return static_cast<int64_t>(valid_.size()); }
    const std::vector<Checkpoint>& valid() const { return valid_; }
    uint64_t spacingBytes() const { return spacingBytes_; }
    int64_t thinnings() const { return thinnings_; }
    bool plantingStopped() const { return false; }

    bool wantsRecord(uint64_t offset) const override;
    // Keeps the state unless it is too close to a neighbour, or is an open
    // paragraph not marked safe to resume from.
    void record(uint64_t offset, const ParserState& state, uint64_t generation) override;

    // Debug and test builds call this after every mutation.
    void checkInvariants() const;

private:
    std::size_t lowerBound(uint64_t offset) const;
    void thin();

    std::vector<Checkpoint> valid_;
    uint64_t spacingBytes_ = minimumSpacingBytes;
    int64_t thinnings_ = 0;
};

} // namespace velto
