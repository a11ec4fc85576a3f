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
    // Earlier offsets, a slice apart, a seek asks for a restart at when the
    // target has none.
    static constexpr uint64_t restartRetries = 8;

    // `clock` gives the instants seek deadlines are compared with (seconds of
    // its nanoseconds, as `StructuralIndex::now()`).
    explicit CheckpointStore(MonotonicClock clock = rawMonotonicClock());

    int64_t count() const { return static_cast<int64_t>(valid_.size()); }
    const std::vector<Checkpoint>& valid() const { return valid_; }
    const std::vector<Checkpoint>& suspects() const { return suspects_; }
    // Checkpoints before the last edit, inside the paragraph it changed,
    // kept aside until `reconcile` reads whether the edit left the
    // paragraph's inline constructs as they were.
    const std::vector<Checkpoint>& awaitingText() const { return awaitingText_; }
    uint64_t spacingBytes() const { return spacingBytes_; }
    int64_t thinnings() const { return thinnings_; }
    bool reachedSeekTarget() const { return reachedSeekTarget_; }
    const std::optional<ParseContext>& partialSeek() const { return partialSeek_; }
    // Bytes seeks without a deadline walked by state-only scans (not the
    // restarts they jumped to) or had the structural index read.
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

    // Moves the checkpoints after the edit into the suspects. A checkpoint
    // inside a paragraph whose text the edit changed before it has its
    // counters and distances shifted with the text; it and the checkpoints
    // with markup the edit changed the paragraph's text after are kept only
    // when `reconcile` finds the edit's text harmless (see
    // `ParagraphTextEdit`), and only while no other edit comes first.
    void apply(const EditShift& shift) override;

    // Confirms suspects by state-only scans towards them within
    // `budgetBytes`; true when no suspect is left. Once none is, parses the
    // paragraphs that edits left without their checkpoints (past the budget:
    // at most one such parse of `replantLimitBytes`, once per such edit).
    bool reconcile(const MarkdownSource& source, const ContainerEngine& engine, uint64_t budgetBytes);

    // Debug and test builds call this after every mutation.
    void checkInvariants() const;

private:
    // What a suspect inside an edited paragraph waits for besides its state.
    enum class TextCheck : uint8_t { none, inlineStructure, plainText };
    struct SuspectTag {
        uint64_t group = 0;
        TextCheck check = TextCheck::none;
    };
    // The last edit while checkpoints wait on its text: the inserted bytes
    // (after it), whether it removed any, and whether those were letters.
    struct TextEdit {
        ByteRange inserted;
        int64_t delta = 0;
        bool removes = false;
        bool removedOnlyLetters = false;
    };

    static TextCheck textCheckFor(const Checkpoint& checkpoint);
    static void shiftParagraphState(Checkpoint& checkpoint, const EditShift& shift);
    static bool editsOpeningLine(const MarkdownSource& source, const Checkpoint& checkpoint, uint64_t at);
    void forgetTextEdit();
    void noteDropped(const Checkpoint& checkpoint);
    void replantDropped(const MarkdownSource& source, const ContainerEngine& engine);
    void settleTextEdit(const MarkdownSource& source, const ContainerEngine& engine, uint64_t prefixBytes);
    std::size_t lowerBound(uint64_t offset) const;
    void thin();
    void insertConfirmed(Checkpoint checkpoint);
    double currentTime() const;

    MonotonicClock clock_;
    std::vector<Checkpoint> valid_;
    std::vector<Checkpoint> suspects_;
    // Per suspect: checkpoints of one group were consistent with one text and
    // have no edit between them since, so one converging confirms the others.
    std::vector<SuspectTag> suspectTags_;
    std::vector<Checkpoint> awaitingText_;
    std::optional<TextEdit> textEdit_;
    // Paragraphs that lost checkpoints to edits since the last reconcile, as one range.
    std::optional<ByteRange> replant_;
    // Past it (edits far apart) the paragraphs are left without.
    static constexpr uint64_t replantLimitBytes = 2 * 1048576;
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
