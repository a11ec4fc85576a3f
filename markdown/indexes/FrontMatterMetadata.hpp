#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/base/ByteRange.hpp"

namespace velto {

// One field of a document's front matter: 'key: value', or a list field whose
// value is empty and whose items come from a block or flow list.
struct FrontMatterField {
    std::string key;
    std::string value;                              // unquoted; empty for a list field
    std::optional<std::vector<std::string>> items;  // absent for a simple field

    friend bool operator==(const FrontMatterField&, const FrontMatterField&) = default;
};

// The metadata read from a document's front matter block.
struct FrontMatterMetadata {
    ByteRange range;                  // the whole block, both delimiter lines included
    std::vector<FrontMatterField> fields; // in document order, keys unique
    int64_t ignoredFieldCount = 0;    // fields dropped because the maximum was kept
    int64_t unparsedLineCount = 0;    // lines that are no delimiter, blank, field or pending list item

    // The value of the first field keyed exactly `key` (case-sensitive).
    std::optional<std::string> value(std::string_view key) const {
        for (const FrontMatterField& field : fields) {
            if (field.key == key) {
                return field.value;
            }
        }
        return std::nullopt;
    }

    friend bool operator==(const FrontMatterMetadata&, const FrontMatterMetadata&) = default;
};

} // namespace velto
