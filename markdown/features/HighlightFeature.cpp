/*
 * Supplies one shared record, handed out by reference, that registers highlighting as an inline
 * feature triggered by the equals sign.
 */
#include "markdown/features/HighlightFeature.hpp"

#include "markdown/features/HighlightSyntax.hpp"

namespace velto::HighlightFeature {

const MarkdownFeature& feature() {
    static const MarkdownFeature record{"Highlight", {MarkdownKindCategory::highlight}, std::nullopt,
                                        InlineHooks{{HighlightSyntax::equals}, false, false, false}, {}, {}, {}};
    return record;
}

} // namespace velto::HighlightFeature
