#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "markdown/base/ByteRange.hpp"
#include "markdown/syntax/DecodingError.hpp"

namespace velto {

// Reading fields of keyed JSON forms without exceptions. Keys match by exact,
// case-sensitive name. Integers must be JSON integers (no fractions, no
// booleans, no texts) that fit the target type. An optional key that is
// missing or null reads as absent.
namespace JsonFields {

std::expected<int64_t, DecodingError> asInt64(const nlohmann::json& value);
std::expected<uint64_t, DecodingError> asUInt64(const nlohmann::json& value);

// The object itself must be a JSON object; anything else is a type mismatch.
std::expected<void, DecodingError> requireObject(const nlohmann::json& value);

std::expected<int64_t, DecodingError> requiredInt64(const nlohmann::json& object, std::string_view key);
std::expected<std::optional<int64_t>, DecodingError> optionalInt64(const nlohmann::json& object, std::string_view key);
std::expected<std::string, DecodingError> requiredString(const nlohmann::json& object, std::string_view key);

// A byte range as `[lowerBound, upperBound]`; a reversed range is invalid.
nlohmann::json encodeByteRange(ByteRange range);
std::expected<ByteRange, DecodingError> decodeByteRange(const nlohmann::json& value);

} // namespace JsonFields
} // namespace velto
