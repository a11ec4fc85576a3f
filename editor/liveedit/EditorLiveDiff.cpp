/*
 * Finds where two mapped texts differ and reports the differences as baseline ranges with
 * replacement lengths. diff strips the common prefix and suffix, then tries to split the middle
 * into smaller changes at anchors found in both texts. diffPrefix takes only the start of the
 * changed text and realigns it by finding its last bytes in the baseline, falling back to the
 * plain scan. prefixMatches compares the first bytes directly. Budgets cap the prefix and suffix
 * scan and the size of a replacement.
 */
#include "editor/liveedit/EditorLiveDiff.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "editor/liveedit/LiveDiffAnchors.hpp"
#include "editor/liveedit/LiveDiffScan.hpp"

namespace velto::EditorLiveEdits {

namespace {

using Bytes = std::span<const uint8_t>;
using LiveDiffScan::commonPrefix;
using LiveDiffScan::commonSuffix;

constexpr uint64_t scanBudget = static_cast<uint64_t>(maximumScanBytes);
constexpr uint64_t patchBudget = static_cast<uint64_t>(maximumPatchBytes);
constexpr uint64_t tailBytes = 96;

// Prefix and suffix scan under the comparison budget.
EditorLiveDiffResult basicDiff(Bytes baseline, Bytes changed) {
    const uint64_t shorter = std::min(baseline.size(), changed.size());
    const uint64_t prefixLimit = std::min(shorter, scanBudget);
    const uint64_t p = shorter == 0 ? 0 : commonPrefix(baseline.data(), changed.data(), prefixLimit);
    // The whole budget went by without a difference, so nothing can be said about the rest.
    if (p == prefixLimit && shorter > scanBudget) return EditorLiveDiffResult::limitExceeded();
    if (p == baseline.size() && p == changed.size()) return EditorLiveDiffResult::unchanged();

    // Every suffix comparison takes one from what the prefix left of the budget.
    const uint64_t budget = scanBudget - p;
    // The suffix may not reach back into the prefix: for "aa" and "aaa" the prefix takes 2, room
    // is 0, and the result is an insertion of 1 byte at 2.
    const uint64_t room = shorter - p;
    const uint64_t limit = std::min(room, budget);
    const uint64_t suffix =
        limit == 0 ? 0 : commonSuffix(baseline.data(), baseline.size(), changed.data(), changed.size(), limit);
    // A suffix that stops short of room cost one more comparison, the one that failed. If it
    // stopped only because the budget ran out, suffix + 1 exceeds the budget and the result is a
    // limit, not a guessed range.
    const uint64_t comparisons = suffix < room ? suffix + 1 : room;
    if (comparisons > budget) return EditorLiveDiffResult::limitExceeded();

    const uint64_t baselineEnd = baseline.size() - suffix;
    const uint64_t changedEnd = changed.size() - suffix;
    // Only the new bytes are limited here; a deletion may be of any size.
    if (changedEnd - p > patchBudget) return EditorLiveDiffResult::limitExceeded();
    return EditorLiveDiffResult::change({{p, baselineEnd}, changedEnd - p});
}

// A segment between anchors without its common prefix and suffix; nothing
// when no byte differs.
std::optional<EditorLiveExternalChange> trimmedSegment(Bytes baseline, uint64_t baselineStart, uint64_t baselineEnd,
                                                       Bytes changed, uint64_t changedStart, uint64_t changedEnd) {
    const uint8_t* b = baseline.data() + baselineStart;
    const uint8_t* c = changed.data() + changedStart;
    uint64_t baselineLength = baselineEnd - baselineStart;
    uint64_t changedLength = changedEnd - changedStart;
    const uint64_t prefix = commonPrefix(b, c, std::min(baselineLength, changedLength));
    b += prefix;
    c += prefix;
    baselineLength -= prefix;
    changedLength -= prefix;
    // The suffix is measured on what the prefix left, so for segments "abXcd" and "abYZcd" at
    // baseline 100 the change is [102, 103) with 2 bytes.
    const uint64_t suffix = commonSuffix(b, baselineLength, c, changedLength, std::min(baselineLength, changedLength));
    baselineLength -= suffix;
    changedLength -= suffix;
    if (baselineLength == 0 && changedLength == 0) return std::nullopt;
    const uint64_t lower = baselineStart + prefix;
    return EditorLiveExternalChange{{lower, lower + baselineLength}, changedLength};
}

// The texts agree up to p, so p is the start of the middle in both, and anchors are offsets from
// it.
EditorLiveDiffResult refined(Bytes baseline, Bytes changed, const EditorLiveExternalChange& single) {
    using LiveDiffAnchors::windowBytes;
    const uint64_t p = single.baseRange.lowerBound;
    const uint64_t q = single.baseRange.upperBound;
    const uint64_t r = single.replacementByteCount;
    const uint64_t baselineMiddle = q - p;
    if (baselineMiddle < windowBytes || r < windowBytes || baselineMiddle + r > scanBudget) {
        return EditorLiveDiffResult::change(single);
    }
    const auto kept = LiveDiffAnchors::anchors(baseline.subspan(p, baselineMiddle), changed.subspan(p, r));
    if (kept.empty()) return EditorLiveDiffResult::change(single);

    std::vector<EditorLiveExternalChange> changes;
    uint64_t baselineStart = p;
    uint64_t changedStart = p;
    auto addSegment = [&](uint64_t baselineEnd, uint64_t changedEnd) {
        if (auto change = trimmedSegment(baseline, baselineStart, baselineEnd, changed, changedStart, changedEnd)) {
            changes.push_back(*change);
        }
    };
    // Needs anchors ascending and apart in both texts: each segment runs from the end of the last
    // anchor window to the start of the next, and the windowBytes of an anchor itself are taken as
    // equal.
    for (const LiveDiffAnchors::Anchor& anchor : kept) {
        addSegment(p + anchor.baseline, p + anchor.changed);
        baselineStart = p + anchor.baseline + windowBytes;
        changedStart = p + anchor.changed + windowBytes;
    }
    addSegment(q, p + r);
    if (changes.empty()) return EditorLiveDiffResult::unchanged();
    if (changes.size() == 1) return EditorLiveDiffResult::change(changes.front());
    return EditorLiveDiffResult::changes(std::move(changes));
}

// The single start in baseline[from, end - 96] where `tail` (96 bytes)
// occurs, or nothing when it occurs nowhere or more than once.
std::optional<uint64_t> uniqueTailPosition(Bytes baseline, uint64_t from, const uint8_t* tail) {
    constexpr uint64_t base = 257;
    // The weight of a window's first byte, by which the roll below takes it out again; the
    // unsigned arithmetic wraps modulo 2^64 throughout, so the results stay comparable.
    uint64_t leading = 1; // 257^95
    for (uint64_t index = 1; index < tailBytes; ++index) leading *= base;
    auto hashOf = [&](const uint8_t* window) {
        uint64_t hash = 0;
        for (uint64_t index = 0; index < tailBytes; ++index) hash = hash * base + window[index];
        return hash;
    };
    const uint64_t wanted = hashOf(tail);
    // The caller must ensure at least 96 baseline bytes and a from no later than lastStart;
    // otherwise this subtraction wraps or the loop misses its end.
    const uint64_t lastStart = baseline.size() - tailBytes;
    const uint8_t* bytes = baseline.data();
    uint64_t hash = hashOf(bytes + from);
    std::optional<uint64_t> found;
    for (uint64_t start = from;; ++start) {
        // Equal hashes may come from different bytes, so memcmp decides.
        if (hash == wanted && std::memcmp(bytes + start, tail, tailBytes) == 0) {
            if (found) return std::nullopt;
            found = start;
        }
        // Leaving before the roll keeps bytes[start + 96] from being read past the end.
        if (start == lastStart) break;
        hash = (hash - bytes[start] * leading) * base + bytes[start + tailBytes];
    }
    return found;
}

} // namespace

EditorLiveDiffResult diff(const VeltoMappedDocument& baseline, const VeltoMappedDocument& changed) {
    return baseline.withUnsafeBytes([&](Bytes baselineBytes) {
        return changed.withUnsafeBytes([&](Bytes changedBytes) {
            EditorLiveDiffResult single = basicDiff(baselineBytes, changedBytes);
            if (single.kind() != EditorLiveDiffResult::Kind::change) return single;
            return refined(baselineBytes, changedBytes, single.externalChanges()->front());
        });
    });
}

EditorLiveDiffResult diffPrefix(const VeltoMappedDocument& baseline, const VeltoMappedDocument& changed,
                                uint64_t maximumBytes) {
    return baseline.withUnsafeBytes([&](Bytes baselineBytes) {
        return changed.withUnsafeBytes([&](Bytes changedBytes) {
            const Bytes baselineWindow = baselineBytes.first(std::min<uint64_t>(baselineBytes.size(), maximumBytes));
            const Bytes changedWindow = changedBytes.first(std::min<uint64_t>(changedBytes.size(), maximumBytes));
            const uint64_t compared = std::min({baselineWindow.size(), changedWindow.size(), scanBudget});
            uint64_t p = compared == 0 ? 0 : commonPrefix(baselineWindow.data(), changedWindow.data(), compared);
            // Equality here speaks for the windows only, not for what follows them.
            if (p == baselineWindow.size() && p == changedWindow.size()) return EditorLiveDiffResult::unchanged();

            const uint64_t changedLength = changedWindow.size();
            if (changedLength - p >= tailBytes && baselineBytes.size() >= tailBytes &&
                baselineBytes.size() - tailBytes >= p) {
                const uint8_t* tail = changedWindow.data() + changedLength - tailBytes;
                // The tail is sought in the whole baseline, not the window, since a change shifts
                // what the window's end lines up with. With 50 bytes inserted at 200 and a window
                // of 1000, the tail at 904 is found at 854; walking back gives m = 200 and t =
                // 250, a 50-byte insertion at 200.
                if (auto position = uniqueTailPosition(baselineBytes, p, tail)) {
                    uint64_t m = *position;
                    uint64_t t = changedLength - tailBytes;
                    while (p < t && p < m && baselineBytes[m - 1] == changedWindow[t - 1]) {
                        --m;
                        --t;
                    }
                    if (t - p <= patchBudget) return EditorLiveDiffResult::change({{p, m}, t - p});
                }
            }
            return basicDiff(baselineWindow, changedWindow);
        });
    });
}

// False does not prove a difference: it also covers a range over the scan budget or past the end
// of either text.
bool prefixMatches(const VeltoMappedDocument& baseline, const VeltoMappedDocument& changed, uint64_t through) {
    if (through == 0) return true;
    if (through > scanBudget) return false;
    return baseline.withUnsafeBytes([&](Bytes baselineBytes) {
        return changed.withUnsafeBytes([&](Bytes changedBytes) {
            if (baselineBytes.size() < through || changedBytes.size() < through) return false;
            return std::memcmp(baselineBytes.data(), changedBytes.data(), through) == 0;
        });
    });
}

} // namespace velto::EditorLiveEdits
