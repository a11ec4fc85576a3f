/*
 * Turns a scanner's structural state into a parser state to resume from: an open construct's kind
 * picks the category of the leaf, and its payload is carried along.
 */
#include "markdown/incremental/StructuralState.hpp"

namespace velto {

std::optional<ParserState> StructuralState::parserState() const {
    if (undecided) {
        return std::nullopt;
    }
    MarkdownKindCategory category = MarkdownKindCategory::document;
    switch (opening.kind()) {
    case StructuralOpening::Kind::nothing:
        return ParserState::documentStart();
    case StructuralOpening::Kind::fence:
        category = MarkdownKindCategory::fencedCodeBlock;
        break;
    case StructuralOpening::Kind::mathDisplay:
        category = MarkdownKindCategory::mathBlock;
        break;
    case StructuralOpening::Kind::htmlBlock:
        category = MarkdownKindCategory::htmlBlock;
        break;
    case StructuralOpening::Kind::comment:
        category = MarkdownKindCategory::htmlComment;
        break;
    }
    ParserState state;
    // `nothing` has already returned above, so `category` has left its `document` placeholder by
    // the time the leaf is built.
    state.openLeaf = ParserState::OpenLeaf{category, opening.payload(), 0, 0};
    return state;
}

} // namespace velto
