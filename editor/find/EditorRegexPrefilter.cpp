/*
 * Finds stretches of a document in which no match attempt can survive its second scalar, and works
 * out how many matcher steps those stretches would have cost. `make` expands the program's start,
 * and then what follows each first consumer, into small sets of ASCII first bytes and
 * continuations. Once a filter exists, `setFollowSteps` must supply the measured cost for each
 * first byte before the step counts of `skip` mean anything. `skip` then runs through up to three
 * loops, of thirty-two, sixteen and one position at a time, which share one running index and step
 * count.
 */
#include "editor/find/EditorRegexPrefilter.hpp"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif


namespace velto {
namespace {

using Kind = EditorRegexInstruction::Kind;
using ByteLanes::Lanes;

// What a thread at `pc` reaches without consuming: its consumers in order,
// the instructions visited, and whether an accept or an assertion was met.
struct Closure {
    std::vector<int> consumers;
    uint64_t visited = 0;
    bool accepts = false;
    bool asserts = false;
};

// Depth-first walk over an explicit stack. `seen` ends loops in the program and makes an
// instruction reached by two paths count once; negative or out-of-range indices are dropped.
Closure closure(const EditorRegexProgram& program, int pc) {
    Closure result;
    const std::size_t count = program.instructions.size();
    std::vector<bool> seen(count, false);
    std::vector<int> stack{pc};
    while (!stack.empty()) {
        const int entry = stack.back();
        stack.pop_back();
        if (entry < 0 || static_cast<std::size_t>(entry) >= count || seen[static_cast<std::size_t>(entry)]) {
            continue;
        }
        seen[static_cast<std::size_t>(entry)] = true;
        ++result.visited;
        const EditorRegexInstruction& instruction = program.instructions[static_cast<std::size_t>(entry)];
        switch (instruction.kind) {
        case Kind::consume:
            result.consumers.push_back(entry);
            break;
        case Kind::accept:
            result.accepts = true;
            break;
        case Kind::assertion:
            // The walk does not go past an assertion, so `consumers` may be incomplete once this
            // is set. `make` gives up in that case.
            result.asserts = true;
            break;
        case Kind::split:
            // Pushed first so that `next`, the preferred branch, is popped and walked first, which
            // keeps the consumers in priority order.
            stack.push_back(instruction.alternative);
            stack.push_back(instruction.next);
            break;
        case Kind::jump:
            stack.push_back(instruction.next);
            break;
        }
    }
    return result;
}

// `scalar` must be below 128, since the set has just two words. For 'a' (97) this tests bit 33 of
// word 1.
bool contains(const std::array<uint64_t, 2>& set, unsigned scalar) {
    return ((set[scalar >> 6] >> (scalar & 63)) & 1) != 0;
}

// The ASCII scalars of a set, or nothing when there are more than `limit`.
std::optional<std::vector<uint8_t>> members(const std::array<uint64_t, 2>& set, std::size_t limit) {
    std::vector<uint8_t> found;
    for (unsigned scalar = 0; scalar < 128; ++scalar) {
        if (contains(set, scalar)) {
            // Tested before adding, so a set of exactly `limit` scalars is still accepted.
            if (found.size() == limit) {
                return std::nullopt;
            }
            found.push_back(static_cast<uint8_t>(scalar));
        }
    }
    return found;
}

} // namespace

// `sets` is indexed by instruction, so it must reach at least as far as the highest consumer index
// met here. As an example of the cost, a start that is one split leading to two consumers visits 3
// instructions and walks 2 consumers, giving 5 idle steps.
std::optional<EditorRegexPrefilter> EditorRegexPrefilter::make(const EditorRegexProgram& program, AsciiSets sets) {
    const Closure first = closure(program, program.start);
    if (first.accepts || first.asserts || first.consumers.empty()) {
        return std::nullopt;
    }
    EditorRegexPrefilter filter;
    // An idle step on a byte no first consumer takes expands the start's
    // closure and walks its consumers.
    filter.idleSteps_ = first.visited + first.consumers.size();
    // What may follow each first consumer: no accept or assertion within reach.
    std::vector<std::array<uint64_t, 2>> following;
    for (const int consumer : first.consumers) {
        const Closure next = closure(program, program.instructions[static_cast<std::size_t>(consumer)].next);
        if (next.accepts || next.asserts) {
            return std::nullopt;
        }
        std::array<uint64_t, 2> set{};
        for (const int each : next.consumers) {
            set[0] |= sets[static_cast<std::size_t>(each)][0];
            set[1] |= sets[static_cast<std::size_t>(each)][1];
        }
        // Stays parallel to `first.consumers`: entry i belongs to consumer i, which the loop over
        // first bytes relies on.
        following.push_back(set);
        filter.firstSet_[0] |= sets[static_cast<std::size_t>(consumer)][0];
        filter.firstSet_[1] |= sets[static_cast<std::size_t>(consumer)][1];
    }
    const auto firstBytes = members(filter.firstSet_, maximumFirstBytes);
    if (!firstBytes) {
        return std::nullopt;
    }
    for (const uint8_t byte : *firstBytes) {
        First& made = filter.firsts_[filter.firstCount_];
        made.lanes = ByteLanes::splat(byte);
        for (std::size_t index = 0; index < first.consumers.size(); ++index) {
            // Several consumers may take the same byte, so its continuations are the union of what
            // follows each of them. For "cat|cow" both branches begin with 'c', and the set
            // becomes 'a' and 'o'.
            if (contains(sets[static_cast<std::size_t>(first.consumers[index])], byte)) {
                made.continuationSet[0] |= following[index][0];
                made.continuationSet[1] |= following[index][1];
            }
        }
        const auto continuations = members(made.continuationSet, maximumContinuations);
        if (!continuations) {
            return std::nullopt;
        }
        for (const uint8_t next : *continuations) {
            made.continuationValues[made.continuationCount] = next;
            made.continuations[made.continuationCount++] = ByteLanes::splat(next);
        }
        // Bytes that are not first bytes keep index 0, which looks like a valid entry. Check
        // `firstSet_` before reading `firstIndex_`.
        filter.firstIndex_[byte] = static_cast<int8_t>(filter.firstCount_);
        filter.firstValues_[filter.firstCount_++] = byte;
    }
    filter.refreshExtra();
    return filter;
}

// `first` is a position in `firstBytes()`, not a byte value. The wide table is rebuilt as well,
// because two cases of a letter share an entry only while their costs agree.
void EditorRegexPrefilter::setFollowSteps(std::size_t first, uint64_t steps) {
    followSteps_[firstValues_[first]] = steps;
    refreshExtra();
}

void EditorRegexPrefilter::refreshExtra() {
    sameExtra_ = true;
    for (std::size_t k = 0; k < firstCount_; ++k) {
        // May wrap below zero, for instance while a follow cost is still 0. That is harmless:
        // unsigned addition of `idleSteps_` later wraps back to the exact follow cost.
        extra_[k] = followSteps_[firstValues_[k]] - idleSteps_;
        sameExtra_ = sameExtra_ && extra_[k] == extra_[0];
    }
    const auto isLetter = [](unsigned byte) { return (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z'; };
    // Marks first bytes that already have a wide entry, either their own or one shared with their
    // other case.
    std::array<bool, maximumFirstBytes> taken{};
    wideFirstCount_ = 0;
    for (std::size_t k = 0; k < firstCount_; ++k) {
        if (taken[k]) {
            continue;
        }
        taken[k] = true;
        const uint8_t byte = firstValues_[k];
        const First& first = firsts_[k];
        WideFirst& made = wideFirsts_[wideFirstCount_++];
        made = WideFirst{};
        made.extra = extra_[k];
        uint8_t compared = byte;
        if (isLetter(byte) && contains(firstSet_, byte ^ 0x20u)) {
            const auto other = static_cast<std::size_t>(firstIndex_[byte ^ 0x20u]);
            // A shared entry has a single continuation list and a single cost, so both must be
            // equal before the two cases can be joined.
            if (!taken[other] && firsts_[other].continuationSet == first.continuationSet &&
                extra_[other] == extra_[k]) {
                taken[other] = true;
                made.caseless = true;
                // The text side is compared with 0x20 set, so the lanes must hold the lower case;
                // an upper-case value would never match.
                compared = byte | 0x20;
            }
        }
        made.lanes = ByteLanes::splat(compared);
        for (std::size_t c = 0; c < first.continuationCount; ++c) {
            // For 't' and 'T' as continuations, 'T' (0x54) is passed over and 't' (0x74) is stored
            // as caseless. A letter present in one case only is stored as it is and compared
            // exactly.
            const uint8_t next = first.continuationValues[c];
            const bool paired = isLetter(next) && contains(first.continuationSet, next ^ 0x20u);
            if (paired && (next & 0x20) == 0) {
                // Its lower case stands for both.
                continue;
            }
            made.continuationCaseless[made.continuationCount] = paired;
            made.continuations[made.continuationCount++] = ByteLanes::splat(next);
        }
    }
}

// Returns the lowest such byte. Excluding first bytes matters for measuring, because one would
// begin an attempt of its own and alter the step.
std::optional<uint8_t> EditorRegexPrefilter::deadByteAfter(std::size_t first) const {
    for (unsigned scalar = 0; scalar < 128; ++scalar) {
        if (!contains(firstSet_, scalar) && !contains(firsts_[first].continuationSet, scalar)) {
            return static_cast<uint8_t>(scalar);
        }
    }
    return std::nullopt;
}

// `limit` must not exceed `bytes.size()`, since the last loop checks only `limit` before reading.
// The byte before `from` must not have left an attempt alive, or the first step would be charged
// wrongly.
EditorRegexPrefilter::Skip EditorRegexPrefilter::skip(std::span<const uint8_t> bytes, std::size_t from,
                                                      std::size_t limit) const {
    using namespace ByteLanes;
    Skip result{from, 0};
    std::size_t index = from;
    const uint8_t* data = bytes.data();
#if defined(__x86_64__)
    // The processor is asked once, on the first call, and the answer is kept.
    static const bool wide = __builtin_cpu_supports("avx2");
    // When this returns false, `index` and `result.steps` may still have moved on, and the loops
    // below continue from there.
    if (wide && skipWide(data, bytes.size(), limit, index, result.steps)) {
        result.to = index;
        return result;
    }
#endif
    // Sixteen positions at a time, each with the byte after it. The byte
    // before `index` never begins a live attempt, so the first position's
    // step costs `idleSteps_`, and so does every step after a byte that is
    // not a first byte.
    while (index + 17 <= bytes.size() && index < limit) {
        const Lanes here = load(data + index);
        // Reads as far as `index + 16`, which is why a block needs 17 bytes rather than 16.
        const Lanes after = load(data + index + 1);
        // Candidates: a non-ASCII byte at or after the position, or a first
        // byte followed by a byte that continues it.
        uint32_t candidates = highBits(here) | highBits(after);
        uint32_t firsts = 0;
        for (std::size_t k = 0; k < firstCount_; ++k) {
            const First& first = firsts_[k];
            const uint32_t at = equalBits(here, first.lanes);
            if (at == 0) {
                continue;
            }
            uint32_t continues = 0;
            for (std::size_t c = 0; c < first.continuationCount; ++c) {
                continues |= equalBits(after, first.continuations[c]);
            }
            candidates |= at & continues;
            firsts |= at;
        }
        // The lowest set bit is the number of positions before the first candidate. Zero is
        // handled apart because `__builtin_ctz(0)` is undefined.
        uint32_t lanes = candidates != 0 ? static_cast<uint32_t>(__builtin_ctz(candidates)) : 16;
        const bool capped = lanes >= limit - index;
        if (capped) {
            lanes = static_cast<uint32_t>(limit - index);
        }
        // Never end just after a first byte (a block may end on a run of
        // them; the next block starts there).
        while (lanes > 0 && ((firsts >> (lanes - 1)) & 1) != 0) {
            // With the pattern "ab" and the text "xxaab", the candidate is position 3, but
            // position 2 is also an 'a', so `lanes` drops from 3 to 2.
            --lanes;
        }
        // Charges every position as idle, then adds the difference for each first byte inside. As
        // the last skipped byte is not a first byte, the step after each of them is inside the
        // skip too. With 5 idle steps and a follow cost of 7, five bytes holding one first byte
        // cost 25 + 2 = 27.
        result.steps += lanes * idleSteps_;
        for (uint32_t inside = firsts & ((1u << lanes) - 1); inside != 0; inside &= inside - 1) {
            result.steps += followSteps_[data[index + static_cast<std::size_t>(__builtin_ctz(inside))]] - idleSteps_;
        }
        index += lanes;
        // `lanes` is 0 without a candidate when the whole block consists of first bytes. Returning
        // then is needed, since another round would read the same block forever.
        if (candidates != 0 || lanes == 0 || capped) {
            result.to = index;
            return result;
        }
    }
    // The rest, one position at a time: a run of first bytes, each not
    // continued by the next, ends at a byte that is not a first byte.
    while (index < limit) {
        const uint8_t byte = data[index];
        if (byte >= 0x80) {
            break;
        }
        if (!contains(firstSet_, byte)) {
            result.steps += idleSteps_;
            ++index;
            continue;
        }
        // The first byte of the run follows an idle position, so its own step costs `idleSteps_`;
        // each later step costs the follow amount of the byte before it. With costs 5 and 7, "aax"
        // comes to 5 + 7 + 7 = 19.
        uint64_t run = idleSteps_;
        std::size_t last = index;
        bool ends = false;
        while (last + 1 < limit) {
            const uint8_t next = data[last + 1];
            if (next >= 0x80 ||
                contains(firsts_[static_cast<std::size_t>(firstIndex_[data[last]])].continuationSet, next)) {
                break;
            }
            run += followSteps_[data[last]];
            if (!contains(firstSet_, next)) {
                ends = true;
                break;
            }
            ++last;
        }
        // The run met a continuation, a non-ASCII byte or the limit. Its steps are dropped and
        // `index` stays at its start, so the stream resumes there while still idle.
        if (!ends) {
            break;
        }
        result.steps += run;
        // `last` is the final first byte and `last + 1` the byte that ended the run; both are
        // covered by `run`.
        index = last + 2;
    }
    result.to = index;
    return result;
}

#if defined(__x86_64__)
namespace {

// Sixteen lanes repeated over thirty-two.
__attribute__((target("avx2"))) inline __m256i wide(const Lanes& lanes) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&lanes)));
}

} // namespace

