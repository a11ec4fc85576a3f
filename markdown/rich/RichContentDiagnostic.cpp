/*
 * Prints a diagnostic and converts it to and from JSON. The stream operator goes through
 * description(), which leaves the wording to the formatter shared with limit notices, and the
 * nested range is encoded and decoded by its own type.
 */
#include "markdown/rich/RichContentDiagnostic.hpp"

#include <ostream>

#include <nlohmann/json.hpp>

#include "markdown/syntax/JsonFields.hpp"
#include "markdown/syntax/VeltoLimitNotice.hpp"

namespace velto {

std::string RichContentDiagnostic::description() const {
    return describeLimitReport(code, message, observed, allowed);
}

std::ostream& operator<<(std::ostream& stream, const RichContentDiagnostic& diagnostic) {
    return stream << diagnostic.description();
}

nlohmann::json RichContentDiagnostic::toJson() const {
    nlohmann::json json = {{"code", code}, {"message", message}, {"range", range.toJson()}};
    // An absent number leaves its key out instead of writing null; a present 0 is still written,
    // since the test is on the optional, not its value.
    if (observed) {
        json["observed"] = *observed;
    }
    if (allowed) {
        json["allowed"] = *allowed;
    }
    return json;
}

std::expected<RichContentDiagnostic, DecodingError> RichContentDiagnostic::fromJson(const nlohmann::json& json) {
    if (auto object = JsonFields::requireObject(json); !object) {
        return std::unexpected(object.error());
    }
    // Fields are decoded in a fixed order and the first failure is returned, so with both "code"
    // and "range" missing the error is the one for "code".
    RichContentDiagnostic diagnostic;
    auto code = JsonFields::requiredString(json, "code");
    if (!code) {
        return std::unexpected(code.error());
    }
    diagnostic.code = std::move(*code);
    auto message = JsonFields::requiredString(json, "message");
    if (!message) {
        return std::unexpected(message.error());
    }
    diagnostic.message = std::move(*message);
    auto found = json.find("range");
    if (found == json.end()) {
        return std::unexpected(DecodingError::missingKey);
    }
    auto range = MarkdownSourceRange::fromJson(*found);
    if (!range) {
        return std::unexpected(range.error());
    }
    diagnostic.range = *range;
    auto observed = JsonFields::optionalInt64(json, "observed");
    // Tests whether decoding failed, unlike the test in toJson, which asks whether a number is
    // present.
    if (!observed) {
        return std::unexpected(observed.error());
    }
    diagnostic.observed = *observed;
    auto allowed = JsonFields::optionalInt64(json, "allowed");
    if (!allowed) {
        return std::unexpected(allowed.error());
    }
    diagnostic.allowed = *allowed;
    return diagnostic;
}

} // namespace velto
