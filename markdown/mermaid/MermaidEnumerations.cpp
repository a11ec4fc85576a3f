/*
 * Converts the Mermaid enumerations to and from JSON strings, using their raw values. The two
 * templates are defined here and instantiated explicitly for each enumeration, so another
 * enumeration needs its own line in the list at the end.
 */
#include "markdown/mermaid/MermaidEnumerations.hpp"

#include <string>

#include <nlohmann/json.hpp>

namespace velto {

template <typename Enumeration>
nlohmann::json mermaidEnumerationToJson(Enumeration value) {
    return std::string(rawValue(value));
}

template <typename Enumeration>
std::expected<Enumeration, DecodingError> mermaidEnumerationFromJson(const nlohmann::json& json) {
    // The type is checked first because `get_ref` throws on a value that is not a string.
    if (!json.is_string()) {
        return std::unexpected(DecodingError::typeMismatch);
    }
    std::optional<Enumeration> value = fromRaw<Enumeration>(json.get_ref<const std::string&>());
    // A string that names no case is a different error from a wrong type: 7 gives `typeMismatch`,
    // while "td" gives `invalidValue` because only "TD" matches.
    if (!value) {
        return std::unexpected(DecodingError::invalidValue);
    }
    return *value;
}

#define VELTO_MERMAID_CODING(Enumeration)                                                                            \
    template nlohmann::json mermaidEnumerationToJson<Enumeration>(Enumeration);                                      \
    template std::expected<Enumeration, DecodingError> mermaidEnumerationFromJson<Enumeration>(const nlohmann::json&);
VELTO_MERMAID_CODING(MermaidDirection)
VELTO_MERMAID_CODING(MermaidNodeShape)
VELTO_MERMAID_CODING(MermaidEdgeStyle)
VELTO_MERMAID_CODING(MermaidMessageTerminator)
VELTO_MERMAID_CODING(MermaidNotePosition)
VELTO_MERMAID_CODING(MermaidSequenceControlKind)
VELTO_MERMAID_CODING(MermaidSequenceControlBoundary)
#undef VELTO_MERMAID_CODING

} // namespace velto
