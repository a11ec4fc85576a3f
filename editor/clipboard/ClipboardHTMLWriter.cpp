/*
 * Writes a tree of parsed Markdown nodes as HTML by recursion: writeHTML picks the form by the
 * node's kind, and the helpers write an opening tag, come back to writeHTML for the children and
 * then write the closing tag. Text is looked up in the shared parse through node and token ranges
 * and escaped before it is appended. The first append that fails stops the whole recursion, so the
 * output can end inside an open element and callers must check the answer.
 */
#include "editor/clipboard/ClipboardHTMLWriter.hpp"

#include <algorithm>

#include "editor/clipboard/ClipboardCharacterReferences.hpp"
#include "editor/clipboard/ClipboardPlainTextWriter.hpp"
#include "editor/clipboard/ClipboardText.hpp"
#include "editor/clipboard/ClipboardURLFilter.hpp"
#include "editor/clipboard/CodeLanguage.hpp"
#include "markdown/features/LinkSyntax.hpp"

namespace velto {
namespace {

using Case = MarkdownKind::Case;
using Category = MarkdownKindCategory;

// `parent` is handed to each child as given: block elements pass their own kind, inline wrappers
// pass on the one they received. A node without children answers true, so an empty element still
// gets both its tags.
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

// `codeAttributes` goes in as it stands, so it must start with a space and be escaped already;
// only `text` is escaped here.
bool writePreformatted(std::string_view text, ClipboardTextWriter& writer, std::string_view codeAttributes = {}) {
    return writer.append("<pre><code" + std::string(codeAttributes) + ">") &&
           writer.append(escapedClipboardHTMLText(text)) && writer.append("</code></pre>\n");
}

// A code block keeps the language its info string names as the code's class.
bool writeCodeBlock(const ClipboardNode& block, ClipboardTextWriter& writer, const ClipboardParse& parse) {
    std::string attributes;
    // The info string becomes a class only through codeLanguage; when that answers nothing, the
    // code tag stays bare. For an answer of "cpp" the attribute reads class="language-cpp", with
    // the leading space writePreformatted needs.
    if (const std::optional<std::string> info = parse.firstTokenText(MarkdownTokenRole::codeInfoString, block.span.range)) {
        if (const std::optional<std::string_view> language = codeLanguage(*info)) {
            attributes = " class=\"language-" + escapedClipboardHTMLAttribute(*language) + "\"";
        }
    }
    return writePreformatted(codeContent(block, parse), writer, attributes);
}

// A footnote's label as it is shown: raised, without its brackets.
std::string footnoteMark(const ClipboardNode& footnote, const ClipboardParse& parse) {
    return "<sup>" + escapedClipboardHTMLText(footnoteLabel(footnote, parse)) + "</sup>";
}

bool writeListItem(const ClipboardNode& item, ClipboardTextWriter& writer, const ClipboardParse& parse) {
    // The item's own task box comes before its first child (a nested item's
    // box lies inside that child) and stands at the start of its paragraph.
    std::string box;
    // The search covers nested items too, hence the range check. In "- a", line feed, "  - [x] b"
    // the box spans bytes 8 to 11; if the outer item's first child starts at 2, then 11 <= 2 fails
    // and the box is left to the inner item.
    if (const std::optional<SyntaxSpan> marker = parse.firstToken(MarkdownTokenRole::taskMarker, item.span.range);
        marker && (item.children.empty() || marker->range.upperBound <= item.children.front()->span.range.lowerBound)) {
        const std::string bytes = parse.text(marker->range);
        // The byte between the brackets holds the state: "[x]" and "[X]" are checked. The size
        // test guards the index.
        const bool checked = bytes.size() >= 2 && (bytes[1] == 'x' || bytes[1] == 'X');
        box = checked ? "<input type=\"checkbox\" disabled checked> " : "<input type=\"checkbox\" disabled> ";
    }
    if (!writer.append("<li>")) {
        return false;
    }
    for (const auto& child : item.children) {
        bool written = true;
        // A paragraph is opened by hand here so that the box lands inside it; writing it through
        // writeHTML would leave the box in front of the paragraph.
        if (!box.empty() && child->category() == Category::paragraph) {
            written = writeWrapped(*child, "<p>" + box, "</p>\n", writer, child->kind(), parse);
        } else {
            written = writer.append(box) && writeHTML(*child, writer, item.kind(), parse);
        }
        if (!written) {
            return false;
        }
        // Only the first child gets the box; for later ones the append adds nothing.
        box.clear();
    }
    // The box is still pending here only when the item has no children, so an empty task keeps its
    // checkbox.
    return writer.append(box) && writer.append("</li>\n");
}

bool writeTable(const ClipboardNode& table, ClipboardTextWriter& writer, const ClipboardParse& parse) {
    if (!writer.append("<table>\n")) {
        return false;
    }
    std::vector<TableSyntax::Alignment> alignments;
    // Collected before any row is written, since the header needs them too. Cells are matched to
    // this list by position, so its order must be the column order.
    for (const SyntaxSpan& delimiter : parse.tokens(MarkdownTokenRole::tableDelimiter, table.span.range)) {
        alignments.push_back(TableSyntax::alignment(parse.source->readBytes(delimiter.range)));
    }
    for (const auto& child : table.children) {
        bool written = true;
        if (child->category() == Category::tableRow) {
            // Rows are written directly because writeHTML's own row cases add no row tag and pass
            // no alignments. Children that are neither row nor header are skipped.
            written = writer.append("<tr>") && writeHTMLTableRow(*child, false, writer, parse, alignments) &&
                      writer.append("</tr>\n");
        } else if (child->category() == Category::tableHeader) {
            written = writer.append("<thead>\n<tr>") && writeHTMLTableRow(*child, true, writer, parse, alignments) &&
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
        // The filter sees the destination unescaped, and its answer is escaped afterwards, so a
        // double quote in it cannot end the attribute. When there is no destination or the filter
        // answers nothing, the element is written without an href and the link's text survives.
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
    // These children go to a writer of their own, so running out of room here shortens the text
    // instead of failing the copy. Escaping can lengthen it again; the final append checks the
    // real size.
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
    // The ampersand must go first, or it would escape the references the other two steps produce:
    // "a<b" would end as "a&amp;lt;b" instead of "a&lt;b".
    return replacingAll(replacingAll(replacingAll(text, '&', "&amp;"), '<', "&lt;"), '>', "&gt;");
}

std::string escapedClipboardHTMLAttribute(std::string_view text) {
    // The quote is replaced last for the same reason: the ampersand of its own reference must not
    // be escaped again.
    return ClipboardText::replacingAll(escapedClipboardHTMLText(text), '"', "&quot;");
}

std::optional<std::string> clipboardLinkDestination(const ClipboardNode& link, const ClipboardParse& parse) {
    // The last token is taken because a link's destination follows its text, and that text may
    // hold an image with a destination of its own.
    if (const std::optional<SyntaxSpan> token = parse.lastToken(MarkdownTokenRole::linkDestination, link.span.range)) {
        return parse.text(token->range);
    }
    // A reference defined in the copied text: its label is matched on its
    // content, without the container prefixes of the lines it runs over.
    const std::optional<SyntaxSpan> label = parse.firstToken(MarkdownTokenRole::referenceLabel, link.span.range);
    if (!label) {
        return std::nullopt;
    }
    const std::optional<std::string> normalized = LinkSyntax::normalizedLabel(*parse.source, label->range, parse.spans);
    // A label that cannot be normalized is treated like an unknown one, so the single test below
    // covers both.
    const auto found = normalized ? parse.referenceDestinations.find(*normalized) : parse.referenceDestinations.end();
    if (found == parse.referenceDestinations.end()) {
        return std::nullopt;
    }
    return parse.text(found->second);
}

// The tag is not escaped, so it must be a plain element name. Children get this node's kind as
// their parent, which is what lets a cell tell a header row from a body row.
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
        // Children that are not list items are passed over without failing the list.
        if (item->category() == Category::listItem && !writeHTML(*item, writer, list.kind(), parse)) {
            return false;
        }
    }
    return writer.append(ordered ? "</ol>\n" : "</ul>\n");
}

bool writeHTMLTableRow(const ClipboardNode& row, bool header, ClipboardTextWriter& writer, const ClipboardParse& parse,
                       std::span<const TableSyntax::Alignment> alignments) {
    std::size_t column = 0;
    return row.allCells([&](const ClipboardNode& cell, bool) {
        std::string open = header ? "<th" : "<td";
        // Columns are counted afresh for each row. With two alignments a third cell gets no align
        // attribute, and with the default empty span no cell does.
        if (column < alignments.size()) {
            switch (alignments[column]) {
            case TableSyntax::Alignment::left: open += " align=\"left\""; break;
            case TableSyntax::Alignment::center: open += " align=\"center\""; break;
            case TableSyntax::Alignment::right: open += " align=\"right\""; break;
            case TableSyntax::Alignment::none: break;
            }
        }
        ++column;
        return writeWrapped(cell, open + ">", header ? "</th>" : "</td>", writer, row.kind(), parse);
    });
}

bool writeHTML(const ClipboardNode& node, ClipboardTextWriter& writer, std::optional<MarkdownKind> parent,
               const ClipboardParse& parse) {
    switch (node.kind().kindCase()) {
    case Case::heading: {
        // A missing level counts as 1 and a level of 7 becomes 6, so the tag stays within h1 to
        // h6.
        const int level = std::clamp(node.kind().headingLevel().value_or(1), 1, 6);
        return writeHTMLElement(node, "h" + std::to_string(level), writer, parse);
    }
    case Case::callout:
    case Case::blockQuote:
        return writeHTMLElement(node, "blockquote", writer, parse);
    case Case::paragraph:
        return writeHTMLElement(node, "p", writer, parse);
    case Case::listItem:
        return writeListItem(node, writer, parse);
    case Case::orderedList:
    case Case::unorderedList:
        return writeHTMLList(node, node.category() == Category::orderedList, writer, parse);
    case Case::table:
        return writeTable(node, writer, parse);
    case Case::tableHeader:
    case Case::tableRow:
        // Reached for a row written outside writeTable: just its cells, each on its own line, with
        // the row's kind telling them which tag to use.
        return writeChildren(node, writer, node.kind(), parse);
    case Case::tableCell: {
        const bool header = parent && parent->category() == Category::tableHeader;
        return writeHTMLElement(node, header ? "th" : "td", writer, parse);
    }
    case Case::fencedCodeBlock:
    case Case::indentedCodeBlock:
        return writeCodeBlock(node, writer, parse);
    case Case::emphasis:
        // Inline wrappers pass `parent` on instead of their own kind, so the children see the
        // nearest block.
        return writeWrapped(node, "<em>", "</em>", writer, parent, parse);
    case Case::strong:
        return writeWrapped(node, "<strong>", "</strong>", writer, parent, parse);
    case Case::strikethrough:
        return writeWrapped(node, "<del>", "</del>", writer, parent, parse);
    case Case::highlight:
        return writeWrapped(node, "<mark>", "</mark>", writer, parent, parse);
    case Case::inlineCode:
        // Unlike text, code is escaped without resolving character references, so a reference
        // typed inside code is shown letter by letter.
        return writer.append("<code>") && writer.append(escapedClipboardHTMLText(codeContent(node, parse))) &&
               writer.append("</code>");
    case Case::link:
        return writeLink(node, writer, parse);
    case Case::image:
        return writeImage(node, writer, parse);
    case Case::text:
        // References are resolved before escaping: a source "&amp;" becomes "&" and then "&amp;"
        // again. Escaping alone would give "&amp;amp;", which a reader would see as "&amp;".
        return writer.append(escapedClipboardHTMLText(resolveCharacterReferences(parse.text(node))));
    case Case::thematicBreak:
        return writer.append("<hr>\n");
    case Case::lineBreak:
        // A soft break becomes a space, which keeps the words on either side apart.
        return writer.append(node.kind().isHardLineBreak() ? "<br>\n" : " ");
    case Case::superscript:
        return writeWrapped(node, "<sup>", "</sup>", writer, parent, parse);
    case Case::subscripted:
        return writeWrapped(node, "<sub>", "</sub>", writer, parent, parse);
    case Case::underline:
        return writeWrapped(node, "<u>", "</u>", writer, parent, parse);
    case Case::footnoteReference:
        return writer.append(footnoteMark(node, parse));
    case Case::footnoteDefinition:
        return writeWrapped(node, "<p>" + footnoteMark(node, parse) + " ", "</p>\n", writer, node.kind(), parse);
    case Case::mathInline:
        return writer.append("<code>" + escapedClipboardHTMLText(parse.text(node)) + "</code>");
    case Case::htmlComment:
        // Nothing is written, but the answer is true; false would stop the whole copy.
        return true;
    case Case::frontMatter:
    case Case::htmlBlock:
    case Case::mathBlock:
        // Raw HTML is escaped like the other source text here, so its tags appear as text and do
        // not become elements of the output.
        return writePreformatted(parse.text(node), writer);
    case Case::document:
    case Case::linkDefinition:
        // These have no tag of their own, so the children are written as if they stood directly
        // under `parent`.
        return writeChildren(node, writer, parent, parse);
    }
    return true;
}

} // namespace velto
