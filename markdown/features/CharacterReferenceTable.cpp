/*
 * Looks up named character references by binary search over the constant list, and offers the same
 * data as a hash map for callers that want all of it.
 */
#include "markdown/features/CharacterReferenceTable.hpp"

#include <algorithm>

namespace velto::CharacterReferenceTable {

std::optional<std::string_view> find(std::string_view name) {
    const Entry* begin = sortedEntries;
    const Entry* end = sortedEntries + entryCount;
    // Gives the first entry whose name is not less than the key, so it depends on sortedEntries
    // staying in byte order.
    const Entry* found =
        std::lower_bound(begin, end, name, [](const Entry& entry, std::string_view key) { return entry.name < key; });
    // A missing name lands on its larger neighbour or on the end, so the end test must come before
    // the comparison.
    if (found == end || found->name != name) {
        return std::nullopt;
    }
    return found->text;
}

const std::unordered_map<std::string, std::string>& entries() {
    static const std::unordered_map<std::string, std::string> table = [] {
        std::unordered_map<std::string, std::string> result;
        result.reserve(entryCount);
        for (const Entry& entry : sortedEntries) {
            result.emplace(entry.name, entry.text);
        }
        return result;
    }();
    return table;
}

} // namespace velto::CharacterReferenceTable
