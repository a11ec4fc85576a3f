#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velto::CharacterReferenceTable {

// One named character reference: the name without '&' and ';', and the text
// it stands for (one or two scalars, UTF-8).
struct Entry {
    std::string_view name;
    std::string_view text;
};

inline constexpr std::size_t entryCount = 2125;
inline constexpr std::size_t longestNameBytes = 31;

// The generated constant list, sorted by name in byte order.
extern const Entry sortedEntries[entryCount];

// The replacement text of a name (case-sensitive), or none. No allocation.
std::optional<std::string_view> find(std::string_view name);

// Every name with its replacement text; built once on first use.
const std::unordered_map<std::string, std::string>& entries();

} // namespace velto::CharacterReferenceTable
