#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "markdown/base/Hash.hpp"
#include "markdown/syntax/MarkdownKind.hpp"
#include "markdown/syntax/MarkdownKindCategory.hpp"

namespace velto {

// The parser's resumable state at a line boundary (or at a cut point inside a
// long line): the open containers, outermost first, and the open leaf block.
// State words are owned by the feature that opened the block; for list
// containers the word is the list's identity.
struct ParserState {
    struct OpenContainer {
        MarkdownKind kind;
        uint64_t stateWord = 0;

        friend bool operator==(const OpenContainer&, const OpenContainer&) = default;
    };

    // Only the category is kept: a heading's level or a callout's kind does
    // not survive in the leaf.
    struct OpenLeaf {
        MarkdownKindCategory category = MarkdownKindCategory::document;
        uint64_t stateWord = 0;
        uint32_t consumedLines = 0;  // lines of the leaf before the boundary
        uint64_t consumedBytes = 0;  // bytes of the leaf before the boundary
        // For a paragraph, distances back from the boundary (0 when unknown):
        // to the start of its last line's content, which a table header
        // rewrite needs, and to the start of the line that opened it, where
        // a parse may start again with the first `openingContainers` open
        // containers when a rewrite needs lines before the boundary. A link
        // reference definition keeps its opening line too. Text read as the
        // continuation of a definition's paragraph (and a definition after
        // another) keeps, in `restartLineBack`, the distance to the line
        // that opened the first definition (to the document start where that
        // is unknown): a parse starts again there, with `openingContainers`
        // counted at that line.
        uint64_t lastLineBack = 0;
        uint64_t openingLineBack = 0;
        uint32_t openingContainers = 0;
        uint64_t restartLineBack = 0;

        friend bool operator==(const OpenLeaf&, const OpenLeaf&) = default;
    };

    std::vector<OpenContainer> openContainers;
    std::optional<OpenLeaf> openLeaf;

    // No open containers and no open leaf; built once, safe from any thread.
    static const ParserState& documentStart();

    friend bool operator==(const ParserState&, const ParserState&) = default;
};

} // namespace velto

template <>
struct std::hash<velto::ParserState::OpenContainer> {
    std::size_t operator()(const velto::ParserState::OpenContainer& container) const noexcept {
        return velto::hashValues(container.kind, container.stateWord);
    }
};

template <>
struct std::hash<velto::ParserState::OpenLeaf> {
    std::size_t operator()(const velto::ParserState::OpenLeaf& leaf) const noexcept {
        return velto::hashValues(leaf.category, leaf.stateWord, leaf.consumedLines, leaf.consumedBytes,
                                 leaf.lastLineBack, leaf.openingLineBack, leaf.openingContainers,
                                 leaf.restartLineBack);
    }
};

template <>
struct std::hash<velto::ParserState> {
    std::size_t operator()(const velto::ParserState& state) const noexcept {
        std::size_t seed = state.openContainers.size();
        for (const auto& container : state.openContainers) {
            velto::hashCombine(seed, container);
        }
        velto::hashCombine(seed, state.openLeaf);
        return seed;
    }
};
