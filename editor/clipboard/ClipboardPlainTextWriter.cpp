/*
 * Renders a parsed clipboard tree as plain text. EditorClipboard::plainText sends each root
 * through writePlainText, which picks a form by kind and recurses through writeChildren, writeList
 * or writeTable. They append to one ClipboardTextWriter bounded by the output limit, and a false
 * return travels straight up, so a text that does not fit gives no result instead of a cut one.
 * Paragraphs, lists and tables end with a blank line, and the finished text is trimmed of newlines
 * last.
 */
#include "editor/clipboard/ClipboardPlainTextWriter.hpp"

#include <algorithm>
#include <string>

#include "editor/clipboard/ClipboardCharacterReferences.hpp"
#include "editor/clipboard/ClipboardText.hpp"
#include "editor/clipboard/EditorClipboard.hpp"
#include "markdown/features/ListSyntax.hpp"

namespace velto {
namespace {

using Case = MarkdownKind::Case;
using Category = MarkdownKindCategory;

bool writeChildren(const ClipboardNode& node, ClipboardTextWriter& writer, const ClipboardParse& parse) {
    // all_of stops at the first child that fails, so nothing is appended after a piece that did
    // not fit.
    return std::ranges::all_of(node.children, [&](const auto& child) { return writePlainText(*child, writer, parse); });
}

bool isList(const ClipboardNode& node) {
    return node.category() == Category::orderedList || node.category() == Category::unorderedList;
}

bool writeList(const ClipboardNode& list, ClipboardTextWriter& writer, const ClipboardParse& parse) {
    if (list.children.empty()) {
        return writer.append("\n\n");
    }
    const bool ordered = list.category() == Category::orderedList;
    const uint64_t start = ordered ? listStartNumber(list, parse) : 0;
    uint64_t index = 0;
    for (const auto& item : list.children) {
        if (item->category() != Category::listItem) {
            continue;
        }
        if (index > 0 && !writer.append("\n")) {
            return false;
        }
        // index counts only the list items already written, so with a start of 3 the second item
        // reads "4. ".
        if (ordered && !writer.append(std::to_string(start + index) + ". ")) {
            return false;
        }
        ++index;
        for (const auto& child : item->children) {
            bool written = true;
            // A nested list starts on a line of its own. A paragraph is written through its
            // children, as its own blank line would pull the items apart.
            if (isList(*child)) {
                written = writer.append("\n") && writeList(*child, writer, parse);
            } else if (child->category() == Category::paragraph) {
                written = writeChildren(*child, writer, parse);
            } else {
                written = writePlainText(*child, writer, parse);
            }
            if (!written) {
                return false;
            }
        }
    }
    return writer.append("\n\n");
}

bool writeTable(const ClipboardNode& table, ClipboardTextWriter& writer, const ClipboardParse& parse) {
    for (const auto& row : table.children) {
        if (!row->isTableRow()) {
            continue;
        }
        // The line break goes before a row unless the row is the table's first child, so the last
        // row is followed only by the blank line that ends the table.
        const bool written = (row.get() == table.children.front().get() || writer.append("\n")) &&
                             row->allCells([&](const ClipboardNode& cell, bool first) {
                                 return (first || writer.append("\t")) && writeChildren(cell, writer, parse);
                             });
        if (!written) {
            return false;
        }
    }
    return writer.append("\n\n");
}

} // namespace

uint64_t listStartNumber(const ClipboardNode& list, const ClipboardParse& parse) {
    // Returns at the first list item, since the numbers of later items do not count. A list
    // without items, a missing marker and a marker without a number give 1.
    for (const auto& item : list.children) {
        if (item->category() != Category::listItem) {
            continue;
        }
        const std::optional<SyntaxSpan> marker = parse.firstToken(MarkdownTokenRole::listMarker, item->span.range);
        if (!marker) {
            return 1;
        }
        return ListSyntax::startNumber(parse.source->readBytes(marker->range)).value_or(1);
    }
    return 1;
}

bool writePlainText(const ClipboardNode& node, ClipboardTextWriter& writer, const ClipboardParse& parse) {
    switch (node.kind().kindCase()) {
    case Case::callout:
        // The inline nodes of the title run on together, and startsBody puts a line break before
        // the block that follows them.
        return node.allChildrenAfterTitle([&](const ClipboardNode& child, bool startsBody) {
            return (!startsBody || writer.append("\n")) && writePlainText(child, writer, parse);
        }) && writer.append("\n\n");
    case Case::heading:
    case Case::paragraph:
    case Case::blockQuote:
        return writeChildren(node, writer, parse) && writer.append("\n\n");
    case Case::lineBreak:
        return writer.append(node.kind().isHardLineBreak() ? "\n" : " ");
    case Case::orderedList:
    case Case::unorderedList:
        return writeList(node, writer, parse);
    case Case::table:
        return writeTable(node, writer, parse);
    case Case::fencedCodeBlock:
    case Case::indentedCodeBlock:
        // Without children there is no content to take out of the block, so its source goes out as
        // it stands and gets no extra blank line.
        if (node.children.empty()) {
            return writer.append(parse.text(node));
        }
        return writer.append(codeContent(node, parse)) && writer.append("\n\n");
    case Case::emphasis:
    case Case::strong:
    case Case::strikethrough:
    case Case::highlight:
    case Case::link:
    case Case::image:
    case Case::listItem:
    case Case::tableHeader:
    case Case::tableRow:
    case Case::tableCell:
    case Case::document:
    case Case::linkDefinition:
        // Only the children are written, so markers and a link's destination, which have no nodes,
        // are left out.
        return writeChildren(node, writer, parse);
    case Case::inlineCode:
        // Code is literal: its references stay as written.
        return writer.append(codeContent(node, parse));
    case Case::text:
        return writer.append(resolveCharacterReferences(parse.text(node)));
    case Case::thematicBreak:
        return writer.append("---\n\n");
    case Case::superscript:
    case Case::subscripted:
    case Case::underline:
    case Case::frontMatter:
    case Case::htmlComment:
    case Case::htmlBlock:
    case Case::footnoteReference:
    case Case::footnoteDefinition:
    case Case::mathInline:
    case Case::mathBlock:
        // These are copied from the source with their markup, and their children are not visited.
        return writer.append(parse.text(node));
    }
    return true;
}

namespace EditorClipboard {

std::optional<std::string> plainText(std::span<const std::unique_ptr<ClipboardNode>> roots,
                                     const ClipboardParse& parse) {
    ClipboardTextWriter writer(parse.limits.maximumOutputBytes);
    for (const auto& root : roots) {
        if (!writePlainText(*root, writer, parse)) {
            return std::nullopt;
        }
    }
    return ClipboardText::trimmedOfNewlines(writer.text);
}

} // namespace EditorClipboard
} // namespace velto
