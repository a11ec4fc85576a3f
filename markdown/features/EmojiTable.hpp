#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velto::EmojiTable {

// One shortcode: its name without the colons and its emoji (UTF-8).
struct Entry {
    std::string_view name;
    std::string_view emoji;
};

inline constexpr std::size_t entryCount = 1913;
inline constexpr std::size_t longestNameBytes = 40;

// The generated constant list, in its fixed order.
extern const Entry orderedEntries[entryCount];
// Positions in `orderedEntries` sorted by name in byte order.
extern const uint16_t positionsByName[entryCount];

// The emoji of a shortcode name, or none. No allocation.
std::optional<std::string_view> find(std::string_view name);

// Every name with its emoji; built once on first use.
const std::unordered_map<std::string, std::string>& entries();

} // namespace velto::EmojiTable
