/*
 * Gives four small math enumerations a two-way mapping between enumerator and text. Each
 * enumeration has a constexpr name table in which the position of a name equals the enumerator's
 * number. The rawValue overloads index that table directly, while the RawValues specializations
 * search it through the shared find template and return an optional. Nothing is stored or
 * allocated at run time, and enumeration and table must be changed together.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <expected>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "markdown/syntax/DecodingError.hpp"
#include "markdown/syntax/RawValue.hpp"
#include "markdown/syntax/RawValueJson.hpp"

// The payload enumerations of math nodes. Raw values are the case names;
// construction from a raw value is an exact, case-sensitive match.
namespace velto {

// The explicit numbers are indexes into the name tables below, so they must start at 0 and run
// without gaps. Inserting or reordering an enumerator means making the same change in its table.
enum class MathStyle : uint8_t {
    roman = 0,
    italic = 1,
    bold = 2,
    sansSerif = 3,
    monospaced = 4,
};

enum class MathAccent : uint8_t {
    hat = 0,
    widehat = 1,
    bar = 2,
    vector = 3,
    dot = 4,
    doubleDot = 5,
    tilde = 6,
    wideTilde = 7,
};

enum class MathEnvironment : uint8_t {
    matrix = 0,
    pmatrix = 1,
    bmatrix = 2,
    Bmatrix = 3,
    vmatrix = 4,
    Vmatrix = 5,
    aligned = 6,
    cases = 7,
};

enum class MathSpacing : uint8_t {
    thin = 0,
    medium = 1,
    thick = 2,
    negativeThin = 3,
    quad = 4,
    qquad = 5,
};

namespace MathEnumerationNames {

// Names stand in enumerator order; the compiler checks the length against the array size, but not
// the order.
inline constexpr std::array<std::string_view, 5> styles{"roman", "italic", "bold", "sansSerif", "monospaced"};
inline constexpr std::array<std::string_view, 8> accents{
    "hat", "widehat", "bar", "vector", "dot", "doubleDot", "tilde", "wideTilde",
};
inline constexpr std::array<std::string_view, 8> environments{
    "matrix", "pmatrix", "bmatrix", "Bmatrix", "vmatrix", "Vmatrix", "aligned", "cases",
};
inline constexpr std::array<std::string_view, 6> spacings{"thin", "medium", "thick", "negativeThin", "quad", "qquad"};

// Scans the table from the front and casts the matching position to the enumeration. With the
// accents table, "bar" matches at index 2 and becomes MathAccent::bar, while "Bar" matches nothing
// and gives nullopt.
template <typename Enumeration, std::size_t count>
constexpr std::optional<Enumeration> find(const std::array<std::string_view, count>& names, std::string_view raw) {
    for (std::size_t index = 0; index < count; ++index) {
        if (names[index] == raw) {
            return static_cast<Enumeration>(index);
        }
    }
    return std::nullopt;
}

} // namespace MathEnumerationNames

// The value must be a declared enumerator, because it is used as an array index without a range
// check.
constexpr std::string_view rawValue(MathStyle style) {
    return MathEnumerationNames::styles[static_cast<std::size_t>(style)];
}
constexpr std::string_view rawValue(MathAccent accent) {
    return MathEnumerationNames::accents[static_cast<std::size_t>(accent)];
}
constexpr std::string_view rawValue(MathEnvironment environment) {
    return MathEnumerationNames::environments[static_cast<std::size_t>(environment)];
}
constexpr std::string_view rawValue(MathSpacing spacing) {
    return MathEnumerationNames::spacings[static_cast<std::size_t>(spacing)];
}

// The eight environments in declaration order.
inline constexpr std::array<MathEnvironment, 8> allMathEnvironments{
    MathEnvironment::matrix,  MathEnvironment::pmatrix, MathEnvironment::bmatrix, MathEnvironment::Bmatrix,
    MathEnvironment::vmatrix, MathEnvironment::Vmatrix, MathEnvironment::aligned, MathEnvironment::cases,
};

// Name lookup for generic code that goes through the RawValues trait; an unknown name yields
// nullopt instead of a default style.
template <>
struct RawValues<MathStyle> {
    using Raw = std::string_view;
    static constexpr std::optional<MathStyle> fromRaw(Raw raw) {
        return MathEnumerationNames::find<MathStyle>(MathEnumerationNames::styles, raw);
    }
};

template <>
struct RawValues<MathAccent> {
    using Raw = std::string_view;
    static constexpr std::optional<MathAccent> fromRaw(Raw raw) {
        return MathEnumerationNames::find<MathAccent>(MathEnumerationNames::accents, raw);
    }
};

template <>
struct RawValues<MathEnvironment> {
    using Raw = std::string_view;
    static constexpr std::optional<MathEnvironment> fromRaw(Raw raw) {
        return MathEnumerationNames::find<MathEnvironment>(MathEnumerationNames::environments, raw);
    }
};

template <>
struct RawValues<MathSpacing> {
    using Raw = std::string_view;
    static constexpr std::optional<MathSpacing> fromRaw(Raw raw) {
        return MathEnumerationNames::find<MathSpacing>(MathEnumerationNames::spacings, raw);
    }
};

} // namespace velto
