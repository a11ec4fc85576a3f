/*
 * Prints limit notices and converts them to and from JSON. `description()` and the stream operator
 * both end in `describeLimitReport`, so the printed form is decided in one place. Decoding reads
 * the fields in a fixed order and returns the first error it meets.
 */
#include "markdown/syntax/VeltoLimitNotice.hpp"

#include <ostream>

#include <nlohmann/json.hpp>

#include "markdown/syntax/JsonFields.hpp"

namespace velto {

std::string describeLimitReport(std::string_view code, std::string_view message, std::optional<int64_t> observed,
                                std::optional<int64_t> allowed) {
    std::string text;
    // The fixed text takes at most 25 bytes, so 48 leaves 23 for the digits of both numbers.
    // Longer numbers only cost a reallocation.
    text.reserve(code.size() + message.size() + 48);
    text.append(code).append(": ").append(message);
    if (observed && allowed) {
        text.append(" (observed ")
            .append(std::to_string(*observed))
            .append(", allowed ")
            .append(std::to_string(*allowed))
            .append(").");
    }
    return text;
}

std::string VeltoLimitNotice::description() const { return describeLimitReport(code, message, observed, allowed); }

std::ostream& operator<<(std::ostream& stream, const VeltoLimitNotice& notice) {
    return stream << notice.description();
}

nlohmann::json VeltoLimitNotice::toJson() const {
    nlohmann::json json = {{"code", code}, {"message", message}};
    if (range) {
        json["range"] = JsonFields::encodeByteRange(*range);
    }
    if (observed) {
        json["observed"] = *observed;
    }
    if (allowed) {
        json["allowed"] = *allowed;
    }
    return json;
}

std::expected<VeltoLimitNotice, DecodingError> VeltoLimitNotice::fromJson(const nlohmann::json& json) {
    if (auto object = JsonFields::requireObject(json); !object) {
        return std::unexpected(object.error());
    }
    // Filled field by field and returned only at the end, so a failure on a later field discards
    // what was already read.
    VeltoLimitNotice notice;
    auto code = JsonFields::requiredString(json, "code");
    if (!code) {
        return std::unexpected(code.error());
    }
    notice.code = std::move(*code);
    auto message = JsonFields::requiredString(json, "message");
    if (!message) {
        return std::unexpected(message.error());
    }
    notice.message = std::move(*message);
    // A missing "range" and an explicit null both leave the range empty. Other values must decode,
    // or the whole notice is refused.
    if (auto found = json.find("range"); found != json.end() && !found->is_null()) {
        auto range = JsonFields::decodeByteRange(*found);
        if (!range) {
            return std::unexpected(range.error());
        }
        notice.range = *range;
    }
    auto observed = JsonFields::optionalInt64(json, "observed");
    // Tests whether decoding succeeded, not whether a number is there.
    if (!observed) {
        return std::unexpected(observed.error());
    }
    notice.observed = *observed;
    auto allowed = JsonFields::optionalInt64(json, "allowed");
    if (!allowed) {
        return std::unexpected(allowed.error());
    }
    notice.allowed = *allowed;
    return notice;
}

} // namespace velto
