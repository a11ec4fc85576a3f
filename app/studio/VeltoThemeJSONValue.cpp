/*
 * Converts between nlohmann JSON trees and the studio's own value type, recursing through objects
 * and arrays in both directions. Reading normalises numbers, so a whole number within signed 64
 * bits is held as an integer however it was written, and equality does not depend on 1 against 1.0
 * in the input. One bad value anywhere fails the entire read. The number accessors apply the same
 * whole-number test to doubles that were stored directly.
 */
#include "app/studio/VeltoThemeJSONValue.hpp"

#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

namespace velto {

namespace {

// Exactly representable as a double, unlike INT64_MAX, which would round up to this same value.
constexpr double twoTo63 = 9223372036854775808.0;

std::optional<int64_t> wholeWithin64Bits(double value) {
    // The range is half open: -2^63 fits and 2^63 does not. Without these tests the cast below
    // would be undefined for large values, infinities and NaN.
    if (!std::isfinite(value) || std::trunc(value) != value || value < -twoTo63 || value >= twoTo63) {
        return std::nullopt;
    }
    return static_cast<int64_t>(value);
}

} // namespace

std::expected<VeltoThemeJSONValue, VeltoThemeCodecError> VeltoThemeJSONValue::from(const nlohmann::json& tree) {
    auto shapeError = [] { return std::unexpected(VeltoThemeCodecError::of(VeltoThemeCodecError::Kind::unexpectedShape)); };
    switch (tree.type()) {
    case nlohmann::json::value_t::null:
        return VeltoThemeJSONValue{nullptr};
    case nlohmann::json::value_t::object: {
        VeltoThemeJSONObject object;
        for (const auto& [key, member] : tree.items()) {
            auto value = from(member);
            // The child's error is passed up unchanged and the partly built object is dropped.
            if (!value) {
                return std::unexpected(value.error());
            }
            object.emplace(key, std::move(*value));
        }
        return VeltoThemeJSONValue{std::move(object)};
    }
    case nlohmann::json::value_t::array: {
        VeltoThemeJSONArray array;
        array.reserve(tree.size());
        for (const nlohmann::json& element : tree) {
            auto value = from(element);
            if (!value) {
                return std::unexpected(value.error());
            }
            array.push_back(std::move(*value));
        }
        return VeltoThemeJSONValue{std::move(array)};
    }
    case nlohmann::json::value_t::string:
        return VeltoThemeJSONValue{tree.get<std::string>()};
    case nlohmann::json::value_t::boolean:
        return VeltoThemeJSONValue{tree.get<bool>()};
    case nlohmann::json::value_t::number_integer:
        return VeltoThemeJSONValue{tree.get<int64_t>()};
    // The nlohmann parser gives non-negative integers this type, so an ordinary 14 arrives here
    // and becomes a signed integer.
    case nlohmann::json::value_t::number_unsigned: {
        uint64_t value = tree.get<uint64_t>();
        if (value <= static_cast<uint64_t>(INT64_MAX)) {
            return VeltoThemeJSONValue{static_cast<int64_t>(value)};
        }
        // Above INT64_MAX the value becomes a double and may lose its low digits.
        return VeltoThemeJSONValue{static_cast<double>(value)};
    }
    case nlohmann::json::value_t::number_float: {
        double value = tree.get<double>();
        if (!std::isfinite(value)) {
            return shapeError();
        }
        // 14.0 is stored as the integer 14, while 1.5 stays a double.
        if (auto whole = wholeWithin64Bits(value)) {
            return VeltoThemeJSONValue{*whole};
        }
        return VeltoThemeJSONValue{value};
    }
    // Binary and discarded values end here, as they have no JSON form.
    default:
        return shapeError();
    }
}

nlohmann::json VeltoThemeJSONValue::json() const {
    return std::visit(
        [](const auto& value) -> nlohmann::json {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, VeltoThemeJSONObject>) {
                // Starting from an explicit object makes an empty map come out as {}, where a
                // default-constructed value would be null. The array branch does the same for [].
                nlohmann::json object = nlohmann::json::object();
                for (const auto& [key, member] : value) {
                    object[key] = member.json();
                }
                return object;
            } else if constexpr (std::is_same_v<Case, VeltoThemeJSONArray>) {
                nlohmann::json array = nlohmann::json::array();
                for (const VeltoThemeJSONValue& element : value) {
                    array.push_back(element.json());
                }
                return array;
            } else {
                return nlohmann::json(value);
            }
        },
        storage);
}

std::optional<double> VeltoThemeJSONValue::number() const {
    if (const int64_t* integer = as<int64_t>()) {
        // Integers beyond 2^53 may be rounded, since a double cannot hold each of them.
        return static_cast<double>(*integer);
    }
    if (const double* value = as<double>()) {
        return *value;
    }
    return std::nullopt;
}

std::optional<int64_t> VeltoThemeJSONValue::wholeNumber() const {
    if (const int64_t* integer = as<int64_t>()) {
        return *integer;
    }
    if (const double* value = as<double>()) {
        // A double 2.0 gives 2, and 2.5 gives none.
        return wholeWithin64Bits(*value);
    }
    return std::nullopt;
}

} // namespace velto
