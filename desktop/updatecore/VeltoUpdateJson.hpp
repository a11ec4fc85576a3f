#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

// Reading the members of the update system's JSON files as the platform's
// decoder does: an integer member takes any JSON number whose value is whole
// and fits the field ("1", "1.0" and "1e0" all give 1), never a truncation.
namespace velto::VeltoUpdateJson {

template <typename Integer>
std::optional<Integer> wholeNumber(const nlohmann::json& value) {
    static_assert(std::is_same_v<Integer, int64_t> || std::is_same_v<Integer, uint64_t>);
    if (value.is_number_unsigned()) {
        const auto number = value.get<uint64_t>();
        if (number > static_cast<uint64_t>(std::numeric_limits<Integer>::max())) return std::nullopt;
        return static_cast<Integer>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<int64_t>();
        if (std::is_unsigned_v<Integer> && number < 0) return std::nullopt;
        return static_cast<Integer>(number);
    }
    if (!value.is_number_float()) return std::nullopt;
    const double number = value.get<double>();
    // 2^63 and 2^64 are exact doubles; every bound below them is whole.
    constexpr double upper = std::is_unsigned_v<Integer> ? 18446744073709551616.0 : 9223372036854775808.0;
    constexpr double lower = std::is_unsigned_v<Integer> ? 0.0 : -9223372036854775808.0;
    if (!std::isfinite(number) || std::trunc(number) != number || number < lower || number >= upper)
        return std::nullopt;
    return static_cast<Integer>(number);
}

// A required member of an object: none when absent.
inline const nlohmann::json* member(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

template <typename Integer>
bool readInteger(const nlohmann::json& object, const char* name, Integer& out) {
    const nlohmann::json* value = member(object, name);
    if (value == nullptr) return false;
    const auto number = wholeNumber<Integer>(*value);
    if (!number) return false;
    out = *number;
    return true;
}

inline bool readText(const nlohmann::json& object, const char* name, std::string& out) {
    const nlohmann::json* value = member(object, name);
    if (value == nullptr || !value->is_string()) return false;
    out = value->get<std::string>();
    return true;
}

inline bool readBoolean(const nlohmann::json& object, const char* name, bool& out) {
    const nlohmann::json* value = member(object, name);
    if (value == nullptr || !value->is_boolean()) return false;
    out = value->get<bool>();
    return true;
}

// The JSON object of `bytes`, or none when the bytes are no JSON (ill-formed
// UTF-8 and lone surrogate escapes included) or no object.
inline std::optional<nlohmann::json> parseObject(std::string_view bytes) {
    nlohmann::json parsed = nlohmann::json::parse(bytes, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

} // namespace velto::VeltoUpdateJson
