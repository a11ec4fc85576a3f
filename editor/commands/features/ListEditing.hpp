#pragma once

#include <optional>
#include <span>

#include "editor/commands/features/ListEditStyle.hpp"
#include "editor/editing/EditPlan.hpp"
#include "editor/editing/EditorSelection.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

// The editing behaviour of the list feature: it prefixes lines with "- ",
// and the list planners (indent, outdent, style toggle) over the lines a
// selection touches.
struct ListEditing : EditorBehavior {
    ListEditing() {
        linePrefix = "- ";
    }

    // The marker the toggle found at the start of a line's content, with the
    // blanks after it.
    struct Marker {
        ListEditStyle style = ListEditStyle::unordered;
        ByteRange range;

        friend constexpr bool operator==(Marker, Marker) = default;
    };

    // Four spaces before the marker of every touched line; nothing when a
    // touched line is no list item or lies in code.
    static std::optional<EditPlan> indent(EditorSelection selection, const MarkdownSource& source,
                                          std::span<const SyntaxSpan> spans);
    // Up to four spaces, or one tab, taken from before each marker, never
    // reaching into quote markers.
    static std::optional<EditPlan> outdent(EditorSelection selection, const MarkdownSource& source,
                                           std::span<const SyntaxSpan> spans);
    // Gives every touched line a marker of `style`, or removes the markers
    // when every line already has one of that style.
    static std::optional<EditPlan> toggle(ListEditStyle style, EditorSelection selection,
                                          const MarkdownSource& source);

    // The marker at the line's first non-blank byte `start`, bounded by `end`.
    static std::optional<Marker> marker(uint64_t start, uint64_t end, const MarkdownSource& source);
};

} // namespace velto
