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

// Where an idle stream can skip ahead: a scan for the next byte that may
// begin a match, for an alternation of literals and any pattern whose first
// scalar comes from a small set. Built only for programs whose attempt, from
// the start, meets no assertion and no accept before its first scalar, so
// that an idle step on any other byte costs the same counted steps and leaves
// the stream idle; the stream adds those steps for the bytes skipped.
//
// The scan works on ASCII: a non-ASCII byte is always a candidate (its scalar
// may fold to anything).
class EditorRegexPrefilter {
public:
    // Matching ASCII scalars of each instruction, by bit (scalar >> 6, scalar & 63).
    using AsciiSets = std::span<const std::array<uint64_t, 2>>;

    // The prefilter of a program, or nothing when it would not be sound or
    // would hardly skip anything.
    static std::optional<EditorRegexPrefilter> make(const EditorRegexProgram& program, AsciiSets sets);

    // The first position from `from` on whose byte may begin a match, or
    // where the scan stopped (it leaves the last bytes of `bytes`, fewer than
    // sixteen, to the caller). Every byte before the answer is ASCII and
    // begins no attempt that survives it.
    std::size_t skip(std::span<const uint8_t> bytes, std::size_t from) const;

    // Counted steps of one idle step on a skipped byte.
    uint64_t idleSteps() const { return idleSteps_; }

    // The most distinct first bytes for which a scan pays.
    static constexpr std::size_t maximumFirstBytes = 16;

private:
    // The first bytes, each in every lane.
    std::array<ByteLanes::Lanes, maximumFirstBytes> firstBytes_{};
    std::size_t firstByteCount_ = 0;
    uint64_t idleSteps_ = 0;
};

} // namespace velto
