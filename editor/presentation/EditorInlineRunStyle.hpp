/*
 * Keeps the inline styles of a run as bits of one 16-bit number, so that sets combine, compare and
 * hash as plain integers. Each named constant owns one bit; a set is built by joining constants
 * and tested with bit masks. The operators |, & and ^ and subtracting return a new set, while
 * insert, remove and |= change the one they are called on. Equality and the hash both rest on the
 * raw value alone, so equal sets hash alike.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace velto {

// The inline style of a run: a set of flags over a 16-bit raw value. The
// text measurer keys its faces on it.
struct EditorInlineRunStyle {
    uint16_t rawValue = 0;

    constexpr EditorInlineRunStyle() = default;
    // Explicit, so a bare integer does not turn into a style in a call or a comparison.
    constexpr explicit EditorInlineRunStyle(uint16_t raw) : rawValue(raw) {}
    // Joins its members: {footnoteChip, link} gives 0x400 | 0x20 = 0x420. A repeated member
    // changes nothing.
    constexpr EditorInlineRunStyle(std::initializer_list<EditorInlineRunStyle> members) {
        for (EditorInlineRunStyle member : members) rawValue |= member.rawValue;
    }

    // Only declared here, because the struct is still incomplete at this point and cannot hold a
    // constexpr value of its own type. The values follow the struct.
    static const EditorInlineRunStyle bold;
    static const EditorInlineRunStyle italic;
    static const EditorInlineRunStyle strikethrough;
    static const EditorInlineRunStyle highlight;
    static const EditorInlineRunStyle code;
    static const EditorInlineRunStyle link;
    static const EditorInlineRunStyle superscript;
    static const EditorInlineRunStyle subscripted;
    static const EditorInlineRunStyle underline;
    static const EditorInlineRunStyle math;
    static const EditorInlineRunStyle footnoteChip;
    static const EditorInlineRunStyle image;

    constexpr bool isEmpty() const { return rawValue == 0; }
    // Asks for all the bits of `other`: 0x3 contains 0x1, but 0x1 does not contain 0x3. The empty
    // style is contained in every style.
    constexpr bool contains(EditorInlineRunStyle other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool isSubset(EditorInlineRunStyle of) const { return (rawValue & ~of.rawValue) == 0; }
    constexpr bool isDisjoint(EditorInlineRunStyle with) const { return (rawValue & with.rawValue) == 0; }
    constexpr void insert(EditorInlineRunStyle member) { rawValue |= member.rawValue; }
    // The complement is taken on a promoted int, so it is narrowed back to 16 bits before masking.
    constexpr void remove(EditorInlineRunStyle member) { rawValue &= static_cast<uint16_t>(~member.rawValue); }
    constexpr EditorInlineRunStyle subtracting(EditorInlineRunStyle other) const {
        return EditorInlineRunStyle(static_cast<uint16_t>(rawValue & ~other.rawValue));
    }

    friend constexpr EditorInlineRunStyle operator|(EditorInlineRunStyle left, EditorInlineRunStyle right) {
        return EditorInlineRunStyle(static_cast<uint16_t>(left.rawValue | right.rawValue));
    }
    friend constexpr EditorInlineRunStyle operator&(EditorInlineRunStyle left, EditorInlineRunStyle right) {
        return EditorInlineRunStyle(static_cast<uint16_t>(left.rawValue & right.rawValue));
    }
    friend constexpr EditorInlineRunStyle operator^(EditorInlineRunStyle left, EditorInlineRunStyle right) {
        return EditorInlineRunStyle(static_cast<uint16_t>(left.rawValue ^ right.rawValue));
    }
    constexpr EditorInlineRunStyle& operator|=(EditorInlineRunStyle other) {
        rawValue |= other.rawValue;
        return *this;
    }

    friend constexpr bool operator==(EditorInlineRunStyle, EditorInlineRunStyle) = default;
};

// Flags must not share a bit. 0x1 to 0x800 are taken, which leaves the top four of the sixteen
// bits for new ones.
inline constexpr EditorInlineRunStyle EditorInlineRunStyle::bold(uint16_t{0x1});
inline constexpr EditorInlineRunStyle EditorInlineRunStyle::italic(uint16_t{0x2});
inline constexpr EditorInlineRunStyle EditorInlineRunStyle::strikethrough(uint16_t{0x4});
inline constexpr EditorInlineRunStyle EditorInlineRunStyle::highlight(uint16_t{0x8});
inline constexpr EditorInlineRunStyle EditorInlineRunStyle::code(uint16_t{0x10});
inline constexpr EditorInlineRunStyle EditorInlineRunStyle::link(uint16_t{0x20});
inline constexpr EditorInlineRunStyle EditorInlineRunStyle::superscript(uint16_t{0x40});
inline constexpr EditorInlineRunStyle EditorInlineRunStyle::subscripted(uint16_t{0x80});
inline constexpr EditorInlineRunStyle EditorInlineRunStyle::underline(uint16_t{0x100});
inline constexpr EditorInlineRunStyle EditorInlineRunStyle::math(uint16_t{0x200});
inline constexpr EditorInlineRunStyle EditorInlineRunStyle::footnoteChip(uint16_t{0x400});
inline constexpr EditorInlineRunStyle EditorInlineRunStyle::image(uint16_t{0x800});

} // namespace velto

template <>
struct std::hash<velto::EditorInlineRunStyle> {
    std::size_t operator()(velto::EditorInlineRunStyle style) const noexcept {
        return std::hash<uint16_t>{}(style.rawValue);
    }
};
