/*
 * Converts a range to a JSON object with two integers and back; decoding stops at the first failed
 * check and returns its error.
 */
#include "markdown/rich/MarkdownSourceRange.hpp"

#include <nlohmann/json.hpp>

#include "markdown/syntax/JsonFields.hpp"

namespace velto {

nlohmann::json MarkdownSourceRange::toJson() const { return {{"location", location}, {"length", length}}; }

std::expected<MarkdownSourceRange, DecodingError> MarkdownSourceRange::fromJson(const nlohmann::json& json) {
    if (auto object = JsonFields::requireObject(json); !object) {
        return std::unexpected(object.error());
    }
    auto location = JsonFields::requiredInt64(json, "location");
    if (!location) {
        return std::unexpected(location.error());
    }
    auto length = JsonFields::requiredInt64(json, "length");
    if (!length) {
        return std::unexpected(length.error());
    }
    // Filled field by field because the two-argument constructor turns negatives into 0: a read
    // location of -3 stays -3 here.
    MarkdownSourceRange range;
    range.location = *location;
    range.length = *length;
    return range;
}

} // namespace velto
