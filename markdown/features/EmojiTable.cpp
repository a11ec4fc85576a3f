/*
 * Finds an emoji by binary search over an index of positions, so the entries can keep their own
 * order while lookups still rely on sorted names.
 */
#include "markdown/features/EmojiTable.hpp"

#include <algorithm>

namespace velto::EmojiTable {

std::optional<std::string_view> find(std::string_view name) {
    const uint16_t* begin = positionsByName;
    const uint16_t* end = positionsByName + entryCount;
    // The searched elements are positions, so the comparison goes through orderedEntries to reach
    // a name. Both arrays must be changed together, or lookups miss.
    const uint16_t* found = std::lower_bound(
        begin, end, name, [](uint16_t position, std::string_view key) { return orderedEntries[position].name < key; });
    if (found == end || orderedEntries[*found].name != name) {
        return std::nullopt;
    }
    return orderedEntries[*found].emoji;
}

const std::unordered_map<std::string, std::string>& entries() {
    static const std::unordered_map<std::string, std::string> table = [] {
        std::unordered_map<std::string, std::string> result;
        result.reserve(entryCount);
        for (const Entry& entry : orderedEntries) {
            result.emplace(entry.name, entry.emoji);
        }
        return result;
    }();
    return table;
}

} // namespace velto::EmojiTable
