#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "editor/theme/VeltoThemeColorToken.hpp"
#include "editor/theme/VeltoThemeDefinition.hpp"
#include "markdown/base/Hash.hpp"
#include "markdown/highlight/SyntaxHighlightTokenKind.hpp"
#include "markdown/syntax/MarkdownKind.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {

// What a stretch of raw Markdown is coloured as in source-code mode. Two
// cases carry a payload: the heading level and the code token kind; the
// payloads of other cases stay at their defaults.
class SyntaxHighlightSourceColorRole {
public:
    enum class Case : uint8_t {
        heading,
        marker,
        emphasis,
        strong,
        muted,
        quote,
        link,
        destination,
        code,
        metadata,
        property,
        comment,
        escape,
        tag,
        attribute,
        builtin,
        highlight,
        math,
        lexical,
    };

    constexpr SyntaxHighlightSourceColorRole(Case kind) : case_(kind) {} // NOLINT: cases convert
    static constexpr SyntaxHighlightSourceColorRole heading(int level) {
        SyntaxHighlightSourceColorRole role(Case::heading);
        role.level_ = level;
        return role;
    }
    static constexpr SyntaxHighlightSourceColorRole lexical(SyntaxHighlightTokenKind kind) {
        SyntaxHighlightSourceColorRole role(Case::lexical);
        role.tokenKind_ = kind;
        return role;
    }

    constexpr Case kind() const { return case_; }
    constexpr int level() const { return level_; }
    constexpr SyntaxHighlightTokenKind tokenKind() const { return tokenKind_; }

    // The role of a markup token, and of a construct (none for plain structure).
    static SyntaxHighlightSourceColorRole forToken(MarkdownTokenRole role);
    static std::optional<SyntaxHighlightSourceColorRole> forConstruct(MarkdownKind kind);

    VeltoThemeColorToken colorToken(const VeltoThemeDefinition& theme) const;

    friend constexpr bool operator==(const SyntaxHighlightSourceColorRole&,
                                     const SyntaxHighlightSourceColorRole&) = default;

private:
    Case case_;
    int level_ = 0;
    SyntaxHighlightTokenKind tokenKind_ = SyntaxHighlightTokenKind::keyword;
};

} // namespace velto

template <>
struct std::hash<velto::SyntaxHighlightSourceColorRole> {
    std::size_t operator()(const velto::SyntaxHighlightSourceColorRole& role) const noexcept {
        return velto::hashValues(static_cast<uint8_t>(role.kind()), role.level(), static_cast<uint8_t>(role.tokenKind()));
    }
};
