/*
 * Stores footnotes twice, as a list in number order and as a map by label that the constructor
 * derives from it.
 */
#include "markdown/indexes/FootnoteCatalog.hpp"

#include <cassert>

namespace velto {

FootnoteCatalog::FootnoteCatalog(std::vector<FootnoteEntry> entries, bool truncated)
    : entries(std::move(entries)), truncated(truncated) {
    // `this->` is needed: the bare name is the parameter, which has already been moved from.
    entriesByLabel.reserve(this->entries.size());
    for (const FootnoteEntry& entry : this->entries) {
        [[maybe_unused]] const bool inserted = entriesByLabel.emplace(entry.label, entry).second;
        assert(inserted && "footnote labels are unique in a catalog");
    }
}

std::optional<FootnoteEntry> FootnoteCatalog::entry(const std::string& normalizedLabel) const {
    const auto found = entriesByLabel.find(normalizedLabel);
    if (found == entriesByLabel.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace velto
