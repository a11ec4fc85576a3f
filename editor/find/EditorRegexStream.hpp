#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/find/EditorRegexCompileFailure.hpp"
#include "editor/find/EditorRegexPrefilter.hpp"
#include "editor/find/EditorRegexProgram.hpp"
#include "editor/find/EditorSearchOptions.hpp"
#include "markdown/base/ByteRange.hpp"

namespace velto {

// One document scalar as the stream sees it.
struct EditorRegexToken {
    char32_t scalar = 0;
    // The scalar folded under the stream's options.
    std::vector<uint8_t> folded;
    // The scalar's bytes in the source.
    ByteRange range;

    friend bool operator==(const EditorRegexToken&, const EditorRegexToken&) = default;
};

// A reported match and where the caller goes on feeding.
struct EditorRegexMatchEvent {
    ByteRange range;
    // The caller continues feeding from here (decoding afresh).
    uint64_t resumeOffset = 0;
    // No further match can follow.
    bool terminal = false;

    friend constexpr bool operator==(const EditorRegexMatchEvent&, const EditorRegexMatchEvent&) = default;
};

// Runs a compiled pattern over a document fed one scalar at a time, as a
// priority-ordered set of threads with no backtracking (leftmost-first, the
// match a backtracking matcher would report). The stream keeps everything it
// needs between calls, so the caller may stop after any token and go on in a
// later slice.
//
// Caller's duties:
//  1. Feed the document's scalars in order, each made by `token` and fed by
//     `feed` at its range's lower bound, with ranges that follow one another.
//  2. At the end of the source call `finish` with the source's byte count.
//  3. On an event, record its range and continue feeding (decoding afresh)
//     from `resumeOffset`; when that is the end, call `finish` again. After
//     a terminal event no further match follows.
//
// One `feed` expands every instruction at most once and examines every
// consumer once, so it adds at most `stepBoundPerToken()` to
// `instructionSteps()`; the caller turns that counter into its work limits.
//
// `feedScalar` and `feedKnownASCII` remember steps that report nothing by
// the stream's state and scalar (a lazily built automaton, see MemoState) and
// replay them later without expansion, counting the same steps and leaving
// the same state as `feed` would; the memo is bounded and flushed when full.
// While idle, `feedKnownASCII` also skips what the prefilter proves begins no
// lasting attempt, adding the steps measured for it. Steps that report a
// match, steps at offset 0 and, with whole words, steps that meet an accept
// always run in full.
class EditorRegexStream {
public:
    struct Thread {
        int pc = 0;
        // Byte offset where this attempt started.
        uint64_t start = 0;
        // The scalar before `start` is a word character.
        bool startsAfterWord = false;

        friend constexpr bool operator==(const Thread&, const Thread&) = default;
    };

    // The best match so far, which a thread of higher priority may still replace.
    struct Candidate {
        ByteRange range;
        // The scalar before range.upperBound when the match ended.
        std::optional<char32_t> previousAtEnd;
        // For an empty match: the scalar that starts at its position and that
        // scalar's end, where the caller resumes.
        std::optional<char32_t> scalarAtStart;
        uint64_t scalarAtStartEnd = 0;

        friend constexpr bool operator==(const Candidate&, const Candidate&) = default;
    };

    // Parses and compiles the pattern; the failure of the first fault otherwise.
    static std::expected<EditorRegexStream, EditorRegexCompileFailure> make(std::span<const uint8_t> pattern,
                                                                           EditorSearchOptions options);
    // A stream over an already compiled program.
    EditorRegexStream(EditorRegexProgram program, EditorSearchOptions options);

    // A token of a document scalar, folded under the stream's options.
    EditorRegexToken token(char32_t scalar, ByteRange range) const;
    // The same, reusing `into`'s storage.
    void fillToken(EditorRegexToken& into, char32_t scalar, ByteRange range) const;

