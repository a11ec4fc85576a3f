#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/studio/VeltoThemeCodecError.hpp"

namespace velto {

struct VeltoThemeJSONValue;

// Keys in byte order, which is code-point order for UTF-8.
using VeltoThemeJSONObject = std::map<std::string, VeltoThemeJSONValue, std::less<>>;
using VeltoThemeJSONArray = std::vector<VeltoThemeJSONValue>;

// A parsed JSON value. Whole numbers that fit signed 64 bits are integers,
// other numbers doubles; an integer 1 and a double 1.0 are unequal.
struct VeltoThemeJSONValue {
    using Storage = std::variant<VeltoThemeJSONObject, VeltoThemeJSONArray, std::string, int64_t, double, bool,
                                 std::nullptr_t>;

    Storage storage = nullptr;

    // unexpectedShape for a value that is not finite or not JSON.
    static std::expected<VeltoThemeJSONValue, VeltoThemeCodecError> from(const nlohmann::json& tree);
    nlohmann::json json() const;

    template <typename Case> bool is() const { return std::holds_alternative<Case>(storage); }
    template <typename Case> const Case* as() const { return std::get_if<Case>(&storage); }
    template <typename Case> Case* as() { return std::get_if<Case>(&storage); }

    // An integer or a double, as a double; none for anything else.
    std::optional<double> number() const;
    // An integer, or a whole double within signed 64 bits.
    std::optional<int64_t> wholeNumber() const;

    friend bool operator==(const VeltoThemeJSONValue&, const VeltoThemeJSONValue&) = default;
};

} // namespace velto
