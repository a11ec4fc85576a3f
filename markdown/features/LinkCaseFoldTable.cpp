/*
 * Builds a hash map from sortedEntries on the first call and returns that same map afterwards.
 */
#include "markdown/features/LinkCaseFoldTable.hpp"

#include <cassert>

namespace velto::LinkCaseFoldTable {

const std::unordered_map<char32_t, std::u32string>& fullFoldings() {
    static const std::unordered_map<char32_t, std::u32string> table = [] {
        std::unordered_map<char32_t, std::u32string> result;
        result.reserve(entryCount);
        for (const Entry& entry : sortedEntries) {
            // With NDEBUG the assert disappears, and emplace would silently keep the first folding
            // of a repeated scalar.
            [[maybe_unused]] const bool inserted =
                result.emplace(entry.scalar, std::u32string(entry.folding)).second;
            assert(inserted && "the generated foldings hold each scalar once");
        }
        return result;
    }();
    return table;
}

} // namespace velto::LinkCaseFoldTable
