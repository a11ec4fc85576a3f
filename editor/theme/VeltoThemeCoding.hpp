#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "editor/theme/VeltoThemeCodingError.hpp"
#include "editor/theme/VeltoThemeDefinition.hpp"
#include "editor/theme/VeltoThemeSnapshot.hpp"

namespace velto {

// The keyed form of theme snapshots and definitions, shared by every file
// and setting that holds a theme.
//
// Encoding gives a JSON tree whose objects keep the keys in field order; a
// caller that wants sorted keys converts it to nlohmann::json. Numbers are
// JSON floats, integer fields JSON integers, enumerations their raw value
// strings; absent heading tints are left out. Decoding takes any JSON tree:
// numbers may be integers or floats, integer fields must be whole and fit
// their type, unknown keys are ignored and "headingTints" may be missing or
// null. Reading checks only the shape; VeltoThemeProjectionValidation judges
// the values. A property-list layer maps its values onto the same trees
// (real → float, integer → integer) and reuses these functions.
//
// No exception leaves these functions; errors name the path to the fault.
namespace VeltoThemeCoding {

std::expected<nlohmann::ordered_json, VeltoThemeCodingError> encode(const VeltoThemeSnapshot& snapshot);
std::expected<nlohmann::ordered_json, VeltoThemeCodingError> encode(const VeltoThemeDefinition& definition);

std::expected<VeltoThemeSnapshot, VeltoThemeCodingError> decodeSnapshot(const nlohmann::json& tree);
std::expected<VeltoThemeSnapshot, VeltoThemeCodingError> decodeSnapshot(const nlohmann::ordered_json& tree);
std::expected<VeltoThemeDefinition, VeltoThemeCodingError> decodeDefinition(const nlohmann::json& tree);
std::expected<VeltoThemeDefinition, VeltoThemeCodingError> decodeDefinition(const nlohmann::ordered_json& tree);

// JSON text in field order; `indent` < 0 writes one line.
std::expected<std::string, VeltoThemeCodingError> encodeJSONText(const VeltoThemeSnapshot& snapshot,
                                                                 int indent = -1);
std::expected<std::string, VeltoThemeCodingError> encodeJSONText(const VeltoThemeDefinition& definition,
                                                                 int indent = -1);

// Text that is not JSON fails with dataCorrupted at the empty path.
std::expected<VeltoThemeSnapshot, VeltoThemeCodingError> decodeSnapshotJSONText(std::string_view text);
std::expected<VeltoThemeDefinition, VeltoThemeCodingError> decodeDefinitionJSONText(std::string_view text);

} // namespace VeltoThemeCoding

} // namespace velto
