#pragma once

#include <span>
#include <vector>

#include "editor/theme/VeltoThemeColorToken.hpp"
#include "editor/theme/VeltoThemeDefinition.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/highlight/SyntaxHighlightTokenKind.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"
#include "markdown/syntax/VeltoLimitNotice.hpp"

namespace velto {

// The syntax colours of the fenced code blocks of one parsed band, as byte
// ranges of the document, with the notices of blocks left uncoloured by a
// highlighting limit. Built once per band parse.
//
// Invariant: tokens are in ascending order and do not overlap.
class SyntaxHighlightColorTable {
public:
    struct Token {
        ByteRange range;
        SyntaxHighlightTokenKind kind = SyntaxHighlightTokenKind::keyword;

        friend bool operator==(const Token&, const Token&) = default;
    };

    SyntaxHighlightColorTable() = default;
    SyntaxHighlightColorTable(std::span<const SyntaxSpan> spans, const MarkdownSource& source);

    // The tokens overlapping `range`, clipped to it.
    std::vector<Token> tokens(ByteRange range) const;

    const std::vector<Token>& tokens() const { return tokens_; }
    const std::vector<VeltoLimitNotice>& limitNotices() const { return limitNotices_; }

    friend bool operator==(const SyntaxHighlightColorTable&, const SyntaxHighlightColorTable&) = default;

private:
    std::vector<Token> tokens_;
    std::vector<VeltoLimitNotice> limitNotices_;
};

// The theme colour a code token kind is drawn in.
VeltoThemeColorToken colorToken(SyntaxHighlightTokenKind kind, const VeltoThemeDefinition& theme);

} // namespace velto
