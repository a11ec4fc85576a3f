/*
 * Builds the record that names ':' as the byte of interest to inline parsing and supplies no block
 * hooks.
 */
#include "markdown/features/EmojiFeature.hpp"

#include "markdown/features/EmojiSyntax.hpp"

namespace velto::EmojiFeature {

const MarkdownFeature& feature() {
    static const MarkdownFeature record{"Emoji", {}, std::nullopt,
                                        InlineHooks{{EmojiSyntax::colon}, false, false, true}, {}, {}, {}};
    return record;
}

} // namespace velto::EmojiFeature
