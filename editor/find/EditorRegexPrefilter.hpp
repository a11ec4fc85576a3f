#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "editor/find/EditorRegexProgram.hpp"
#include "markdown/base/ByteLanes.hpp"

namespace velto {

// Where an idle stream can skip ahead, for an alternation of literals and any
// pattern whose first two scalars come from small sets: a scan for the next
// position where an attempt may live past its second scalar.
//
// Built only for programs whose attempt meets no assertion and no accept
// within its first two scalars. Then every step of an idle stream walks the
// same consumers whatever the byte, so its counted steps depend only on the
// threads it expands: a step after a byte that is not a first byte (or that
// ended its attempt) costs `idleSteps`, and a step after a first byte f that
// does not continue f costs a fixed amount per f and leaves only the attempt
// the byte itself may begin. The stream measures those amounts once
// (`setFollowSteps`) and adds them for what is skipped; a skip never ends
// just after a first byte, so the stream is idle where it goes on.
//
// The scan works on ASCII: a non-ASCII byte is never skipped (its scalar may
// fold to anything).
class EditorRegexPrefilter {
public:
    // Matching ASCII scalars of each instruction, by bit (scalar >> 6, scalar & 63).
    using AsciiSets = std::span<const std::array<uint64_t, 2>>;

    // The prefilter of a program, or nothing when it would not be sound or
    // would hardly skip anything. Pair costs start at 0.
    static std::optional<EditorRegexPrefilter> make(const EditorRegexProgram& program, AsciiSets sets);

    struct Skip {
        // Where the stream goes on; bytes before it are ASCII.
        std::size_t to = 0;
        // The counted steps of the bytes skipped.
        uint64_t steps = 0;
    };
    // Skips from `from` (the stream idle there) to the first position where
    // an attempt may live past its second scalar, backing off any first bytes
    // just before it, and at most to `limit`; the bytes from `limit` on are
    // only read.
    Skip skip(std::span<const uint8_t> bytes, std::size_t from, std::size_t limit) const;
    Skip skip(std::span<const uint8_t> bytes, std::size_t from) const { return skip(bytes, from, bytes.size()); }

    // Counted steps of a step after a byte that begins no live attempt.
    uint64_t idleSteps() const { return idleSteps_; }
    // The first bytes, and for each a byte that neither continues it nor is a
    // first byte (to measure the step after it), or nothing when there is none.
    std::span<const uint8_t> firstBytes() const { return {firstValues_.data(), firstCount_}; }
    std::optional<uint8_t> deadByteAfter(std::size_t first) const;
    // Counted steps of a step after the `first`th first byte that does not continue it.
    void setFollowSteps(std::size_t first, uint64_t steps);

    // The most distinct first bytes, and continuations of one, for which a scan pays.
    static constexpr std::size_t maximumFirstBytes = 16;
    static constexpr std::size_t maximumContinuations = 8;

private:
    struct First {
        // The first byte in every lane, and the bytes that continue it.
        ByteLanes::Lanes lanes{};
        std::array<ByteLanes::Lanes, maximumContinuations> continuations{};
        std::size_t continuationCount = 0;
        std::array<uint8_t, maximumContinuations> continuationValues{};
        std::array<uint64_t, 2> continuationSet{};
    };

    // First bytes as the wide scan compares them: a lower-case letter whose
    // upper case is a first byte too, with the same continuations and cost,
    // is one entry compared against each byte with 0x20 set (which maps
    // exactly the two cases of a letter onto its lower case); so is a pair
    // of continuations that differ only in case.
    struct WideFirst {
        ByteLanes::Lanes lanes{};
        bool caseless = false;
        std::array<ByteLanes::Lanes, maximumContinuations> continuations{};
        std::array<bool, maximumContinuations> continuationCaseless{};
        std::size_t continuationCount = 0;
        uint64_t extra = 0;
    };

    // Thirty-two positions at a time where the processor has the lanes:
    // advances `index` over settled positions, adding their steps; true when
    // it stopped before a candidate.
    void refreshExtra();
    bool skipWide(const uint8_t* data, std::size_t size, std::size_t limit, std::size_t& index,
                  uint64_t& steps) const;

    std::array<First, maximumFirstBytes> firsts_{};
    std::array<uint8_t, maximumFirstBytes> firstValues_{};
    // Index into `firsts_` by first byte.
    std::array<int8_t, 128> firstIndex_{};
    // Counted steps of the step after a first byte, by that byte.
    std::array<uint64_t, 128> followSteps_{};
    // What the `k`th first byte adds to the step after it beyond an idle
    // step, and whether that is the same for all.
    std::array<uint64_t, maximumFirstBytes> extra_{};
    bool sameExtra_ = true;
    std::array<WideFirst, maximumFirstBytes> wideFirsts_{};
    std::size_t wideFirstCount_ = 0;
    std::size_t firstCount_ = 0;
    std::array<uint64_t, 2> firstSet_{};
    uint64_t idleSteps_ = 0;
};

} // namespace velto
