/*
 * Writes a token kind as its raw word in a JSON string and reads it back; a value that is not a
 * string gives a type mismatch, an unknown word an invalid value.
 */
#include "markdown/highlight/SyntaxHighlightTokenKind.hpp"

#include <nlohmann/json.hpp>

namespace velto {

nlohmann::json encodeSyntaxHighlightTokenKind(SyntaxHighlightTokenKind kind) {
    return nlohmann::json(std::string(rawValue(kind)));
}

std::expected<SyntaxHighlightTokenKind, DecodingError> decodeSyntaxHighlightTokenKind(const nlohmann::json& json) {
    if (!json.is_string()) {
        return std::unexpected(DecodingError::typeMismatch);
    }
    auto kind = fromRaw<SyntaxHighlightTokenKind>(json.get_ref<const std::string&>());
    if (!kind) {
        return std::unexpected(DecodingError::invalidValue);
    }
    return *kind;
}

} // namespace velto
