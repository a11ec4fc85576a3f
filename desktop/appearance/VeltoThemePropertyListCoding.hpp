#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "editor/theme/VeltoThemeCodingError.hpp"
#include "editor/theme/VeltoThemeSnapshot.hpp"
#include "platform/plist/PropertyList.hpp"
#include "platform/plist/PropertyListCoding.hpp"

namespace velto {

// The property-list side of the theme's keyed form. It maps property-list
// values onto the keyed coder's JSON trees, so both forms share one coder:
// keys in field order, numbers as reals even when whole, integer fields as
// integers; a number field accepts an integer or a real. Dates and data
// have no place in a theme and are refused. An unsigned revision above
// 2^63 − 1 has no property-list form (libplist keeps integers as signed
// 64-bit readings here), so writing one fails.
namespace VeltoThemePropertyListCoding {

std::expected<PropertyList, VeltoThemeCodingError> toPropertyList(const nlohmann::ordered_json& tree);
std::expected<nlohmann::ordered_json, VeltoThemeCodingError> toTree(const PropertyList& value);

std::expected<PropertyList, VeltoThemeCodingError> encode(const VeltoThemeSnapshot& snapshot);
std::expected<VeltoThemeSnapshot, VeltoThemeCodingError> decode(const PropertyList& value);

// A snapshot as a whole property-list file (binary for the user defaults).
std::expected<std::vector<uint8_t>, VeltoThemeCodingError> encodeBytes(const VeltoThemeSnapshot& snapshot,
                                                                       PropertyListCoding::Format format);
// Either format; more than `cap` bytes or an unreadable list is dataCorrupted.
std::expected<VeltoThemeSnapshot, VeltoThemeCodingError> decodeBytes(std::span<const uint8_t> bytes, std::size_t cap);

} // namespace VeltoThemePropertyListCoding

} // namespace velto
