/*
 * Turns a mode into its JSON text and back, telling a wrong JSON type apart from a string that
 * names no mode.
 */
#include "markdown/rich/RichContentRenderMode.hpp"

#include <string>

#include <nlohmann/json.hpp>

namespace velto {

nlohmann::json toJson(RichContentRenderMode mode) { return std::string(rawValue(mode)); }

std::expected<RichContentRenderMode, DecodingError> richContentRenderModeFromJson(const nlohmann::json& json) {
    if (!json.is_string()) {
        return std::unexpected(DecodingError::typeMismatch);
    }
    // get_ref throws on a non-string value, so the type test must come first.
    auto mode = fromRaw<RichContentRenderMode>(json.get_ref<const std::string&>());
    if (!mode) {
        return std::unexpected(DecodingError::invalidValue);
    }
    return *mode;
}

} // namespace velto
