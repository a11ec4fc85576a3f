#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace velto {

// A default key chord: one key-equivalent character (or a function key
// named "F1" to "F35") and a modifier set. Shift is always a modifier,
// never an upper-case or shifted character.
struct VeltoKeyChord {
    // An option set over a signed 64-bit raw value.
    struct Modifiers {
        int64_t rawValue = 0;

        static constexpr int64_t commandBit = 1;
        static constexpr int64_t optionBit = 2;
        static constexpr int64_t shiftBit = 4;
        static constexpr int64_t controlBit = 8;

        static constexpr Modifiers command() { return {commandBit}; }
        static constexpr Modifiers option() { return {optionBit}; }
        static constexpr Modifiers shift() { return {shiftBit}; }
        static constexpr Modifiers control() { return {controlBit}; }

        constexpr Modifiers() = default;
        constexpr Modifiers(int64_t raw) : rawValue(raw) {}
        // The union of the listed members, in any order.
        constexpr Modifiers(std::initializer_list<Modifiers> members) {
            for (Modifiers member : members) rawValue |= member.rawValue;
        }

        constexpr bool isEmpty() const { return rawValue == 0; }
        constexpr bool contains(Modifiers member) const { return (rawValue & member.rawValue) == member.rawValue; }
        constexpr Modifiers unioned(Modifiers other) const { return {rawValue | other.rawValue}; }
        constexpr Modifiers intersection(Modifiers other) const { return {rawValue & other.rawValue}; }
        constexpr Modifiers symmetricDifference(Modifiers other) const { return {rawValue ^ other.rawValue}; }
        constexpr Modifiers subtracting(Modifiers other) const { return {rawValue & ~other.rawValue}; }
        constexpr bool isSubset(Modifiers of) const { return (rawValue & ~of.rawValue) == 0; }
        constexpr bool isDisjoint(Modifiers with) const { return (rawValue & with.rawValue) == 0; }
        constexpr void insert(Modifiers member) { rawValue |= member.rawValue; }
        constexpr void remove(Modifiers member) { rawValue &= ~member.rawValue; }
        constexpr void formUnion(Modifiers other) { rawValue |= other.rawValue; }

        friend constexpr bool operator==(Modifiers, Modifiers) = default;
    };

    std::string key;
    Modifiers modifiers;

    friend bool operator==(const VeltoKeyChord&, const VeltoKeyChord&) = default;
};

} // namespace velto

template <>
struct std::hash<velto::VeltoKeyChord> {
    // Feeds the key, then the modifiers' raw value.
    std::size_t operator()(const velto::VeltoKeyChord& chord) const noexcept {
        std::size_t seed = std::hash<std::string>{}(chord.key);
        const std::size_t modifiers = std::hash<int64_t>{}(chord.modifiers.rawValue);
        return seed ^ (modifiers + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    }
};
