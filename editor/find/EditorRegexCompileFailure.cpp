/*
 * Renders the fault for people, who count from one: offset 0 reads "character 1".
 */
#include "editor/find/EditorRegexCompileFailure.hpp"

namespace velto {

std::string EditorRegexCompileFailure::sentence() const {
    return "Invalid regex at character " + std::to_string(static_cast<long long>(offset) + 1) + ": " + message;
}

} // namespace velto