    // One step: the token at `offset`, or nothing at the end of the input.
    std::optional<EditorRegexMatchEvent> feed(const EditorRegexToken* token, uint64_t offset);
    std::optional<EditorRegexMatchEvent> feed(const EditorRegexToken& token, uint64_t offset) {
        return feed(&token, offset);
    }
    // The same step for the scalar `scalar` over `range`, fed at the range's
    // lower bound; the scalar is folded only if an atom needs its folded form.
    std::optional<EditorRegexMatchEvent> feedScalar(char32_t scalar, ByteRange range);
    // Feeds the leading ASCII bytes of the first `count` of `bytes` (the
    // first at `offset`, one scalar each) for as long as each step is one
    // the stream has already seen from the same state and that left no
    // match; answers how many it fed. Steps and state are exactly those of
    // feeding them one by one. The bytes after `count`, the text that
    // follows, may be read to decide, never fed.
    std::size_t feedKnownASCII(std::span<const uint8_t> bytes, std::size_t count, uint64_t offset);
    std::size_t feedKnownASCII(std::span<const uint8_t> bytes, uint64_t offset) {
        return feedKnownASCII(bytes, bytes.size(), offset);
    }
    // No threads and no candidate: the next step seeds a new attempt.
    bool idle() const { return pendingCount_ == 0 && !candidate_; }
    // The end of the input at `end`; nothing once an empty match at the end was reported.
    std::optional<EditorRegexMatchEvent> finish(uint64_t end);

    // 2 * max(instruction count, 1): the most one `feed` adds to `instructionSteps`.
    uint64_t stepBoundPerToken() const;
    // Total instructions executed, never reset.
    uint64_t instructionSteps() const { return instructionSteps_; }

    const EditorRegexProgram& program() const { return program_; }
    bool caseSensitive() const { return caseSensitive_; }
    bool wholeWord() const { return wholeWord_; }
    bool diacriticSensitive() const { return diacriticSensitive_; }
    std::span<const Thread> pending() const { return {pending_.data(), pendingCount_}; }
    std::optional<char32_t> previous() const { return previous_; }
    const std::optional<Candidate>& candidate() const { return candidate_; }
    bool terminalZeroMatch() const { return terminalZeroMatch_; }
    // How often the step memo was flushed for want of room.
    uint64_t memoFlushes() const { return memoFlushes_; }

    // Whether an assertion holds between `previous()` and `token` (absent at the end) at `offset`.
    bool assertionHolds(EditorRegexAssertion assertion, const EditorRegexToken* token, uint64_t offset) const;
    // Whether an atom matches a token.
    bool atomMatches(const EditorRegexAtom& atom, const EditorRegexToken& token) const;
    // Whether one class term matches a token.
    bool classTermMatches(const EditorRegexClassTerm& term, const EditorRegexToken& token) const;

private:
    // An instruction laid out for the step loop. `ascii` holds, for a
    // consume, whether its atom matches each ASCII scalar (folded under the
    // stream's options), so those scalars need no folding or table lookup.
    struct Op {
        std::array<uint64_t, 2> ascii{};
        int32_t next = -1;
        int32_t alternative = -1;
        EditorRegexInstruction::Kind kind = EditorRegexInstruction::Kind::accept;
        uint8_t assertionBit = 0;
    };
    static_assert(sizeof(Op) == 32);

    // What a step needs of its scalar: the value, its range, and its folded
    // form, given or made on first use.
    struct Current {
        bool present = false;
        char32_t scalar = 0;
        ByteRange range;
        const std::vector<uint8_t>* folded = nullptr;
    };

    // Makes the prefilter, when one is sound for this stream.
    void preparePrefilter();
    std::optional<EditorRegexMatchEvent> step(Current& current, uint64_t offset);
    template <typename Folded>
    bool matches(const EditorRegexAtom& atom, char32_t scalar, const Folded& folded) const;
    template <typename Folded>
    bool termMatches(const EditorRegexClassTerm& term, char32_t scalar, const Folded& folded) const;
    const std::vector<uint8_t>& foldedOf(Current& current);
    bool consumes(const Op& op, int pc, Current& current);
    // The assertions that hold for this step, one bit each.
    uint8_t assertionMask(const Current& current, uint64_t offset) const;
    void expand(int pc, uint64_t start, bool startsAfterWord, int32_t source, uint8_t mask);
    void markStepStart();
    void setPrevious(std::optional<char32_t> scalar);
    EditorRegexMatchEvent report(ByteRange range, uint64_t resumeOffset, bool terminal);

