/*
 * Registers line breaks and text as one inline feature that has neither delimiter bytes nor block
 * hooks, and sets the first inline flag instead.
 */
#include "markdown/features/LineBreakFeature.hpp"

namespace velto::LineBreakFeature {

const MarkdownFeature& feature() {
    static const MarkdownFeature record{"LineBreak",
                                        {MarkdownKindCategory::lineBreak, MarkdownKindCategory::text},
                                        std::nullopt,
                                        InlineHooks{{}, true, false, false},
                                        {}, {}, {}};
    return record;
}

} // namespace velto::LineBreakFeature
