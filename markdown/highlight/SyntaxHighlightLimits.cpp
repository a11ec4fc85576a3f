/*
 * Provides the on-screen limits and the JSON form of SyntaxHighlightLimits, with toJson and
 * fromJson using the same two keys.
 */
#include "markdown/highlight/SyntaxHighlightLimits.hpp"

#include <nlohmann/json.hpp>

#include "markdown/highlight/SyntaxHighlightSyntax.hpp"
#include "markdown/syntax/JsonFields.hpp"

namespace velto {

const SyntaxHighlightLimits& SyntaxHighlightLimits::screen() {
    static const SyntaxHighlightLimits limits(SyntaxHighlightSyntax::maximumSourceBytes,
                                              SyntaxHighlightSyntax::maximumTokens);
    return limits;
}

nlohmann::json SyntaxHighlightLimits::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["maximumSourceBytes"] = maximumSourceBytes;
    json["maximumTokens"] = maximumTokens;
    return json;
}

std::expected<SyntaxHighlightLimits, DecodingError> SyntaxHighlightLimits::fromJson(const nlohmann::json& json) {
    // The checks run in a fixed order and the first failure is returned, so when both keys are
    // missing the error is the one for maximumSourceBytes.
    if (auto object = JsonFields::requireObject(json); !object) {
        return std::unexpected(object.error());
    }
    auto sourceBytes = JsonFields::requiredInt64(json, "maximumSourceBytes");
    if (!sourceBytes) {
        return std::unexpected(sourceBytes.error());
    }
    auto tokens = JsonFields::requiredInt64(json, "maximumTokens");
    if (!tokens) {
        return std::unexpected(tokens.error());
    }
    // Stored as decoded: the constructor's clamping does not apply here.
    SyntaxHighlightLimits limits;
    // A decoded -1 stays -1, and SyntaxHighlightPlanner::plan answers a negative source limit with
    // a limited plan.
    limits.maximumSourceBytes = *sourceBytes;
    limits.maximumTokens = *tokens;
    return limits;
}

} // namespace velto