    // Classes of `previous` that decide a step's assertions on an ASCII scalar.
    enum PreviousClass : uint8_t {
        previousAbsent = 0,
        previousLineFeed = 1,
        previousCarriageReturn = 2,
        previousWord = 3,
        previousOther = 4,
    };
    static constexpr std::size_t previousClasses = 5;
    // Idle-step entries: not yet known, or the step leaves threads or a match.
    static constexpr uint32_t unknownIdleStep = 0xFFFFFFFF;
    static constexpr uint32_t liveIdleStep = 0xFFFFFFFE;

    // Transition memo: a lazily built automaton over the stream's states. A
    // step on a scalar at a non-zero offset that reports nothing depends only
    // on the pending instructions in order, whether a candidate is held and
    // the class of `previous`: it always spends the same steps, leaves the
    // same instructions, each carrying the attempt of one earlier thread or
    // the new one, and may record a candidate from one of them. Threads of
    // one attempt share a slot (slots numbered by first appearance), so a
    // remembered step carries attempts per slot rather than per thread and
    // replays in time that does not grow with the threads. Non-ASCII scalars
    // that are word characters alike and that every consume answers alike
    // share a column. The memo is bounded (see the limits below) and
    // flushed when full.
    struct MemoState {
        std::vector<int32_t> pcs;
        // Slot of each pending thread.
        std::vector<uint16_t> threadSlots;
        uint32_t slotCount = 0;
        bool holdsCandidate = false;
        uint8_t previousClass = 0;
        // Transition index by ASCII scalar; see the constants below.
        std::array<int32_t, 128> transitions;
    };
    // A remembered ASCII step that records no candidate and whose target
    // keeps the leading slots, maybe adding the new attempt as its last, for
    // the replay loop: its target state (-1 for any other step), and in
    // `packed` its steps (below 2^16: at most `stepBoundPerToken()`), the
    // index of the last slot (below 2^14), `seedsLastSlot` when that slot is
    // the new attempt and `entersIdle` when the target is idle. Kept apart,
    // `asciiSteps_[state * 128 + scalar]`, so that a replayed scalar costs
    // one load.
    struct AsciiStep {
        int32_t target = -1;
        uint32_t packed = 0;
    };
    static_assert(sizeof(AsciiStep) == 8);
    static constexpr uint32_t seedsLastSlot = 0x80000000u;
    static constexpr uint32_t entersIdle = 0x40000000u;
    static constexpr uint32_t stepMask = 0xFFFF;
    static constexpr int lastSlotShift = 16;
    static constexpr uint32_t lastSlotMask = 0x3FFF;
    static_assert(sizeof(AsciiStep) == 8);
    // Of a memo state, the ASCII bytes whose remembered step keeps the
    // state and is alike in every way (`packed`, cost included), so that a
    // run of them is measured sixteen bytes at a time: bit (byte >> 4) of
    // `members[byte & 15]`.
    struct StayRun {
        std::array<uint8_t, 16> members{};
        uint32_t packed = 0;
        bool any = false;
    };
    struct MemoTransition {
        uint64_t steps = 0;
        int32_t target = 0;
        // The slot whose attempt became the candidate: a slot of the state
        // the step left, `seedSource` for the new attempt, `noSource` for none.
        int32_t acceptSource = 0;
        // The source of each of the target's slots (a slot of the state the
        // step left, or `seedSource`), in `memoSources_` from `sourcesStart`;
        // `keepsSlots` when each target slot k comes from slot k.
        uint32_t sourcesStart = 0;
        bool keepsSlots = false;
    };
    static constexpr int32_t unknownTransition = -1;
    static constexpr int32_t unmemoizedTransition = -2;
    static constexpr int32_t seedSource = -1;
    static constexpr int32_t noSource = -2;
    // Bounds of the memo's memory: states, and instruction indices and
    // sources kept in all; reaching either flushes the memo.
    static constexpr std::size_t maximumMemoStates = 1024;
    static constexpr std::size_t maximumMemoEntries = 1u << 18;
    static constexpr std::size_t maximumNonASCIIColumns = 256;
    static constexpr std::size_t maximumNonASCIIScalars = 4096;
    static constexpr std::size_t maximumNonASCIITransitions = 1u << 16;

