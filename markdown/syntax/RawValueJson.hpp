#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "markdown/syntax/DecodingError.hpp"
#include "markdown/syntax/RawValue.hpp"

namespace velto {

// Coded form of an enumeration with text raw values: its raw value as one
// JSON string. Decoding gives `typeMismatch` for anything but a string and
// `invalidValue` for a string that is no raw value.
template <typename Enumeration>
nlohmann::json encodeRawValue(Enumeration value) {
    return std::string(rawValue(value));
}

template <typename Enumeration>
std::expected<Enumeration, DecodingError> decodeRawValue(const nlohmann::json& json) {
    if (!json.is_string()) {
        return std::unexpected(DecodingError::typeMismatch);
    }
    std::optional<Enumeration> value = fromRaw<Enumeration>(json.get_ref<const std::string&>());
    if (!value) {
        return std::unexpected(DecodingError::invalidValue);
    }
    return *value;
}

} // namespace velto
