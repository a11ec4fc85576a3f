/*
 * Tests 32 buffer positions at a time for places where a needle may begin and keeps each block's
 * answer as a mask, bit n standing for block start + n. `next` answers from the remembered mask
 * first, then tries AVX2 blocks where the processor has them, then portable blocks, and leaves the
 * tail to the matcher. The AVX2 and portable tests apply the same conditions, so a change to one
 * belongs in the other. The scanner holds a reference to the matcher and a view of the buffer, so
 * both must outlive it.
 */
#include "editor/find/FoldingCandidateScanner.hpp"

#include <algorithm>
#include <bit>

#include "markdown/base/ByteLanes.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velto {
namespace {

// Positions of one block: 32, and the bytes a block reads past its last
// position (the next two, for the second and third byte tests).
constexpr int64_t blockPositions = 32;
// The loads at +2 touch bytes 2 to 33, hence 34. In a 100-byte buffer, blocks at 0, 32 and 64 fit
// (64 + 34 = 98), and positions from 96 on go to the matcher.
constexpr int64_t blockReach = blockPositions + 2;

// Needle bytes beyond `needleBytes` are zero fillers and must not be tested. `next` turns an empty
// needle away before a test is built.
struct LaneTest {
    uint8_t fold;
    uint8_t first;
    uint8_t second;
    uint8_t third;
    int needleBytes;
};

// Sixteen positions from `at`: lead bytes of 0xC2 or above, or the needle's
// first byte followed by its second (or a lead byte) and then by its third
// (or a lead byte).
uint32_t sixteenBits(const uint8_t* at, const LaneTest& test) {
    using namespace ByteLanes;
    const Lanes fold = splat(test.fold);
    const Lanes lead = splat(0xC2);
    const Lanes here = load(at);
    LaneMask candidates = reinterpret_cast<LaneMask>(here >= lead);
    // OR-ing 0x20 into both sides makes 'A' (0x41) and 'a' (0x61) equal. It also joins '@' and
    // '`', which only adds candidates for the caller to reject.
    LaneMask heads = equal(here | fold, splat(test.first | test.fold));
    if (test.needleBytes >= 2) {
        const Lanes next = load(at + 1);
        LaneMask seconds = equal(next | fold, splat(test.second | test.fold));
        if (test.needleBytes >= 3) {
            const Lanes after = load(at + 2);
            seconds &= equal(after | fold, splat(test.third | test.fold)) |
                       reinterpret_cast<LaneMask>(after >= lead);
        }
        // A lead byte may start a combining mark: for needle "et", the text 'e', 0xCC, 0x81, 't'
        // must keep its 'e' as a candidate.
        heads &= seconds | reinterpret_cast<LaneMask>(next >= lead);
    }
    return bits(candidates | heads);
}

#if defined(__x86_64__)
// The first block from `from` (advancing 32 positions at a time while blocks
// fit before `size` and `limit`) with a candidate: its start and bits, or
// bits 0 with the position where the blocks ran out.
__attribute__((target("avx2"))) uint32_t wideBlocks(const uint8_t* bytes, int64_t& from, int64_t size, int64_t limit,
                                                    const LaneTest& test) {
    const __m256i fold = _mm256_set1_epi8(static_cast<char>(test.fold));
    const __m256i lead = _mm256_set1_epi8(static_cast<char>(0xC2));
    const __m256i first = _mm256_set1_epi8(static_cast<char>(test.first | test.fold));
    const __m256i second = _mm256_set1_epi8(static_cast<char>(test.second | test.fold));
    const __m256i third = _mm256_set1_epi8(static_cast<char>(test.third | test.fold));
    // AVX2 has no unsigned byte "at least" comparison, and a signed one would treat 0xC2 as
    // negative. The larger of x and 0xC2 equals x exactly when x >= 0xC2.
    const auto atLeastLead = [&](__m256i lanes) __attribute__((target("avx2"))) {
        return _mm256_cmpeq_epi8(_mm256_max_epu8(lanes, lead), lanes);
    };
    // `from` is the caller's variable: after a run without candidates it stands at the first
    // position not covered, where the portable loop, having the same bounds, stops at once.
    for (; from + blockReach <= size && from + blockPositions <= limit; from += blockPositions) {
        const uint8_t* at = bytes + from;
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        __m256i heads = _mm256_cmpeq_epi8(_mm256_or_si256(here, fold), first);
        if (test.needleBytes >= 2) {
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
            __m256i seconds = _mm256_cmpeq_epi8(_mm256_or_si256(next, fold), second);
            if (test.needleBytes >= 3) {
                const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2));
                seconds = _mm256_and_si256(
                    seconds, _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_or_si256(after, fold), third), atLeastLead(after)));
            }
            heads = _mm256_and_si256(heads, _mm256_or_si256(seconds, atLeastLead(next)));
        }
        const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(atLeastLead(here), heads)));
        if (bits != 0) {
            return bits;
        }
    }
    return 0;
}

