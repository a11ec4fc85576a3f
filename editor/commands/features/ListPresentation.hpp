#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "editor/commands/features/EditorEmptyListPlaceholder.hpp"
#include "editor/commands/features/ListEditStyle.hpp"
#include "editor/editing/EditorSelection.hpp"
#include "editor/presentation/EditorDisplayLine.hpp"
#include "editor/presentation/EditorListMarker.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

// The presentation of the list feature: the markup roles the rendered canvas
// hides, and the list rules of layout (indent depths, markers to draw, the
// placeholder of an item being typed, the list style at the caret).
// `inputting` is the range being typed, when there is one.
struct ListPresentation : PresentationProvider {
    ListPresentation() {
        concealedRoles = {
            MarkdownTokenRole::listMarker,
            MarkdownTokenRole::listContinuation,
            MarkdownTokenRole::taskMarker, // the checkbox drawn beside the item stands for it
        };
    }

    // One open list while markers are computed.
    struct ActiveList {
        ByteRange range;
        uint16_t depth = 0;
        bool ordered = false;
        uint16_t level = 0;
        uint64_t ordinal = 0; // the last number given
        bool hasOrdinal = false;

        friend constexpr bool operator==(const ActiveList&, const ActiveList&) = default;
    };

    // The style of the innermost list item holding `offset`, or none.
    static std::optional<ListEditStyle> activeStyle(uint64_t offset, std::span<const SyntaxSpan> spans);

    // One depth per span: its nesting depth less the list items around it.
    // An item whose marker is being typed keeps its former depth.
    static std::vector<uint16_t> visualIndentDepths(std::span<const SyntaxSpan> spans,
                                                    std::optional<ByteRange> inputting);

    // The markers to draw beside the laid-out `lines` (ordered by position).
    static std::vector<EditorListMarker> markers(std::span<const SyntaxSpan> spans,
                                                 std::span<const EditorDisplayLine> lines,
                                                 const MarkdownSource& source,
                                                 std::optional<std::vector<uint16_t>> visualDepths,
                                                 std::optional<ByteRange> inputting,
                                                 std::optional<EditorEmptyListPlaceholder> emptyPlaceholder);

    // The placeholder for a caret at the end of a line holding only a list
    // marker the parser did not recognise, or none.
    static std::optional<EditorEmptyListPlaceholder> emptyPlaceholder(EditorSelection selection,
                                                                      std::span<const SyntaxSpan> spans,
                                                                      const MarkdownSource& source,
                                                                      std::optional<ByteRange> inputting);
};

} // namespace velto
