/*
 * Registers the backtick as the sole delimiter byte of inline code, with no block hooks, so the
 * record serves inline parsing only.
 */
#include "markdown/features/InlineCodeFeature.hpp"

#include "markdown/features/InlineCodeSyntax.hpp"

namespace velto::InlineCodeFeature {

const MarkdownFeature& feature() {
    static const MarkdownFeature record{"InlineCode", {MarkdownKindCategory::inlineCode}, std::nullopt,
                                        InlineHooks{{InlineCodeSyntax::backtick}, false, false, false}, {}, {}, {}};
    return record;
}

} // namespace velto::InlineCodeFeature