// Must be called only on a processor with AVX2. `index` and `steps` are updated in step with each
// other whichever value is returned.
__attribute__((target("avx2"))) bool EditorRegexPrefilter::skipWide(const uint8_t* data, std::size_t size,
                                                                    std::size_t limit, std::size_t& index,
                                                                    uint64_t& steps) const {
    // The same rule as the sixteen-lane blocks of `skip`, without a branch
    // per first byte: every first byte and continuation is compared in every
    // block.
    uint32_t at[maximumFirstBytes];
    while (index + 33 <= size && index < limit) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + index));
        const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + index + 1));
        const __m256i caseBit = _mm256_set1_epi8(0x20);
        // Used just for entries marked caseless. Setting the bit on other bytes would confuse
        // pairs such as '@' and '`'.
        const __m256i hereLower = _mm256_or_si256(here, caseBit);
        const __m256i afterLower = _mm256_or_si256(after, caseBit);
        // The movemask below reads only the top bit of each lane. Non-ASCII bytes have it set
        // already and a successful comparison sets all bits, so both kinds of candidate end up in
        // one mask.
        __m256i live = _mm256_or_si256(here, after);
        __m256i anyFirst = _mm256_setzero_si256();
        for (std::size_t k = 0; k < wideFirstCount_; ++k) {
            const WideFirst& first = wideFirsts_[k];
            const __m256i isFirst = _mm256_cmpeq_epi8(first.caseless ? hereLower : here, wide(first.lanes));
            __m256i continues = _mm256_setzero_si256();
            for (std::size_t c = 0; c < first.continuationCount; ++c) {
                const __m256i compared = first.continuationCaseless[c] ? afterLower : after;
                continues = _mm256_or_si256(continues, _mm256_cmpeq_epi8(compared, wide(first.continuations[c])));
            }
            live = _mm256_or_si256(live, _mm256_and_si256(isFirst, continues));
            anyFirst = _mm256_or_si256(anyFirst, isFirst);
            // Kept per entry for the case where costs differ. No position matches two entries, so
            // none is charged twice.
            at[k] = static_cast<uint32_t>(_mm256_movemask_epi8(isFirst));
        }
        const uint32_t candidates = static_cast<uint32_t>(_mm256_movemask_epi8(live));
        const uint32_t firsts = static_cast<uint32_t>(_mm256_movemask_epi8(anyFirst));
        uint32_t lanes = candidates != 0 ? static_cast<uint32_t>(__builtin_ctz(candidates)) : 32;
        const bool capped = lanes >= limit - index;
        if (capped) {
            lanes = static_cast<uint32_t>(limit - index);
        }
        // Back off the first bytes at the end.
        const uint32_t others = ~firsts & static_cast<uint32_t>((uint64_t{1} << lanes) - 1);
        // Ends just past the highest position that is not a first byte. With `lanes` 5 and first
        // bytes at 3 and 4, `others` is 0b00111 and the result is 32 - 29 = 3. Zero is kept away
        // from `__builtin_clz`, which is undefined for it.
        lanes = others != 0 ? 32 - static_cast<uint32_t>(__builtin_clz(others)) : 0;
        // Shifted in 64 bits because `lanes` can be 32, a shift a 32-bit value does not allow.
        const uint32_t settled = static_cast<uint32_t>((uint64_t{1} << lanes) - 1);
        steps += lanes * idleSteps_;
        // With one common extra cost a single population count is enough; otherwise each entry's
        // positions are counted and weighted separately.
        if (sameExtra_) {
            steps += static_cast<uint64_t>(__builtin_popcount(firsts & settled)) * extra_[0];
        } else {
            for (std::size_t k = 0; k < wideFirstCount_; ++k) {
                steps += static_cast<uint64_t>(__builtin_popcount(at[k] & settled)) * wideFirsts_[k].extra;
            }
        }
        index += lanes;
        if (candidates != 0 || lanes == 0 || capped) {
            return true;
        }
    }
    // Fewer than 33 bytes remain, or `index` was already at `limit`; no candidate has been met so
    // far.
    return false;
}
#else
bool EditorRegexPrefilter::skipWide(const uint8_t*, std::size_t, std::size_t, std::size_t&, uint64_t&) const {
    return false;
}
#endif

} // namespace velto
