#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "editor/clipboard/ClipboardNode.hpp"
#include "editor/clipboard/ClipboardParse.hpp"
#include "editor/clipboard/ClipboardTextWriter.hpp"
#include "markdown/features/TableSyntax.hpp"

// The HTML flavour of a copy: bare element tags, no style or id attributes;
// the only attributes are a link's href, an image's alt, a task box's state,
// a table cell's align and a code block's language class. Every function writes through the bounded writer and answers
// false at the first piece that did not fit, leaving the partial text.
namespace velto {

// "&" "<" ">" replaced by their references, in that order; quotes kept.
std::string escapedClipboardHTMLText(std::string_view text);
// The text escape, then the double quote by "&quot;".
std::string escapedClipboardHTMLAttribute(std::string_view text);

// One node and its subtree, written under `parent` (absent for a root). The
// parent kind decides only the tag of a table cell reached outside a table.
bool writeHTML(const ClipboardNode& node, ClipboardTextWriter& writer, std::optional<MarkdownKind> parent,
               const ClipboardParse& parse);
// "<tag>", the children under the node's kind, "</tag>" and a line feed.
bool writeHTMLElement(const ClipboardNode& node, std::string_view tag, ClipboardTextWriter& writer,
                      const ClipboardParse& parse);
// "<ol>" or "<ul>", the items, the closing tag, each tag on its own line.
bool writeHTMLList(const ClipboardNode& list, bool ordered, ClipboardTextWriter& writer, const ClipboardParse& parse);
// The cells of one row as "<th>" (header) or "<td>" elements on one line,
// each with the "align" of its column's alignment, when it has one.
bool writeHTMLTableRow(const ClipboardNode& row, bool header, ClipboardTextWriter& writer, const ClipboardParse& parse,
                       std::span<const TableSyntax::Alignment> alignments = {});

// The destination text of a link node: the last destination token inside
// its range, else the destination of the definition its reference label
// names in the copied text, or nothing.
std::optional<std::string> clipboardLinkDestination(const ClipboardNode& link, const ClipboardParse& parse);

} // namespace velto
