#include "editor/clipboard/ClipboardHTMLWriter.hpp"

#include <algorithm>

#include "editor/clipboard/ClipboardCharacterReferences.hpp"
#include "editor/clipboard/ClipboardPlainTextWriter.hpp"
#include "editor/clipboard/ClipboardText.hpp"
#include "editor/clipboard/ClipboardURLFilter.hpp"

namespace velto {
namespace {

using Case = MarkdownKind::Case;
using Category = MarkdownKindCategory;

bool writeChildren(const ClipboardNode& node, ClipboardTextWriter& writer, std::optional<MarkdownKind> parent,
                   const ClipboardParse& parse) {
    for (const auto& child : node.children) {
        if (!writeHTML(*child, writer, parent, parse)) {
            return false;
        }
    }
    return true;
}

bool writeWrapped(const ClipboardNode& node, std::string_view open, std::string_view close,
                  ClipboardTextWriter& writer, std::optional<MarkdownKind> parent, const ClipboardParse& parse) {
    return writer.append(open) && writeChildren(node, writer, parent, parse) && writer.append(close);
}

bool writePreformatted(std::string_view text, ClipboardTextWriter& writer) {
    return writer.append("<pre><code>") && writer.append(escapedClipboardHTMLText(text)) &&
           writer.append("</code></pre>\n");
}

bool writeTable(const ClipboardNode& table, ClipboardTextWriter& writer, const ClipboardParse& parse) {
    if (!writer.append("<table>\n")) {
        return false;
    }
    for (const auto& child : table.children) {
        bool written = true;
        if (child->category() == Category::tableRow) {
            written = writer.append("<tr>") && writeHTMLTableRow(*child, false, writer, parse) &&
                      writer.append("</tr>\n");
        } else if (child->category() == Category::tableHeader) {
            written = writer.append("<thead>\n<tr>") && writeHTMLTableRow(*child, true, writer, parse) &&
                      writer.append("</tr>\n</thead>\n");
        }
        if (!written) {
            return false;
        }
    }
    return writer.append("</table>\n");
}

bool writeLink(const ClipboardNode& link, ClipboardTextWriter& writer, const ClipboardParse& parse) {
    if (!writer.append("<a")) {
        return false;
    }
    if (const std::optional<std::string> destination = clipboardLinkDestination(link, parse)) {
        if (const std::optional<std::string> url = safeClipboardURL(*destination)) {
            if (!writer.append(" href=\"" + escapedClipboardHTMLAttribute(*url) + "\"")) {
                return false;
            }
        }
    }
    return writer.append(">") && writeChildren(link, writer, MarkdownKind::link, parse) && writer.append("</a>");
}

bool writeImage(const ClipboardNode& image, ClipboardTextWriter& writer, const ClipboardParse& parse) {
    // The alternative text is the children's plain text; what fits stays.
    ClipboardTextWriter alternative(parse.limits.maximumOutputBytes);
    for (const auto& child : image.children) {
        if (!writePlainText(*child, alternative, parse)) {
            break;
        }
    }
    return writer.append("<img alt=\"" + escapedClipboardHTMLAttribute(alternative.text) + "\">");
}

} // namespace

std::string escapedClipboardHTMLText(std::string_view text) {
    using ClipboardText::replacingAll;
    return replacingAll(replacingAll(replacingAll(text, '&', "&amp;"), '<', "&lt;"), '>', "&gt;");
}

std::string escapedClipboardHTMLAttribute(std::string_view text) {
    return ClipboardText::replacingAll(escapedClipboardHTMLText(text), '"', "&quot;");
}

std::optional<std::string> clipboardLinkDestination(const ClipboardNode& link, const ClipboardParse& parse) {
    const std::optional<SyntaxSpan> token = parse.lastToken(MarkdownTokenRole::linkDestination, link.span.range);
    if (!token) {
        return std::nullopt;
    }
    return parse.text(token->range);
}

bool writeHTMLElement(const ClipboardNode& node, std::string_view tag, ClipboardTextWriter& writer,
                      const ClipboardParse& parse) {
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">\n";
    return writer.append(open) && writeChildren(node, writer, node.kind(), parse) && writer.append(close);
}

bool writeHTMLList(const ClipboardNode& list, bool ordered, ClipboardTextWriter& writer, const ClipboardParse& parse) {
    if (!writer.append(ordered ? "<ol>\n" : "<ul>\n")) {
        return false;
    }
    for (const auto& item : list.children) {
        if (item->category() == Category::listItem && !writeHTML(*item, writer, list.kind(), parse)) {
            return false;
        }
    }
    return writer.append(ordered ? "</ol>\n" : "</ul>\n");
}

bool writeHTMLTableRow(const ClipboardNode& row, bool header, ClipboardTextWriter& writer,
                       const ClipboardParse& parse) {
    return row.allCells([&](const ClipboardNode& cell, bool) {
        return writeWrapped(cell, header ? "<th>" : "<td>", header ? "</th>" : "</td>", writer, row.kind(), parse);
    });
}

bool writeHTML(const ClipboardNode& node, ClipboardTextWriter& writer, std::optional<MarkdownKind> parent,
               const ClipboardParse& parse) {
    switch (node.kind().kindCase()) {
    case Case::heading: {
        const int level = std::clamp(node.kind().headingLevel().value_or(1), 1, 6);
        return writeHTMLElement(node, "h" + std::to_string(level), writer, parse);
    }
    case Case::callout:
    case Case::blockQuote:
        return writeHTMLElement(node, "blockquote", writer, parse);
    case Case::paragraph:
        return writeHTMLElement(node, "p", writer, parse);
    case Case::listItem:
        return writeHTMLElement(node, "li", writer, parse);
    case Case::orderedList:
    case Case::unorderedList:
        return writeHTMLList(node, node.category() == Category::orderedList, writer, parse);
    case Case::table:
        return writeTable(node, writer, parse);
    case Case::tableHeader:
    case Case::tableRow:
        return writeChildren(node, writer, node.kind(), parse);
    case Case::tableCell: {
        const bool header = parent && parent->category() == Category::tableHeader;
        return writeHTMLElement(node, header ? "th" : "td", writer, parse);
    }
    case Case::fencedCodeBlock:
    case Case::indentedCodeBlock:
        return writePreformatted(codeContent(node, parse), writer);
    case Case::emphasis:
        return writeWrapped(node, "<em>", "</em>", writer, parent, parse);
    case Case::strong:
        return writeWrapped(node, "<strong>", "</strong>", writer, parent, parse);
    case Case::strikethrough:
        return writeWrapped(node, "<del>", "</del>", writer, parent, parse);
    case Case::highlight:
        return writeWrapped(node, "<mark>", "</mark>", writer, parent, parse);
    case Case::inlineCode:
        return writer.append("<code>") && writer.append(escapedClipboardHTMLText(codeContent(node, parse))) &&
               writer.append("</code>");
    case Case::link:
        return writeLink(node, writer, parse);
    case Case::image:
        return writeImage(node, writer, parse);
    case Case::text:
        return writer.append(escapedClipboardHTMLText(resolveCharacterReferences(parse.text(node))));
    case Case::thematicBreak:
        return writer.append("<hr>\n");
    case Case::lineBreak:
        return writer.append(node.kind().isHardLineBreak() ? "<br>\n" : " ");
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
        return writePreformatted(parse.text(node), writer);
    case Case::document:
    case Case::linkDefinition:
        return writeChildren(node, writer, parent, parse);
    }
    return true;
}

} // namespace velto