// Guards `wideBlocks`, whose instructions would fault on a processor without AVX2. The static
// local asks the processor once.
bool hasWideLanes() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}
#endif

} // namespace

FoldingCandidateScanner::FoldingCandidateScanner(const EditorLiteralMatcher& matcher, std::span<const uint8_t> buffer)
    : matcher_(matcher), buffer_(buffer) {
    const std::vector<uint8_t>& needle = matcher.needle;
    fold_ = matcher.caseInsensitive ? 0x20 : 0x00;
    needleBytes_ = static_cast<int>(std::min<std::size_t>(needle.size(), 3));
    first_ = needle.empty() ? 0 : needle[0];
    second_ = needle.size() > 1 ? needle[1] : 0;
    third_ = needle.size() > 2 ? needle[2] : 0;
#if defined(__x86_64__)
    wide_ = hasWideLanes();
#endif
}

// Needs `position` + 34 bytes inside the buffer. The first sixteen positions fill bits 0 to 15,
// the next sixteen bits 16 to 31.
uint32_t FoldingCandidateScanner::blockBits(int64_t position) const {
    const LaneTest test{fold_, first_, second_, third_, needleBytes_};
    const uint8_t* at = buffer_.data() + position;
    return sixteenBits(at, test) | (sixteenBits(at + 16, test) << 16);
}

std::optional<int64_t> FoldingCandidateScanner::next(int64_t from, int64_t limit) {
    const int64_t size = static_cast<int64_t>(buffer_.size());
    if (buffer_.data() == nullptr || needleBytes_ == 0 || from < 0) {
        return matcher_.nextCandidate(buffer_, from, limit);
    }
    if (blockStart_ >= 0 && from >= blockStart_ && from < blockStart_ + blockPositions) {
        // Drops candidates before `from`. With a block at 64, bits 5 and 9 set and `from` 70, the
        // shift by 6 clears bit 5 and the answer is 73. The range check keeps the shift below 32,
        // and `limit` needs no test because the block was accepted only when it ended within it.
        const uint32_t remaining = blockBits_ & (~0u << (from - blockStart_));
        if (remaining != 0) {
            return blockStart_ + std::countr_zero(remaining);
        }
        from = blockStart_ + blockPositions;
    }
#if defined(__x86_64__)
    if (wide_) {
        const LaneTest test{fold_, first_, second_, third_, needleBytes_};
        const uint32_t bits = wideBlocks(buffer_.data(), from, size, limit, test);
        if (bits != 0) {
            blockStart_ = from;
            blockBits_ = bits;
            return from + std::countr_zero(bits);
        }
    }
#endif
    while (from + blockReach <= size && from + blockPositions <= limit) {
        blockStart_ = from;
        blockBits_ = blockBits(from);
        if (blockBits_ != 0) {
            return from + std::countr_zero(blockBits_);
        }
        from += blockPositions;
    }
    // Forgets the block so that a later call cannot answer from a mask that no longer matches
    // where the search stands.
    blockStart_ = -1;
    return matcher_.nextCandidate(buffer_, from, limit);
}

} // namespace velto
