#pragma once

#include <string>
#include <string_view>

namespace velto {

// How customer theme names and identifiers are compared.
namespace VeltoCustomerThemeNames {

// The name key: full case folding, canonical decomposition, nonspacing
// marks removed, then composition. "Café" and "cafe" give one key, "ß"
// folds to "ss"; keys compare as UTF-8 bytes.
std::string key(std::string_view name);

// Whether two identifiers are equal under simple case folding.
bool identifiersMatch(std::string_view first, std::string_view second);

// The name with whole characters removed from its end until it is at most
// `bytes` UTF-8 bytes long.
std::string shortened(std::string_view name, std::size_t bytes);

} // namespace VeltoCustomerThemeNames

} // namespace velto
