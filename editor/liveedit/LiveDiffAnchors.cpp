/*
 * Finds places where two byte ranges hold the same 48-byte window right after a line feed. Each
 * range is hashed into its own index, keys unique in both indexes are joined and checked byte for
 * byte, and the resulting pairs are cut down to a longest chain rising on both sides, then thinned
 * so that kept windows do not overlap. A hash collision can therefore lose an anchor but cannot
 * produce a false one. All working state lives within one call.
 */
#include "editor/liveedit/LiveDiffAnchors.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

namespace velto::LiveDiffAnchors {

namespace {

constexpr uint64_t fnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t fnvPrime = 0x100000001b3ull;

void windowKeys(const uint8_t* bytes, const uint64_t* starts, uint64_t* keys, std::size_t count);

// Window keys to the window's start, with keys seen twice marked. Open
// addressing over a power-of-two table kept at most half full.
class AnchorIndex {
public:
    // Capacity doubles from 64 until it is at least twice the expected keys, and the shift leaves
    // just enough top bits to address it: 100 expected keys give 256 slots and a shift of 64 - 8 =
    // 56.
    explicit AnchorIndex(std::size_t expectedKeys) {
        std::size_t capacity = 64;
        while (capacity < expectedKeys * 2) capacity *= 2;
        slots_.resize(capacity);
        shift_ = 64 - std::countr_zero(capacity);
    }

    void add(uint64_t key, uint64_t start) {
        // Growing before the lookup guarantees a free slot, without which the probe in slotIndex
        // might not end. A 64-slot table holding 32 keys grows here, even if the key turns out to
        // be a repeat.
        if ((count_ + 1) * 2 > slots_.size()) grow();
        Slot& slot = slots_[slotIndex(key)];
        if (slot.occupied) {
            // A repeated key keeps its slot, so it can never look new again, and further repeats
            // change nothing. The count is left alone: it counts distinct keys, repeated ones
            // included.
            slot.unique = false;
            return;
        }
        slot = Slot{key, static_cast<uint32_t>(start), true, true};
        ++count_;
    }

    // The start of a key seen exactly once, or nothing.
    std::optional<uint64_t> uniqueStart(uint64_t key) const {
        const Slot& slot = slots_[slotIndex(key)];
        if (!slot.occupied || !slot.unique) return std::nullopt;
        return slot.start;
    }

    std::size_t count() const { return count_; }

    template <typename Body>
    void forEachUnique(Body&& body) const {
        for (const Slot& slot : slots_) {
            if (slot.occupied && slot.unique) body(slot.key, slot.start);
        }
    }

private:
    // Starts fit 32 bits: a middle is at most maximumScanBytes long.
    struct Slot {
        uint64_t key = 0;
        uint32_t start = 0;
        bool occupied = false;
        bool unique = false;
    };
    // Eight bytes of key, four of start, two flags and two of padding; widening the start to 64
    // bits would break this.
    static_assert(sizeof(Slot) == 16);

    // The slot holding `key`, or the free slot where it belongs.
    std::size_t slotIndex(uint64_t key) const {
        // The top bits of a multiplicative hash: the low bits of the keys of
        // similar lines are alike.
        const std::size_t mask = slots_.size() - 1;
        // The shift leaves as many bits as the capacity needs, so the first index is in range.
        // Collisions probe the following slots, and the mask wraps the probe round to slot 0.
        std::size_t index = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
        while (slots_[index].occupied && slots_[index].key != key) index = (index + 1) & mask;
        return index;
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        // The doubled size needs one more index bit, hence a shift smaller by one. Both must be in
        // place before reinsertion, because slotIndex reads them. Slots are copied whole, so
        // repeated keys stay marked, and the count does not change.
        slots_.assign(old.size() * 2, Slot{});
        --shift_;
        for (const Slot& slot : old) {
            if (slot.occupied) slots_[slotIndex(slot.key)] = slot;
        }
    }

