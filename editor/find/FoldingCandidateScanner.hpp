#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "editor/find/EditorLiteralMatcher.hpp"

namespace velto {

// Walks the positions of one buffer where a diacritic-insensitive match of
// an ASCII needle may begin, for the session's candidate route. Every
// position where a match begins is answered (and possibly a few where none
// does: the caller verifies each), 32 positions at a time, remembering the
// block so that a run of candidates costs one vector step rather than a scan
// each. With three or more needle bytes it also tests the third byte, which
// most false starts fail. The last positions of a buffer go through the
// matcher's own `nextCandidate`.
//
// The third-byte test is sound because a match that begins with two ASCII
// bytes equal to the needle's first two (ignoring case when the matcher does)
// continues with an ASCII byte equal to the third, or with a non-ASCII scalar
// (a lead byte of 0xC2 or above) that may fold to it or to nothing.
class FoldingCandidateScanner {
public:
    FoldingCandidateScanner(const EditorLiteralMatcher& matcher, std::span<const uint8_t> buffer);

    // The first candidate at or after `from` and before `limit`. `limit` must
    // not change between calls on one scanner.
    std::optional<int64_t> next(int64_t from, int64_t limit);

private:
    uint32_t blockBits(int64_t position) const;

    const EditorLiteralMatcher& matcher_;
    std::span<const uint8_t> buffer_;
    uint8_t fold_ = 0;
    uint8_t first_ = 0;
    uint8_t second_ = 0;
    uint8_t third_ = 0;
    int needleBytes_ = 0;
    bool wide_ = false;
    // The last block examined: its start and its candidate bits.
    int64_t blockStart_ = -1;
    uint32_t blockBits_ = 0;
};

} // namespace velto
