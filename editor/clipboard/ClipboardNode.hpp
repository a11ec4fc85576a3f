#pragma once

#include <memory>
#include <span>
#include <vector>

#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

// One construct of a parsed clipboard text (paragraph, emphasis, text run,
// table cell ...), with the constructs nested in it in source order. Markup
// tokens (markers, pipes, destinations, fences) never become nodes, except
// the character references and emoji shortcodes that the parser marks inside
// text runs: they are text and become text nodes.
struct ClipboardNode {
    SyntaxSpan span; // role always absent
    std::vector<std::unique_ptr<ClipboardNode>> children;

    MarkdownKind kind() const { return span.kind; }
    MarkdownKindCategory category() const { return span.kind.category(); }
    bool isTableRow() const {
        return category() == MarkdownKindCategory::tableHeader || category() == MarkdownKindCategory::tableRow;
    }

    // Text and the constructs that stand inside a line of text.
    bool isInline() const;

    // Calls `visit(child, startsBody)` for each child in order; `startsBody`
    // is true for a block that follows inline children, as a callout's body
    // follows the inline nodes of its title. False as soon as a call is.
    template <typename Visit>
    bool allChildrenAfterTitle(Visit&& visit) const {
        bool afterInline = false;
        for (const auto& child : children) {
            const bool isInlineChild = child->isInline();
            if (!visit(*child, afterInline && !isInlineChild)) {
                return false;
            }
            afterInline = isInlineChild;
        }
        return true;
    }

    // Calls `visit(cell, isFirst)` for each child that is a table cell, in
    // order; false as soon as a call answers false.
    template <typename Visit>
    bool allCells(Visit&& visit) const {
        bool first = true;
        for (const auto& child : children) {
            if (child->category() != MarkdownKindCategory::tableCell) {
                continue;
            }
            if (!visit(*child, first)) {
                return false;
            }
            first = false;
        }
        return true;
    }

    // The roots of the tree of `spans` (document order, an enclosing construct
    // before what it encloses, nested constructs deeper). A node goes under the
    // nearest open node that is shallower and encloses its range; a node that
    // none encloses becomes a root, so no construct is dropped.
    static std::vector<std::unique_ptr<ClipboardNode>> tree(std::span<const SyntaxSpan> spans);
};

using ClipboardNodes = std::vector<std::unique_ptr<ClipboardNode>>;

} // namespace velto
