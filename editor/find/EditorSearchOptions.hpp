#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace velto {

// The options of a search, an option set over a 32-bit raw value. The empty
// set is a literal, case-insensitive, diacritic-insensitive search of any
// occurrence.
struct EditorSearchOptions {
    uint32_t rawValue = 0;

    // Letters match only in the same case.
    static const EditorSearchOptions caseSensitive;
    // Diacritics must match; otherwise they and combining marks are ignored.
    static const EditorSearchOptions diacriticSensitive;
    // A match counts only between non-word characters.
    static const EditorSearchOptions wholeWord;
    // The query is a regular expression.
    static const EditorSearchOptions regularExpression;

    constexpr EditorSearchOptions() = default;
    constexpr explicit EditorSearchOptions(uint32_t raw) : rawValue(raw) {}
    // The union of the members listed.
    constexpr EditorSearchOptions(std::initializer_list<EditorSearchOptions> members) {
        for (EditorSearchOptions member : members) {
            rawValue |= member.rawValue;
        }
    }

    constexpr bool isEmpty() const { return rawValue == 0; }
    // Every member of `other` is present (true for the empty set).
    constexpr bool contains(EditorSearchOptions other) const {
        return (rawValue & other.rawValue) == other.rawValue;
    }
    constexpr bool isSubset(EditorSearchOptions of) const { return of.contains(*this); }
    constexpr bool isSuperset(EditorSearchOptions of) const { return contains(of); }
    constexpr bool isDisjoint(EditorSearchOptions with) const { return (rawValue & with.rawValue) == 0; }

    constexpr EditorSearchOptions unionWith(EditorSearchOptions other) const {
        return EditorSearchOptions(rawValue | other.rawValue);
    }
    constexpr EditorSearchOptions intersection(EditorSearchOptions other) const {
        return EditorSearchOptions(rawValue & other.rawValue);
    }
    constexpr EditorSearchOptions symmetricDifference(EditorSearchOptions other) const {
        return EditorSearchOptions(rawValue ^ other.rawValue);
    }

    // Adds the members; true when none of them was present before.
    constexpr bool insert(EditorSearchOptions members) {
        const bool wasAbsent = isDisjoint(members);
        rawValue |= members.rawValue;
        return wasAbsent;
    }
    // Removes the members; answers those that were present, nothing when none was.
    constexpr std::optional<EditorSearchOptions> remove(EditorSearchOptions members) {
        const EditorSearchOptions present = intersection(members);
        rawValue &= ~members.rawValue;
        if (present.isEmpty()) {
            return std::nullopt;
        }
        return present;
    }
    // Adds the members; answers those that were already present, nothing when none was.
    constexpr std::optional<EditorSearchOptions> update(EditorSearchOptions members) {
        const EditorSearchOptions present = intersection(members);
        rawValue |= members.rawValue;
        if (present.isEmpty()) {
            return std::nullopt;
        }
        return present;
    }

    friend constexpr EditorSearchOptions operator|(EditorSearchOptions left, EditorSearchOptions right) {
        return left.unionWith(right);
    }
    friend constexpr EditorSearchOptions operator&(EditorSearchOptions left, EditorSearchOptions right) {
        return left.intersection(right);
    }
    friend constexpr EditorSearchOptions operator^(EditorSearchOptions left, EditorSearchOptions right) {
        return left.symmetricDifference(right);
    }
    constexpr EditorSearchOptions& operator|=(EditorSearchOptions other) { return *this = *this | other; }
    constexpr EditorSearchOptions& operator&=(EditorSearchOptions other) { return *this = *this & other; }
    constexpr EditorSearchOptions& operator^=(EditorSearchOptions other) { return *this = *this ^ other; }

    friend constexpr bool operator==(EditorSearchOptions, EditorSearchOptions) = default;
};

inline constexpr EditorSearchOptions EditorSearchOptions::caseSensitive{1u};
inline constexpr EditorSearchOptions EditorSearchOptions::diacriticSensitive{2u};
inline constexpr EditorSearchOptions EditorSearchOptions::wholeWord{4u};
inline constexpr EditorSearchOptions EditorSearchOptions::regularExpression{8u};

} // namespace velto
