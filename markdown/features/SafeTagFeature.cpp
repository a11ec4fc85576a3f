/*
 * Builds, once, the record for the three inline tag kinds; it has no block hooks and names '<' as
 * its only inline byte.
 */
#include "markdown/features/SafeTagFeature.hpp"

#include "markdown/features/SafeTagSyntax.hpp"

namespace velto::SafeTagFeature {

const MarkdownFeature& feature() {
    static const MarkdownFeature record{
        "SafeTag",
        {MarkdownKindCategory::superscript, MarkdownKindCategory::subscripted, MarkdownKindCategory::underline},
        std::nullopt,
        InlineHooks{{SafeTagSyntax::lessThan}, false, false, false},
        {},
        {},
        {}};
    return record;
}

} // namespace velto::SafeTagFeature
