/*
 * Builds the record that names the delimiter bytes '*', '_' and '~' for emphasis, strong and
 * strikethrough, without block hooks; the matching of delimiters is not done here.
 */
#include "markdown/features/EmphasisFeature.hpp"

#include "markdown/features/EmphasisSyntax.hpp"

namespace velto::EmphasisFeature {

const MarkdownFeature& feature() {
    static const MarkdownFeature record{
        "Emphasis",
        {MarkdownKindCategory::emphasis, MarkdownKindCategory::strong, MarkdownKindCategory::strikethrough},
        std::nullopt,
        InlineHooks{{EmphasisSyntax::star, EmphasisSyntax::underscore, EmphasisSyntax::tilde}, false, false, false},
        {}, {}, {}};
    return record;
}

} // namespace velto::EmphasisFeature
