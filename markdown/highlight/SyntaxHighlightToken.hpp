#pragma once

#include <cstddef>
#include <functional>

#include "markdown/base/Hash.hpp"
#include "markdown/base/Utf16Range.hpp"
#include "markdown/highlight/SyntaxHighlightTokenKind.hpp"

namespace velto {

// One highlighted range of a code block's text, in UTF-16 code units from the
// start of the text. A token is never empty and lies inside the text.
struct SyntaxHighlightToken {
    Utf16Range range;
    SyntaxHighlightTokenKind kind = SyntaxHighlightTokenKind::keyword;

    friend constexpr bool operator==(const SyntaxHighlightToken&, const SyntaxHighlightToken&) = default;
};

// Plans of large blocks hold many tokens.
static_assert(sizeof(SyntaxHighlightToken) == 24);

} // namespace velto

template <>
struct std::hash<velto::SyntaxHighlightToken> {
    std::size_t operator()(const velto::SyntaxHighlightToken& token) const noexcept {
        return velto::hashValues(token.range, token.kind);
    }
};
