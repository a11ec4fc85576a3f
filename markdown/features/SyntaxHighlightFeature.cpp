/*
 * Builds the hookless SyntaxHighlight record once and hands out that same instance afterwards.
 */
#include "markdown/features/SyntaxHighlightFeature.hpp"

namespace velto::SyntaxHighlightFeature {

const MarkdownFeature& feature() {
    static const MarkdownFeature record{"SyntaxHighlight", {}, std::nullopt, std::nullopt, {}, {}, {}};
    return record;
}

} // namespace velto::SyntaxHighlightFeature