    std::vector<Slot> slots_;
    int shift_ = 0;
    std::size_t count_ = 0;
};

AnchorIndex buildIndex(std::span<const uint8_t> middle) {
    // The first size assumes one line start per 64 bytes; shorter lines make the table grow.
    AnchorIndex index(std::min<std::size_t>(middle.size() / 64, maximumKeys));
    const uint8_t* const bytes = middle.data();
    const uint64_t length = middle.size();
    // A middle of exactly 48 bytes has a single window, at its first byte, and that one follows no
    // line feed.
    if (length <= windowBytes) return index;
    // Searching for feeds only below this offset keeps each window inside the middle. With 100
    // bytes it is 52: the last feed considered is at 51, and its window covers 52 up to 100.
    const uint64_t lastStart = length - windowBytes;
    // Line feeds from the first byte up to the one before the last start,
    // found a batch at a time and hashed four windows abreast.
    constexpr std::size_t batch = 64;
    uint64_t starts[batch];
    uint64_t keys[batch];
    uint64_t at = 0;
    bool more = true;
    while (more && index.count() < maximumKeys) {
        std::size_t found = 0;
        while (found < batch) {
            const void* feed = at < lastStart ? std::memchr(bytes + at, '\n', lastStart - at) : nullptr;
            if (feed == nullptr) {
                more = false;
                break;
            }
            at = static_cast<uint64_t>(static_cast<const uint8_t*>(feed) - bytes) + 1;
            starts[found++] = at;
        }
        windowKeys(bytes, starts, keys, found);
        // The limit is tested again for each key, since a batch can reach it halfway.
        for (std::size_t each = 0; each < found && index.count() < maximumKeys; ++each) index.add(keys[each], starts[each]);
    }
    return index;
}

// The keys of `count` windows; four independent hash chains at a time keep
// the multiplier busy.
void windowKeys(const uint8_t* bytes, const uint64_t* starts, uint64_t* keys, std::size_t count) {
    std::size_t each = 0;
    for (; each + 4 <= count; each += 4) {
        const uint8_t* a = bytes + starts[each];
        const uint8_t* b = bytes + starts[each + 1];
        const uint8_t* c = bytes + starts[each + 2];
        const uint8_t* d = bytes + starts[each + 3];
        uint64_t ha = fnvOffsetBasis, hb = fnvOffsetBasis, hc = fnvOffsetBasis, hd = fnvOffsetBasis;
        for (uint64_t index = 0; index < windowBytes; ++index) {
            ha = (ha ^ a[index]) * fnvPrime;
            hb = (hb ^ b[index]) * fnvPrime;
            hc = (hc ^ c[index]) * fnvPrime;
            hd = (hd ^ d[index]) * fnvPrime;
        }
        keys[each] = ha;
        keys[each + 1] = hb;
        keys[each + 2] = hc;
        keys[each + 3] = hd;
    }
    // The last one to three windows are hashed singly. This must give the same keys as the loop
    // above, because the same line may fall in a group of four in one middle and in the remainder
    // of the other.
    for (; each < count; ++each) keys[each] = windowKey(bytes + starts[each]);
}

} // namespace

// Reads exactly windowBytes bytes, which the caller must make sure exist.
uint64_t windowKey(const uint8_t* window) {
    uint64_t hash = fnvOffsetBasis;
    for (uint64_t index = 0; index < windowBytes; ++index) {
        hash ^= window[index];
        hash *= fnvPrime;
    }
    return hash;
}

std::vector<Anchor> anchors(std::span<const uint8_t> baselineMiddle, std::span<const uint8_t> changedMiddle) {
    const AnchorIndex baselineIndex = buildIndex(baselineMiddle);
    const AnchorIndex changedIndex = buildIndex(changedMiddle);

    std::vector<Anchor> pairs;
    baselineIndex.forEachUnique([&](uint64_t key, uint64_t baselineStart) {
        const std::optional<uint64_t> changedStart = changedIndex.uniqueStart(key);
        if (!changedStart) return;
        // Equal keys do not prove equal bytes, so the windows themselves decide.
        if (std::memcmp(baselineMiddle.data() + baselineStart, changedMiddle.data() + *changedStart, windowBytes) != 0)
            return;
        pairs.push_back({baselineStart, *changedStart});
    });
    // The index yields pairs in slot order, while the chain search below needs ascending baseline
    // starts.
    std::sort(pairs.begin(), pairs.end(), [](Anchor a, Anchor b) {
        return a.baseline != b.baseline ? a.baseline < b.baseline : a.changed < b.changed;
    });

    // Longest chain with strictly increasing changed starts (patience).
    std::vector<std::size_t> tails;
    // For each pair, the index of the pair before it in its chain; -1 marks the beginning of a
    // chain.
    std::vector<std::ptrdiff_t> previous(pairs.size(), -1);
    for (std::size_t index = 0; index < pairs.size(); ++index) {
        // tails[k] is the pair with the smallest changed start that ends a chain of k + 1 pairs,
        // so the changed starts in tails ascend and can be searched by halves. Changed starts 10,
        // 50, 20, 30 leave tails at 10, then 10 50, then 10 20, then 10 20 30, the last being the
        // chain.
        const auto place = std::lower_bound(tails.begin(), tails.end(), pairs[index].changed,
                                            [&](std::size_t tail, uint64_t changed) {
                                                return pairs[tail].changed < changed;
                                            });
        if (place != tails.begin()) previous[index] = static_cast<std::ptrdiff_t>(*(place - 1));
        if (place == tails.end()) {
            tails.push_back(index);
        } else {
            *place = index;
        }
    }
    std::vector<Anchor> chain;
    if (!tails.empty()) {
        // The links lead from the end of the longest chain to its beginning, so the result has to
        // be reversed.
        for (std::ptrdiff_t index = static_cast<std::ptrdiff_t>(tails.back()); index >= 0; index = previous[index]) {
            chain.push_back(pairs[static_cast<std::size_t>(index)]);
        }
        std::reverse(chain.begin(), chain.end());
    }

    std::vector<Anchor> kept;
    for (const Anchor& anchor : chain) {
        // The distance is measured from the last kept pair, not the last one seen: of starts 10,
        // 40 and 60 in both middles, 40 is dropped for lying below 58 and 60 is kept.
        if (!kept.empty() && (anchor.baseline < kept.back().baseline + windowBytes ||
                              anchor.changed < kept.back().changed + windowBytes)) {
            continue;
        }
        kept.push_back(anchor);
    }
    return kept;
}

} // namespace velto::LiveDiffAnchors
