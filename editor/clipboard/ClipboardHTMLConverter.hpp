#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/clipboard/ClipboardHTMLNode.hpp"
#include "editor/clipboard/ClipboardTextWriter.hpp"
#include "editor/clipboard/EditorClipboardLimits.hpp"

namespace velto {

// Turns the tree of pasted HTML into Markdown: headings, paragraphs, quotes,
// lists, tables, preformatted blocks, emphasis, strikethrough, links and
// line breaks become their Markdown forms, images their alternative text;
// scripts, styles and embedded objects vanish; literal markup characters are
// escaped. Block operations write through the bounded writer and answer
// false when an append did not fit.
class ClipboardHTMLConverter {
public:
    using Nodes = std::vector<const ClipboardHTMLNode*>;

    ClipboardHTMLConverter(const ClipboardHTMLNode& root, const EditorClipboardLimits& limits)
        : root_(root), limits_(limits) {}

    // The Markdown of the whole tree, or nothing when it does not fit
    // `maximumOutputBytes`. A top-level html element and its body are looked
    // through; the body's children decide between block and inline mode.
    std::optional<std::string> convert() const;

    bool convertBlocks(const Nodes& nodes, ClipboardTextWriter& writer) const;
    bool convertBlock(const ClipboardHTMLNode& node, ClipboardTextWriter& writer) const;
    std::string inlineMarkdown(const ClipboardHTMLNode& node, bool atLineStart) const;
    std::string inlineMarkdown(const Nodes& nodes, bool atLineStart) const;
    bool convertList(const ClipboardHTMLNode& list, bool ordered, ClipboardTextWriter& writer, int64_t depth) const;
    bool convertTable(const ClipboardHTMLNode& table, ClipboardTextWriter& writer) const;
    void collectTableRows(const ClipboardHTMLNode& node, std::vector<std::vector<std::string>>& rows) const;
    std::string preformattedText(const ClipboardHTMLNode& node, bool preservingWhitespace) const;

    // The nodes that decide the conversion: the root's children, or those of
    // a top-level html element, or those of that element's body.
    Nodes topLevelNodes() const;

    static Nodes childrenOf(const ClipboardHTMLNode& node);
    // Present for a node that holds line breaks only (at least one).
    static std::optional<int64_t> lineBreakCount(const ClipboardHTMLNode& node);
    // The heading level word processors mark a paragraph with ("title",
    // "heading N", "mso-outline-level:N").
    static std::optional<int> outlineHeadingLevel(const ClipboardHTMLNode& node);

private:
    const ClipboardHTMLNode& root_;
    EditorClipboardLimits limits_;
};

} // namespace velto
