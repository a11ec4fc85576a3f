/*
 * Reads typed values out of parsed JSON and reports failures as DecodingError values. The keyed
 * readers look a field up with member() and then check its type, integers through asInt64, whose
 * error goes back to the caller unchanged. Call requireObject before the keyed readers, since they
 * do not test the object's type themselves. Byte ranges travel as two-element arrays, and decoding
 * tests both numbers and their order before it builds a range.
 */
#include "markdown/syntax/JsonFields.hpp"

#include <limits>

#include <nlohmann/json.hpp>

namespace velto::JsonFields {

namespace {

// The value stored under `key`, or null when the object has no such key.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    // find() also answers end() for a value that is not an object, so an array would end up
    // reported as missingKey.
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

} // namespace

std::expected<int64_t, DecodingError> asInt64(const nlohmann::json& value) {
    // The unsigned test comes first because is_number_integer() is true for unsigned numbers too;
    // in the other order 9223372036854775808 would skip the range check.
    if (value.is_number_unsigned()) {
        auto number = value.get_ref<const nlohmann::json::number_unsigned_t&>();
        if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return std::unexpected(DecodingError::invalidValue);
        }
        return static_cast<int64_t>(number);
    }
    if (value.is_number_integer()) {
        return value.get_ref<const nlohmann::json::number_integer_t&>();
    }
    return std::unexpected(DecodingError::typeMismatch);
}

std::expected<uint64_t, DecodingError> asUInt64(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        return value.get_ref<const nlohmann::json::number_unsigned_t&>();
    }
    // Only numbers stored as signed get this far: -1 is invalidValue, while a fraction such as 1.5
    // falls through to typeMismatch.
    if (value.is_number_integer()) {
        auto number = value.get_ref<const nlohmann::json::number_integer_t&>();
        if (number < 0) {
            return std::unexpected(DecodingError::invalidValue);
        }
        return static_cast<uint64_t>(number);
    }
    return std::unexpected(DecodingError::typeMismatch);
}

std::expected<void, DecodingError> requireObject(const nlohmann::json& value) {
    if (!value.is_object()) {
        return std::unexpected(DecodingError::typeMismatch);
    }
    return {};
}

std::expected<int64_t, DecodingError> requiredInt64(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = member(object, key);
    if (value == nullptr) {
        return std::unexpected(DecodingError::missingKey);
    }
    return asInt64(*value);
}

std::expected<std::optional<int64_t>, DecodingError> optionalInt64(const nlohmann::json& object,
                                                                   std::string_view key) {
    const nlohmann::json* value = member(object, key);
    // Null counts as absent here, while requiredInt64 answers typeMismatch for it.
    if (value == nullptr || value->is_null()) {
        return std::optional<int64_t>();
    }
    auto number = asInt64(*value);
    if (!number) {
        return std::unexpected(number.error());
    }
    return std::optional<int64_t>(*number);
}

std::expected<std::string, DecodingError> requiredString(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = member(object, key);
    if (value == nullptr) {
        return std::unexpected(DecodingError::missingKey);
    }
    if (!value->is_string()) {
        return std::unexpected(DecodingError::typeMismatch);
    }
    return value->get_ref<const std::string&>();
}

nlohmann::json encodeByteRange(ByteRange range) {
    return nlohmann::json::array({range.lowerBound, range.upperBound});
}

std::expected<ByteRange, DecodingError> decodeByteRange(const nlohmann::json& value) {
    if (!value.is_array()) {
        return std::unexpected(DecodingError::typeMismatch);
    }
    if (value.size() != 2) {
        return std::unexpected(DecodingError::invalidValue);
    }
    auto lower = asUInt64(value[0]);
    if (!lower) {
        return std::unexpected(lower.error());
    }
    auto upper = asUInt64(value[1]);
    if (!upper) {
        return std::unexpected(upper.error());
    }
    // Equal bounds pass: [5, 5] decodes, [7, 3] does not.
    if (*lower > *upper) {
        return std::unexpected(DecodingError::invalidValue);
    }
    return ByteRange(*lower, *upper);
}

} // namespace velto::JsonFields
