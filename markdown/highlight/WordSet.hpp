#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// An immutable-after-building set of words, looked up by UTF-16 views of the
// text without allocating: open addressing over a power-of-two table, with a
// quick rejection by length and by first unit.
// Invariants: `slots_` has at least twice as many entries as `words_`; each
// word occupies exactly one slot; words are unique.
class WordSet {
public:
    WordSet() = default;
    WordSet(std::initializer_list<std::string_view> words);

    // Adds a word (ASCII or UTF-8); a word already present is not added twice.
    void insert(std::string_view word);
    void insert(std::u16string_view word);

    bool contains(std::u16string_view word) const;
    bool contains(std::string_view word) const;

    std::size_t size() const { return words_.size(); }
    bool isEmpty() const { return words_.empty(); }
    // The words in the order they were added.
    const std::vector<std::u16string>& words() const { return words_; }

    // Equal when both hold the same words, in any order.
    friend bool operator==(const WordSet& lhs, const WordSet& rhs);

private:
    static uint64_t hashOf(std::u16string_view word);
    bool mayContain(std::u16string_view word) const;
    void rebuildSlots();

    std::vector<std::u16string> words_;
    std::vector<uint32_t> slots_; // 0 = free, otherwise 1 + index into words_
    uint64_t slotMask_ = 0;
    std::size_t maximumLength_ = 0;
    uint64_t firstUnits_[2] = {0, 0}; // bit per ASCII first unit present
    bool hasNonAsciiFirstUnit_ = false;
};

} // namespace velto
