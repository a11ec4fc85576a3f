/*
 * Writes a field path as text, with keys joined by dots and indexes in brackets.
 */
#include "app/studio/VeltoThemeFieldDescriptor.hpp"

namespace velto {

std::string VeltoThemeFieldPath::text() const {
    std::string result;
    for (const VeltoThemeFieldPathPart& part : parts) {
        if (const int64_t* index = std::get_if<int64_t>(&part)) {
            result += "[" + std::to_string(*index) + "]";
        } else {
            const std::string& key = std::get<std::string>(part);
            // No dot precedes the first key: "headingTints", 2, "red" becomes
            // "headingTints[2].red".
            result += result.empty() ? key : "." + key;
        }
    }
    return result;
}

} // namespace velto
