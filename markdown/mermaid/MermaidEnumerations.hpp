/*
 * Defines the enumerations of the diagram model and ties each to its raw strings. An enumerator's
 * number is the index of its name in a constant array: `name` indexes the array to get the string,
 * and `find` searches it to get the enumerator back. `Table` picks the array for a type, and the
 * `rawValue` overloads and `RawValues` specializations expose both directions to generic code such
 * as the JSON conversion. Reordering enumerators or names on one side only would change what
 * stored strings mean.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "markdown/syntax/DecodingError.hpp"
#include "markdown/syntax/RawValue.hpp"
#include "markdown/syntax/RawValueJson.hpp"

// The enumerations of the Mermaid diagram model. Raw values are the case
// names, except `MermaidDirection` ("TD", "BT", "LR", "RL"); construction
// from a raw value is an exact, case-sensitive match.
namespace velto {

// The raw values are the short header words, so `topDown` is written "TD" and not by its case
// name.
enum class MermaidDirection : uint8_t {
    topDown = 0,
    bottomUp = 1,
    leftRight = 2,
    rightLeft = 3,
};

// `stadium` exists for the renderer; the parser never produces it.
enum class MermaidNodeShape : uint8_t {
    rectangle = 0,
    rounded = 1,
    stadium = 2,
    decision = 3,
    circle = 4,
};

// Describes the line alone; whether the edge has an arrowhead is held separately in
// `MermaidEdge::arrow`.
enum class MermaidEdgeStyle : uint8_t {
    solid = 0,
    dotted = 1,
    thick = 2,
};

// `line` and `arrow` are also the fallbacks that `MermaidMessage` picks from its `arrow` flag when
// it is built without an event.
enum class MermaidMessageTerminator : uint8_t {
    line = 0,
    arrow = 1,
    cross = 2,
    openArrow = 3,
};

enum class MermaidNotePosition : uint8_t {
    left = 0,
    right = 1,
    over = 2,
};

enum class MermaidSequenceControlKind : uint8_t {
    loop = 0,
    alt = 1,
    opt = 2,
    par = 3,
};

// Tells which part of a block a control event marks. `MermaidSequenceEvent::Control` pairs it with
// the kind and the depth.
enum class MermaidSequenceControlBoundary : uint8_t {
    start = 0,
    alternate = 1,
    end = 2,
};

namespace MermaidEnumerationNames {

// Each array must list its names in enumerator order. The sizes are written out by hand: a name
// too many fails to compile, but a name too few compiles and leaves an empty string at the end.
inline constexpr std::array<std::string_view, 4> directions{"TD", "BT", "LR", "RL"};
inline constexpr std::array<std::string_view, 5> nodeShapes{"rectangle", "rounded", "stadium", "decision", "circle"};
inline constexpr std::array<std::string_view, 3> edgeStyles{"solid", "dotted", "thick"};
inline constexpr std::array<std::string_view, 4> messageTerminators{"line", "arrow", "cross", "openArrow"};
inline constexpr std::array<std::string_view, 3> notePositions{"left", "right", "over"};
inline constexpr std::array<std::string_view, 4> controlKinds{"loop", "alt", "opt", "par"};
inline constexpr std::array<std::string_view, 3> controlBoundaries{"start", "alternate", "end"};

// Declared without a body, so using `find` or `name` with an enumeration that has no
// specialization fails at compile time.
template <typename Enumeration>
struct Table;
template <>
struct Table<MermaidDirection> {
    // A reference to the array rather than a copy, with `auto` absorbing the differing array
    // sizes.
    static constexpr const auto& names = directions;
};
template <>
struct Table<MermaidNodeShape> {
    static constexpr const auto& names = nodeShapes;
};
template <>
struct Table<MermaidEdgeStyle> {
    static constexpr const auto& names = edgeStyles;
};
template <>
struct Table<MermaidMessageTerminator> {
    static constexpr const auto& names = messageTerminators;
};
template <>
struct Table<MermaidNotePosition> {
    static constexpr const auto& names = notePositions;
};
template <>
struct Table<MermaidSequenceControlKind> {
    static constexpr const auto& names = controlKinds;
};
template <>
struct Table<MermaidSequenceControlBoundary> {
    static constexpr const auto& names = controlBoundaries;
};

// Scans the names in order and turns the matching index into the enumerator. For "LR" it passes
// "TD" and "BT", stops at index 2 and returns `leftRight`. "TB" is not in the array and gives
// nullopt, although the parser accepts it in a flowchart header.
template <typename Enumeration>
constexpr std::optional<Enumeration> find(std::string_view raw) {
    const auto& names = Table<Enumeration>::names;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (names[index] == raw) {
            return static_cast<Enumeration>(index);
        }
    }
    return std::nullopt;
}

// The value must be a declared enumerator, because its number is used as an index without a range
// check. `decision` is 3 and gives "decision".
template <typename Enumeration>
constexpr std::string_view name(Enumeration value) {
    return Table<Enumeration>::names[static_cast<std::size_t>(value)];
}

} // namespace MermaidEnumerationNames

// One overload per enumeration lets templates call `rawValue(value)` and have the argument type
// choose the table.
constexpr std::string_view rawValue(MermaidDirection value) { return MermaidEnumerationNames::name(value); }
constexpr std::string_view rawValue(MermaidNodeShape value) { return MermaidEnumerationNames::name(value); }
constexpr std::string_view rawValue(MermaidEdgeStyle value) { return MermaidEnumerationNames::name(value); }
constexpr std::string_view rawValue(MermaidMessageTerminator value) { return MermaidEnumerationNames::name(value); }
constexpr std::string_view rawValue(MermaidNotePosition value) { return MermaidEnumerationNames::name(value); }
constexpr std::string_view rawValue(MermaidSequenceControlKind value) { return MermaidEnumerationNames::name(value); }
constexpr std::string_view rawValue(MermaidSequenceControlBoundary value) {
    return MermaidEnumerationNames::name(value);
}

// Generates the `RawValues` specialization that leads from a string to `find`. A new enumeration
// needs its name array, its `Table`, a `rawValue` overload and a line in the list below.
#define VELTO_MERMAID_RAW_VALUES(Enumeration)                                                                        \
    template <>                                                                                                      \
    struct RawValues<Enumeration> {                                                                                  \
        using Raw = std::string_view;                                                                                \
        static constexpr std::optional<Enumeration> fromRaw(Raw raw) {                                               \
            return MermaidEnumerationNames::find<Enumeration>(raw);                                                  \
        }                                                                                                            \
    };
VELTO_MERMAID_RAW_VALUES(MermaidDirection)
VELTO_MERMAID_RAW_VALUES(MermaidNodeShape)
VELTO_MERMAID_RAW_VALUES(MermaidEdgeStyle)
VELTO_MERMAID_RAW_VALUES(MermaidMessageTerminator)
VELTO_MERMAID_RAW_VALUES(MermaidNotePosition)
VELTO_MERMAID_RAW_VALUES(MermaidSequenceControlKind)
VELTO_MERMAID_RAW_VALUES(MermaidSequenceControlBoundary)
#undef VELTO_MERMAID_RAW_VALUES

} // namespace velto
