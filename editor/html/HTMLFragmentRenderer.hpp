#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/html/HTMLBoundedWriter.hpp"
#include "editor/html/HTMLElementStyles.hpp"
#include "editor/html/HTMLNode.hpp"
#include "editor/html/HTMLThemeStyles.hpp"
#include "markdown/features/TableSyntax.hpp"
#include "markdown/indexes/ReferenceDefinitionIndex.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/source/MarkdownSource.hpp"

namespace velto {

using HTMLCategoryPath = std::vector<MarkdownKindCategory>;

// The renderer of one export: walks a source window by window and streams
// the HTML of every block and inline construct through one bounded writer,
// styling each element inline from the theme.
//
// Blocks cut by a window boundary are stitched from what the renderer itself
// left open: at a window's end the last node at each level of the parser's
// exit path stays open; the next window continues an open element only when
// it has a node of that category at the same place starting exactly at the
// window start (a list item with its own marker never continues), and closes
// every other open element, innermost first, before it writes anything.
// Whatever is still open is closed before "</article>". So every element
// opens and closes exactly once, whatever the window size.
class HTMLFragmentRenderer {
public:
    using Status = HTMLBoundedWriter::Status;

    HTMLFragmentRenderer(const MarkdownSource& source, const HTMLThemeStyles& styles,
                         const ReferenceDefinitionIndex& references, HTMLBoundedWriter& writer,
                         std::function<bool()> isCancelled, uint64_t windowBytes);

    // The whole page (with a title) or the article alone; ends with the
    // closing tags, not with a flush.
    Status render(const ContainerEngine& engine, const std::optional<std::string>& title);

    // ---- Blocks ----
    // The categories a block's own category path records: those whose
    // elements a window boundary may cut.
    static bool extendsPath(MarkdownKindCategory category);
    Status renderBlock(HTMLNode node);
    Status renderBlockChildren(HTMLNode::Children nodes);
    std::string plainText(std::span<const HTMLNode> nodes) const;
    // None for an item without its own task box, else whether it is checked.
    std::optional<bool> taskState(HTMLNode item) const;
    int64_t orderedListStart(HTMLNode list) const;
    Status renderSourceBlock(HTMLNode node);

    // ---- Tables ----
    std::vector<TableSyntax::Alignment> columnAlignments(HTMLNode table) const;
    Status renderTableRow(HTMLNode row, bool isHeader);

    // ---- Code blocks ----
    int64_t fenceIndentation(HTMLNode block) const;
    // ` class="language-…"` for a fenced block whose info string names one.
    std::string languageClass(HTMLNode block) const;
    std::string codeText(HTMLNode block, bool carriedOver, bool leftOpen, uint64_t& covered) const;

    // ---- Inline ----
    Status renderInline(HTMLNode node);
    std::string inlineCodeText(HTMLNode node) const;
    // A footnote reference's or definition's label, raised: "<sup>1</sup>".
    std::string footnoteMark(HTMLNode footnote) const;
    void appendCodeText(HTMLNode node, std::string& into) const;
    void appendPlainText(HTMLNode node, std::string& into) const;

    // ---- Links and images ----
    Status renderLink(HTMLNode link);
    Status renderImage(HTMLNode image);
    std::optional<std::string> linkDestination(HTMLNode node) const;
    std::optional<std::string> linkTitle(HTMLNode node) const;
    std::optional<std::string> autolinkDestination(HTMLNode node) const;
    // What the index answers for the node's reference label, matched on its
    // content without container prefixes; none without a label.
    std::optional<ReferenceDefinitionIndex::Answer> referenceAnswer(HTMLNode node) const;

private:
    struct Window {
        uint64_t start = 0;
        uint64_t end = 0;
        HTMLCategoryPath exitPath;
        // Per level of the category path, the node that continues an open
        // element and the node left open at the window's end.
        std::vector<uint32_t> continued;
        std::vector<uint32_t> leftOpen;
        // Open elements below the continued ones that the window has no
        // blocks for while the parser still holds them open.
        std::size_t passedThrough = 0;
    };

    // Source text of a range, ill-formed UTF-8 repaired; a view into the
    // source when it can serve the range whole, else into `storage`.
    std::string_view text(ByteRange range, std::string& storage) const;
    std::string text(ByteRange range) const;

    Status write(std::string_view piece) { return writer_.write(piece); }
    Status writeEscapedText(std::string_view text);
    Status writeChildrenInline(HTMLNode node);

    // Window stitching.
    Status beginWindow();
    void markLeftOpen();
    Status closeOpenElement();
    bool isContinued(HTMLNode node) const;
    bool isLeftOpen(HTMLNode node) const;

    Status renderParagraph(HTMLNode node, bool carriedOver, bool leftOpen);
    Status renderFootnoteDefinition(HTMLNode node);
    Status renderCallout(HTMLNode node, bool carriedOver, bool leftOpen);
    Status renderList(HTMLNode node, bool carriedOver, bool leftOpen);
    Status renderListItem(HTMLNode node, bool carriedOver, bool leftOpen);
    Status renderTable(HTMLNode node, bool carriedOver, bool leftOpen);
    Status renderCodeBlock(HTMLNode node, bool carriedOver, bool leftOpen);
    void removePendingTaskPaths(const HTMLCategoryPath& path);
    std::string_view lineBreakBefore(uint64_t offset) const;

    const MarkdownSource& source_;
    HTMLThemeStyles styles_;
    HTMLElementStyles elements_;
    const ReferenceDefinitionIndex& references_;
    HTMLBoundedWriter& writer_;
    std::function<bool()> isCancelled_;
    uint64_t windowBytes_;

    // Block state that outlives a window.
    std::vector<TableSyntax::Alignment> tableAlignments_;
    int64_t tableBodyRow_ = 0;
    int64_t fenceIndent_ = 0;
    uint64_t codeCovered_ = 0; // where the text of the code block left open ends
    std::vector<HTMLCategoryPath> pendingTaskParagraphPaths_;
    HTMLCategoryPath openElements_; // what the renderer left open, outermost first

    // The window being rendered.
    HTMLNodeTree tree_;
    Window window_;
    HTMLCategoryPath path_; // the own path of the block being rendered
    std::optional<uint64_t> cutLineEnd_; // the line feed ending a paragraph left open
    std::optional<ByteRange> validWindow_; // the window, when its bytes are well-formed UTF-8

    std::string scratch_; // escaped text on its way to the writer
};

} // namespace velto
