#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace velto::VeltoStudioJSON {

// The tree with the keys of every object in ascending order.
nlohmann::json sorted(const nlohmann::ordered_json& tree);

// The tree as UTF-8 text: "/" unescaped, non-ASCII as is; the pretty form is
// indented by two and ends with one line feed. None when the writer refuses
// (a string that is not UTF-8).
std::optional<std::string> text(const nlohmann::json& tree, bool prettyPrinted);

// An object or array parsed from bytes; none for text that is not JSON or a
// bare scalar at the top level.
std::optional<nlohmann::json> parseContainer(std::span<const uint8_t> bytes);

// The value of a JSON number that is whole and fits the type, whether
// written "1", "1.0" or "1e0"; none otherwise (a fraction is never cut off;
// booleans are no numbers here).
std::optional<int64_t> wholeSigned(const nlohmann::json& value);
std::optional<uint64_t> wholeUnsigned(const nlohmann::json& value);

} // namespace velto::VeltoStudioJSON