    // The memo state of the stream as it stands, made if needed; -1 when the
    // memo is full.
    int32_t currentMemoState();
    void replay(int32_t transition, char32_t scalar, ByteRange range);
    // Empties the memo (its columns stay).
    void flushMemo();
    // Rebuilds the pending threads from the memo state and slots after replays.
    void materializePending();
    // The memo column of a non-ASCII scalar (from 128 on), or -1 when the
    // columns are full.
    int32_t nonASCIIColumn(char32_t scalar);
    int32_t memoTransition(int32_t state, int32_t column) const;
    void setMemoTransition(int32_t state, int32_t column, int32_t transition);

    EditorRegexProgram program_;
    bool caseSensitive_ = false;
    bool wholeWord_ = false;
    bool diacriticSensitive_ = false;
    bool hasAssertions_ = false;
    // The scalar just before the current position; absent at the start.
    std::optional<char32_t> previous_;
    PreviousClass previousClass_ = previousAbsent;
    std::optional<Candidate> candidate_;
    bool terminalZeroMatch_ = false;
    uint64_t instructionSteps_ = 0;

    std::vector<Op> ops_;
    // Skips bytes on which an idle step stays idle; absent when unsound
    // (whole words, assertions or an empty match at the start) or unhelpful.
    std::optional<EditorRegexPrefilter> prefilter_;
    // The pending threads in priority order: the first `pendingCount_` entries.
    std::vector<Thread> pending_;
    std::size_t pendingCount_ = 0;
    // Steps of an idle step (no threads, no candidate) on an ASCII scalar at
    // a non-zero offset, by class of `previous` and scalar, when that step
    // leaves the stream idle: such a step depends on nothing else.
    std::vector<uint32_t> idleSteps_;
    // The memo (see MemoState); `memoState_` is the stream's state in it, or
    // -1 when not known.
    std::vector<MemoState> memoStates_;
    std::unordered_map<std::string, int32_t> memoIndex_;
    std::vector<MemoTransition> memoTransitions_;
    std::vector<AsciiStep> asciiSteps_;
    std::vector<StayRun> stayRuns_;
    // 0, 1, 2, ...: the sources of slots that stay where they are.
    std::vector<int32_t> memoSlotOrder_;
    std::vector<int32_t> memoSources_;
    std::size_t memoEntries_ = 0;
    // Non-ASCII columns: of each scalar met, by the scalar; of each column,
    // whether its scalars are word characters; the columns by their answers;
    // transitions of non-ASCII columns by state and column.
    std::unordered_map<char32_t, int32_t> scalarColumns_;
    std::vector<bool> columnIsWord_;
    std::unordered_map<std::string, int32_t> columnIndex_;
    std::unordered_map<uint64_t, int32_t> wideTransitions_;
    int32_t memoState_ = -1;
    // How often the memo was flushed.
    uint64_t memoFlushes_ = 0;
    // While replaying, the pending threads are kept as the memo state's
    // instructions and these slots (start, and whether the scalar before the
    // start is a word character); `pendingStale_` until rebuilt.
    std::vector<uint64_t> slotStarts_;
    std::vector<uint8_t> slotAfterWord_;
    std::vector<uint64_t> slotScratch_;
    std::vector<uint8_t> slotAfterWordScratch_;
    bool pendingStale_ = false;
    // Memo states of the idle stream by class of `previous`, -1 until made.
    std::array<int32_t, previousClasses> idleMemoStates_{};
    std::string memoKey_;

    // Scratch of one step, kept to avoid allocation: stamps of the visited
    // and next sets (an index is in a set when its stamp equals `stamp_`),
    // the expansion stack, the consumer list and the new pending threads.
    uint32_t stamp_ = 0;
    std::vector<uint32_t> visited_;
    std::vector<uint32_t> taken_;
    std::vector<int32_t> stack_;
    std::vector<Thread> consumers_;
    std::size_t consumerCount_ = 0;
    std::vector<Thread> newPending_;
    // Of each consumer and new pending thread: the pending thread it comes
    // from, or `seedSource`; and of the step, whether it met an accept and
    // which thread's attempt it made the candidate.
    std::vector<int32_t> consumerSources_;
    std::vector<int32_t> newSources_;
    bool stepMetAccept_ = false;
    int32_t stepAcceptSource_ = noSource;
    std::vector<uint8_t> folded_;
};

} // namespace velto
