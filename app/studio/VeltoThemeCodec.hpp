#pragma once

#include <cstdint>
#include <expected>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/studio/VeltoPortableThemeDocument.hpp"
#include "app/studio/VeltoThemeCodecError.hpp"
#include "editor/theme/VeltoThemeSnapshot.hpp"

namespace velto {

// The rules every customer theme satisfies wherever it enters or leaves the
// application, and the portable theme file. Pure functions of their
// arguments and the built-in themes; each check stops at the first
// violation, in a fixed order, and nothing is ever repaired.
namespace VeltoThemeCodec {

inline constexpr int64_t maximumPortableBytes = 32768;
inline constexpr int64_t maximumStoredThemes = 32;
inline constexpr int64_t maximumNameBytes = 80;

// The file's bytes: keys sorted at every level; the pretty form ends with
// one line feed. At most 32768 bytes.
std::expected<std::string, VeltoThemeCodecError> encode(const VeltoPortableThemeDocument& document,
                                                        bool prettyPrinted);
std::expected<VeltoPortableThemeDocument, VeltoThemeCodecError> decode(std::span<const uint8_t> bytes);

std::expected<void, VeltoThemeCodecError> validate(const VeltoThemeDefinition& definition);
std::expected<void, VeltoThemeCodecError> validate(const VeltoThemeSnapshot& snapshot);

// unexpectedShape unless the parsed definition has the JSON shape of some
// built-in theme's definition.
std::expected<void, VeltoThemeCodecError> validateDefinitionShape(const nlohmann::json& definition);

// Trims white space and line breaks from both ends; refuses an empty or
// longer than 80-byte result, or one with a control or format character.
std::expected<std::string, VeltoThemeCodecError> canonicalName(std::string_view name);

// The face names the built-in typographies use; compared exactly.
std::set<std::string, std::less<>> allowedFontNames();

// The range of a numeric field by its JSON path ("rhythm.blockGap",
// "headingTints[2].red"); `baseline` sets the maximum of the open-ended
// lengths.
VeltoThemeNumericRange numericRange(std::string_view jsonPath, double baseline, bool integer);

// Two parsed values with the same keys, array lengths and value kinds.
bool haveSameShape(const nlohmann::json& first, const nlohmann::json& second);

} // namespace VeltoThemeCodec

} // namespace velto
