/*
 * Converts the math enumerations to and from JSON strings by way of their raw values. The
 * templates are defined here and instantiated explicitly for the listed enumerations.
 */
#include "markdown/math/MathEnumerations.hpp"

#include <string>

#include <nlohmann/json.hpp>

namespace velto {

template <typename Enumeration>
nlohmann::json mathEnumerationToJson(Enumeration value) {
    return std::string(rawValue(value));
}

template <typename Enumeration>
std::expected<Enumeration, DecodingError> mathEnumerationFromJson(const nlohmann::json& json) {
    // Keeps two failures apart: a number gives `typeMismatch`, while a string that matches no raw
    // value gives `invalidValue`.
    if (!json.is_string()) {
        return std::unexpected(DecodingError::typeMismatch);
    }
    std::optional<Enumeration> value = fromRaw<Enumeration>(json.get_ref<const std::string&>());
    if (!value) {
        return std::unexpected(DecodingError::invalidValue);
    }
    return *value;
}

// Other source files see no template body, so an enumeration absent from this list would fail to
// link.
#define VELTO_MATH_CODING(Enumeration)                                                                               \
    template nlohmann::json mathEnumerationToJson<Enumeration>(Enumeration);                                         \
    template std::expected<Enumeration, DecodingError> mathEnumerationFromJson<Enumeration>(const nlohmann::json&);
VELTO_MATH_CODING(MathStyle)
VELTO_MATH_CODING(MathAccent)
VELTO_MATH_CODING(MathEnvironment)
VELTO_MATH_CODING(MathSpacing)
#undef VELTO_MATH_CODING

} // namespace velto
