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
// within its first two scalars. Then, from an idle stream, a byte that no
// first consumer takes is one idle step of fixed cost that leaves the stream
// idle, and a byte f that some first consumer takes, followed by a byte that
// neither continues f nor is itself a first byte, is a pair of steps of a
// fixed cost per f that leaves the stream idle again. The stream measures
// those costs once (`setPairSteps`) and adds them for what is skipped.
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
    // an attempt may live past its second scalar, never inside a pair; it
    // leaves the last bytes of `bytes`, fewer than seventeen, to the caller.
    Skip skip(std::span<const uint8_t> bytes, std::size_t from) const;

    // Counted steps of one idle step on a byte that is not a first byte.
    uint64_t idleSteps() const { return idleSteps_; }
    // The first bytes, and for each a byte that neither continues it nor is a
    // first byte (to measure its pair), or nothing when there is none.
    std::span<const uint8_t> firstBytes() const { return {firstValues_.data(), firstCount_}; }
    std::optional<uint8_t> deadByteAfter(std::size_t first) const;
    // Counted steps of the pair that begins with the `first`th first byte.
    void setPairSteps(std::size_t first, uint64_t steps) { pairSteps_[firstValues_[first]] = steps; }

    // The most distinct first bytes, and continuations of one, for which a scan pays.
    static constexpr std::size_t maximumFirstBytes = 16;
    static constexpr std::size_t maximumContinuations = 8;

private:
    struct First {
        // The first byte in every lane, and the bytes that continue it.
        ByteLanes::Lanes lanes{};
        std::array<ByteLanes::Lanes, maximumContinuations> continuations{};
        std::size_t continuationCount = 0;
        std::array<uint64_t, 2> continuationSet{};
    };

    std::array<First, maximumFirstBytes> firsts_{};
    std::array<uint8_t, maximumFirstBytes> firstValues_{};
    // Counted steps of a pair, by its first byte.
    std::array<uint64_t, 128> pairSteps_{};
    std::size_t firstCount_ = 0;
    std::array<uint64_t, 2> firstSet_{};
    uint64_t idleSteps_ = 0;
};

} // namespace velto
