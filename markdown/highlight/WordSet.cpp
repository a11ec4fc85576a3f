/*
 * Stores each word once, in the order added, and finds it through a hash table of positions with
 * linear probing. Adding a word first looks it up, then widens the length and first-unit filters
 * that lookups try before hashing, and finally rebuilds the table. Building therefore costs more
 * than looking up. The UTF-8 overloads convert and pass on to the UTF-16 ones.
 */
#include "markdown/highlight/WordSet.hpp"

#include <algorithm>

#include "markdown/base/Utf16.hpp"

namespace velto {


WordSet::WordSet(std::initializer_list<std::string_view> words) {
    for (std::string_view word : words) {
        insert(word);
    }
}

void WordSet::insert(std::string_view word) { insert(std::u16string_view(Utf16::fromUtf8(word))); }

void WordSet::insert(std::u16string_view word) {
    if (contains(word)) {
        return;
    }
    words_.emplace_back(word);
    maximumLength_ = std::max(maximumLength_, word.size());
    if (!word.empty()) {
        if (word[0] < 128) {
            // One bit per ASCII unit: `a` is 97, so it sets bit 33 of the second element.
            firstUnits_[word[0] >> 6] |= uint64_t(1) << (word[0] & 63);
        } else {
            hasNonAsciiFirstUnit_ = true;
        }
    }
    rebuildSlots();
}

uint64_t WordSet::hashOf(std::u16string_view word) {
    uint64_t hash = 0xCBF29CE484222325ull ^ word.size();
    for (char16_t unit : word) {
        hash = (hash ^ unit) * 0x100000001B3ull;
    }
    return hash ^ (hash >> 29);
}

void WordSet::rebuildSlots() {
    std::size_t capacity = 8;
    // Three words need at least 12 slots and get 16. The slots left free are what ends a probe for
    // an absent word.
    while (capacity < words_.size() * 4) {
        capacity *= 2;
    }
    slots_.assign(capacity, 0);
    slotMask_ = capacity - 1;
    for (std::size_t i = 0; i < words_.size(); ++i) {
        uint64_t slot = hashOf(words_[i]) & slotMask_;
        while (slots_[slot] != 0) {
            slot = (slot + 1) & slotMask_;
        }
        slots_[slot] = static_cast<uint32_t>(i + 1);
    }
}

bool WordSet::mayContain(std::u16string_view word) const {
    if (words_.empty() || word.size() > maximumLength_) {
        return false;
    }
    if (word.empty()) {
        return true;
    }
    char16_t first = word[0];
    if (first >= 128) {
        return hasNonAsciiFirstUnit_;
    }
    return (firstUnits_[first >> 6] >> (first & 63)) & 1;
}

bool WordSet::contains(std::u16string_view word) const {
    if (!mayContain(word)) {
        return false;
    }
    // An empty set never gets here, since mayContain rejects it; the table thus exists.
    for (uint64_t slot = hashOf(word) & slotMask_;; slot = (slot + 1) & slotMask_) {
        uint32_t entry = slots_[slot];
        if (entry == 0) {
            return false;
        }
        if (words_[entry - 1] == word) {
            return true;
        }
    }
}

bool WordSet::contains(std::string_view word) const { return contains(std::u16string_view(Utf16::fromUtf8(word))); }

bool operator==(const WordSet& lhs, const WordSet& rhs) {
    if (lhs.size() != rhs.size()) {
        return false;
    }
    // Words are unique, so with equal sizes one direction is enough.
    return std::all_of(lhs.words_.begin(), lhs.words_.end(),
                       [&](const std::u16string& word) { return rhs.contains(std::u16string_view(word)); });
}

} // namespace velto
