#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "editor/theme/VeltoThemeFields.hpp"
#include "editor/theme/VeltoThemeSnapshot.hpp"

namespace velto {

// The one gate for customer theme snapshots that are stored, shared or read
// back: bounds on the display name, the identity, the list counts, the font
// names and every number of the definition. Pure and stateless.
namespace VeltoThemeProjectionValidation {

// The largest encoded snapshot callers store, publish or read back; not
// applied by `accepts`.
inline constexpr int64_t maximumSnapshotBytes = 32768;
// The largest display name, in UTF-8 bytes.
inline constexpr int64_t maximumNameBytes = 80;

// Whether the snapshot passes every rule; false at the first that fails.
bool accepts(const VeltoThemeSnapshot& snapshot);

// A UUID in canonical text form: 36 bytes, "-" at byte positions 9, 14, 19
// and 24 (from 1), a hexadecimal digit of either case elsewhere.
bool isCustomerThemeIdentifier(std::string_view identifier);

// Whether a built-in theme's typography uses the name.
bool isBuiltInFontName(std::string_view name);

// Whether the display name is 1 to 80 UTF-8 bytes of valid UTF-8, has no
// white space or line break at either end and no control character.
bool acceptsDisplayName(std::string_view name);

// The range check of one number by its key path: finite, within the range of
// the first rule that matches the path, and whole when it is an integer.
bool acceptsNumber(double value, std::string_view path, bool isInteger);

// Walks a value of the definition by its type: numbers and integers go to
// acceptsNumber, ratios need numerator 0...64 and denominator 1...64, texts
// and appearances pass, lists extend the path with "[index]" and structures
// with "." and the field's key (no "." at the empty path).
template <typename T>
bool acceptsValue(const T& value, std::string_view path) {
    if constexpr (std::same_as<T, VeltoRatio>) {
        return value.numerator >= 0 && value.numerator <= 64 && value.denominator >= 1 && value.denominator <= 64;
    } else if constexpr (std::same_as<T, double>) {
        return acceptsNumber(value, path, false);
    } else if constexpr (std::same_as<T, int32_t> || std::same_as<T, int64_t>) {
        return acceptsNumber(static_cast<double>(value), path, true);
    } else if constexpr (std::same_as<T, std::string> || std::same_as<T, bool> || std::same_as<T, VeltoAppearance>) {
        return true;
    } else if constexpr (requires { typename T::value_type; value.has_value(); }) {
        return !value.has_value() || acceptsValue(*value, path);
    } else if constexpr (requires { typename T::value_type; value.size(); value[0]; }) {
        for (std::size_t index = 0; index < value.size(); ++index) {
            std::string elementPath(path);
            elementPath += '[';
            elementPath += std::to_string(index);
            elementPath += ']';
            if (!acceptsValue(value[index], elementPath)) {
                return false;
            }
        }
        return true;
    } else if constexpr (VeltoKeyedType<T>) {
        return visitFields(value, [&](std::string_view key, const auto& field) {
            if (key.empty()) {
                return false;
            }
            std::string fieldPath(path);
            if (!fieldPath.empty()) {
                fieldPath += '.';
            }
            fieldPath += key;
            return acceptsValue(field, fieldPath);
        });
    } else {
        static_assert(sizeof(T) == 0, "no validation rule for this type");
    }
}

} // namespace VeltoThemeProjectionValidation

} // namespace velto
