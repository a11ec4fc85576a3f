#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "markdown/base/ByteRange.hpp"

namespace velto {

// A footnote that is both referenced and defined, numbered in the order of
// first reference.
struct FootnoteEntry {
    std::string label; // normalized
    int64_t number = 0; // from 1
    int64_t referenceCount = 0;
    ByteRange firstReferenceRange;
    ByteRange definitionRange;
    ByteRange definitionLabelRange;
    uint64_t definitionContentStart = 0;

    friend bool operator==(const FootnoteEntry&, const FootnoteEntry&) = default;
};

// The numbered footnotes of a document.
struct FootnoteCatalog {
    std::vector<FootnoteEntry> entries;                       // in number order
    bool truncated = false;                                   // some footnote or label was not kept
    std::unordered_map<std::string, FootnoteEntry> entriesByLabel; // built from `entries`

    FootnoteCatalog() = default;
    // Labels must be unique.
    FootnoteCatalog(std::vector<FootnoteEntry> entries, bool truncated);

    // The entry of a label already normalized (FootnoteSyntax::normalized).
    std::optional<FootnoteEntry> entry(const std::string& normalizedLabel) const;

    friend bool operator==(const FootnoteCatalog&, const FootnoteCatalog&) = default;
};

} // namespace velto
