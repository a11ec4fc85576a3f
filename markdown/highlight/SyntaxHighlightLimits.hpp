#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>

#include <nlohmann/json_fwd.hpp>

#include "markdown/base/Hash.hpp"
#include "markdown/syntax/DecodingError.hpp"

namespace velto {

// Caps of one highlighting plan: the UTF-8 size of the block text and the
// number of tokens. Built through the constructor, which turns a negative
// argument into 0; decoding keeps the values as they stand.
struct SyntaxHighlightLimits {
    int64_t maximumSourceBytes = 0;
    int64_t maximumTokens = 0;

    constexpr SyntaxHighlightLimits() = default;
    constexpr SyntaxHighlightLimits(int64_t sourceBytes, int64_t tokens)
        : maximumSourceBytes(sourceBytes < 0 ? 0 : sourceBytes), maximumTokens(tokens < 0 ? 0 : tokens) {}

    // The on-screen preset: 524288 source bytes, 65536 tokens.
    static const SyntaxHighlightLimits& screen();

    // Keyed form: {"maximumSourceBytes": n, "maximumTokens": n}. Decoding needs
    // both keys with integer values; other keys are ignored.
    nlohmann::json toJson() const;
    static std::expected<SyntaxHighlightLimits, DecodingError> fromJson(const nlohmann::json& json);

    friend constexpr bool operator==(const SyntaxHighlightLimits&, const SyntaxHighlightLimits&) = default;
};

} // namespace velto

template <>
struct std::hash<velto::SyntaxHighlightLimits> {
    std::size_t operator()(const velto::SyntaxHighlightLimits& limits) const noexcept {
        return velto::hashValues(limits.maximumSourceBytes, limits.maximumTokens);
    }
};
