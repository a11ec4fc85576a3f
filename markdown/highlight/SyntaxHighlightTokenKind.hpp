/*
 * Ties each highlight kind to its raw word, in both directions, through one array ordered like the
 * enum. Going from kind to word indexes the array with the enum's number; going back searches the
 * array and turns the index it finds into the kind. The enum's numbers, the array's order and the
 * count must therefore change together.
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

namespace velto {

// What a highlighted token is; the declaration order is part of the interface.
// Raw values are the case names, except `operatorSymbol` ("operator").
enum class SyntaxHighlightTokenKind : uint8_t {
    keyword = 0,
    string = 1,
    escape = 2,
    number = 3,
    comment = 4,
    type = 5,
    function = 6,
    property = 7,
    parameter = 8,
    variable = 9,
    constant = 10,
    builtin = 11,
    tag = 12,
    attribute = 13,
    key = 14,
    preprocessor = 15,
    punctuation = 16,
    operatorSymbol = 17,
    regex = 18,
    addition = 19,
    deletion = 20,
    hunk = 21,
    metadata = 22,
};

// Also sizes the array below: with a count above the number of words the spare entries would be
// empty words, and with one below it the list would not compile.
inline constexpr std::size_t syntaxHighlightTokenKindCount = 23;

inline constexpr std::array<std::string_view, syntaxHighlightTokenKindCount> syntaxHighlightTokenKindRawValues = {
    "keyword",     "string",      "escape",       "number",   "comment",  "type",
    "function",    "property",    "parameter",    "variable", "constant", "builtin",
    "tag",         "attribute",   "key",          "preprocessor", "punctuation", "operator",
    "regex",       "addition",    "deletion",     "hunk",     "metadata",
};

// Indexes without a range check, so `kind` must be a declared value; 17 gives "operator".
constexpr std::string_view rawValue(SyntaxHighlightTokenKind kind) {
    return syntaxHighlightTokenKindRawValues[static_cast<std::size_t>(kind)];
}

template <>
struct RawValues<SyntaxHighlightTokenKind> {
    using Raw = std::string_view;
    // Exact, case-sensitive match of one of the 23 raw values.
    static constexpr std::optional<SyntaxHighlightTokenKind> fromRaw(std::string_view raw) {
        for (std::size_t i = 0; i < syntaxHighlightTokenKindCount; ++i) {
            if (syntaxHighlightTokenKindRawValues[i] == raw) {
                return static_cast<SyntaxHighlightTokenKind>(i);
            }
        }
        return std::nullopt;
    }
};

} // namespace velto
