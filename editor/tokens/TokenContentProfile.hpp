#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velto {

// What a document is mostly made of, as far as the token estimate cares.
// The raw value is both the stored identity (user defaults) and the text
// menus show.
enum class TokenContentProfile : uint8_t {
    prose,
    markdown,
    code,
    json,
    cjk,
};

inline constexpr std::array<TokenContentProfile, 5> allTokenContentProfiles{
    TokenContentProfile::prose, TokenContentProfile::markdown, TokenContentProfile::code,
    TokenContentProfile::json, TokenContentProfile::cjk};

constexpr std::string_view rawValue(TokenContentProfile profile) {
    switch (profile) {
    case TokenContentProfile::prose: return "Prose";
    case TokenContentProfile::markdown: return "Markdown";
    case TokenContentProfile::code: return "Code";
    case TokenContentProfile::json: return "JSON";
    case TokenContentProfile::cjk: return "CJK";
    }
    return "Prose";
}

constexpr std::string_view displayName(TokenContentProfile profile) { return rawValue(profile); }

// Average UTF-8 bytes per token of text of this kind.
constexpr double bytesPerToken(TokenContentProfile profile) {
    switch (profile) {
    case TokenContentProfile::prose: return 4.4;
    case TokenContentProfile::markdown: return 3.8;
    case TokenContentProfile::code: return 2.8;
    case TokenContentProfile::json: return 2.4;
    case TokenContentProfile::cjk: return 1.2;
    }
    return 4.4;
}

// One of the raw values, compared exactly; case names give none.
constexpr std::optional<TokenContentProfile> tokenContentProfileFromRawValue(std::string_view raw) {
    for (TokenContentProfile profile : allTokenContentProfiles) {
        if (rawValue(profile) == raw) {
            return profile;
        }
    }
    return std::nullopt;
}

} // namespace velto
