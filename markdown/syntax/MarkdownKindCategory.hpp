#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "markdown/syntax/RawValue.hpp"

namespace velto {

// The payload-free category of a `MarkdownKind`; the key of hook, style and
// role tables. Raw values are fixed and differ from the kind order in three
// places (linkDefinition, lineBreak, htmlBlock).
enum class MarkdownKindCategory : uint16_t {
    document = 0,
    paragraph = 1,
    heading = 2,
    blockQuote = 3,
    callout = 4,
    orderedList = 5,
    unorderedList = 6,
    listItem = 7,
    table = 8,
    tableHeader = 9,
    tableRow = 10,
    tableCell = 11,
    fencedCodeBlock = 12,
    indentedCodeBlock = 13,
    emphasis = 14,
    strong = 15,
    strikethrough = 16,
    inlineCode = 17,
    link = 18,
    image = 19,
    text = 20,
    lineBreak = 21,
    thematicBreak = 22,
    linkDefinition = 23,
    highlight = 24,
    superscript = 25,
    subscripted = 26,
    underline = 27,
    frontMatter = 28,
    htmlComment = 29,
    footnoteReference = 30,
    footnoteDefinition = 31,
    mathInline = 32,
    mathBlock = 33,
    htmlBlock = 34,
};

inline constexpr std::size_t markdownKindCategoryCount = 35;

constexpr uint16_t rawValue(MarkdownKindCategory category) { return static_cast<uint16_t>(category); }

template <>
struct RawValues<MarkdownKindCategory> {
    using Raw = uint16_t;
    static constexpr std::optional<MarkdownKindCategory> fromRaw(Raw raw) {
        if (raw >= markdownKindCategoryCount) {
            return std::nullopt;
        }
        return static_cast<MarkdownKindCategory>(raw);
    }
};

// All categories in raw-value order.
inline constexpr std::array<MarkdownKindCategory, markdownKindCategoryCount> allMarkdownKindCategories = [] {
    std::array<MarkdownKindCategory, markdownKindCategoryCount> all{};
    for (std::size_t raw = 0; raw < all.size(); ++raw) {
        all[raw] = static_cast<MarkdownKindCategory>(raw);
    }
    return all;
}();

} // namespace velto
