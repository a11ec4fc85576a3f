/*
 * Numbers the roles of markup bytes and turns raw numbers back into roles. `rawValue` is a plain
 * cast, and the `RawValues` specialisation is what the generic `fromRaw<MarkdownTokenRole>` calls
 * for the checked way back.
 */
#pragma once

#include <cstdint>
#include <optional>

#include "markdown/syntax/RawValue.hpp"

namespace velto {

// The role of markup bytes inside a construct. Raw values start at 1; no role
// has raw value 0. Compared and hashed by raw value.
enum class MarkdownTokenRole : uint16_t {
    headingMarker = 1,
    tablePipe = 2,
    tableDelimiter = 3,
    emphasisDelimiter = 4,
    linkDestination = 5,
    codeFenceMarker = 6,
    codeInfoString = 7,
    blockQuoteMarker = 8,
    listMarker = 9,
    calloutMarker = 10,
    codeSpanMarker = 11,
    linkMarker = 12,
    linkTitle = 13,
    characterReference = 14,
    escapeMarker = 15,
    referenceLabel = 16,
    highlightDelimiter = 17,
    safeTagMarker = 18,
    frontMatterDelimiter = 19,
    frontMatterKey = 20,
    htmlCommentMarker = 21,
    emojiShortcode = 22,
    footnoteMarker = 23,
    footnoteLabel = 24,
    taskMarker = 25,
    mathDelimiter = 26,
    htmlTagMarker = 27,
    htmlRegionOpen = 28,
    htmlCenteredRegionOpen = 29,
    htmlRegionClose = 30,
    htmlCenteredTag = 31,
    htmlImageWidth = 32,
    htmlImageHeight = 33,
    listContinuation = 34,
};

// Must equal the raw value of the last enumerator, now `listContinuation`. A role added after it
// is rejected by `fromRaw` until this number is raised too.
inline constexpr uint16_t markdownTokenRoleMaximumRaw = 34;

constexpr uint16_t rawValue(MarkdownTokenRole role) { return static_cast<uint16_t>(role); }

template <>
struct RawValues<MarkdownTokenRole> {
    using Raw = uint16_t;
    static constexpr std::optional<MarkdownTokenRole> fromRaw(Raw raw) {
        // A range check is enough because the enumerators fill 1 to 34 without a gap: 3 gives
        // `tableDelimiter`, while 0 and 35 give no value.
        if (raw == 0 || raw > markdownTokenRoleMaximumRaw) {
            return std::nullopt;
        }
        return static_cast<MarkdownTokenRole>(raw);
    }
};

} // namespace velto
