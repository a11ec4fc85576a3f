/*
 * Builds the record that names '\' and '&' as the bytes of interest to inline parsing and supplies
 * no block hooks, so it takes no part in block structure.
 */
#include "markdown/features/CharacterReferenceFeature.hpp"

#include "markdown/features/CharacterReferenceSyntax.hpp"

namespace velto::CharacterReferenceFeature {

const MarkdownFeature& feature() {
    static const MarkdownFeature record{
        "CharacterReference", {MarkdownKindCategory::text}, std::nullopt,
        InlineHooks{{CharacterReferenceSyntax::backslash, CharacterReferenceSyntax::ampersand}, false, true, false},
        {}, {}, {}};
    return record;
}

} // namespace velto::CharacterReferenceFeature
