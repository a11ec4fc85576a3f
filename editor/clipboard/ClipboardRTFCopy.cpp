/*
 * Writes a parsed clipboard tree as RTF body text. writeRTF picks the control words by kind and
 * recurses through the helpers, while document text passes through appendRTFEscaped so that none
 * of its characters is read as RTF syntax. The output goes to one ClipboardRTFWriter, and the
 * first append that fails ends the whole walk with false. Formatting is either closed by an
 * explicit off word or confined to a group in braces. The font words refer to the document head,
 * which these functions do not write.
 */
#include "editor/clipboard/ClipboardRTFCopy.hpp"

#include <algorithm>
#include <string>

#include "editor/clipboard/ClipboardCharacterReferences.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto {
namespace {

using Case = MarkdownKind::Case;
using Category = MarkdownKindCategory;

bool writeChildren(const ClipboardNode& node, ClipboardRTFWriter& writer, const ClipboardParse& parse) {
    return std::ranges::all_of(node.children, [&](const auto& child) { return writeRTF(*child, writer, parse); });
}

// close is written only when everything before it fitted, so after a false return the output may
// hold an open group or style and must not be used as complete RTF.
bool writeWrapped(const ClipboardNode& node, std::string_view open, std::string_view close,
                  ClipboardRTFWriter& writer, const ClipboardParse& parse) {
    return writer.append(open) && writeChildren(node, writer, parse) && writer.append(close);
}

bool writeList(const ClipboardNode& list, ClipboardRTFWriter& writer, const ClipboardParse& parse) {
    const bool ordered = list.category() == Category::orderedList;
    uint64_t counter = 1;
    for (const auto& item : list.children) {
        if (item->category() != Category::listItem) {
            continue;
        }
        // The space after a control word ends it and is not shown as text. The prefix is built as
        // one piece and appended in a single call.
        const std::string prefix = ordered ? "\\b " + std::to_string(counter) + ".\\b0 " : "\\bullet ";
        ++counter;
        if (!writer.append(prefix)) {
            return false;
        }
        for (const auto& child : item->children) {
            // A paragraph inside an item is written without its own \par, because the item adds
            // one below; otherwise such an item would end with two.
            const bool written = child->category() == Category::paragraph ? writeChildren(*child, writer, parse)
                                                                          : writeRTF(*child, writer, parse);
            if (!written) {
                return false;
            }
        }
        if (!writer.append("\\par\n")) {
            return false;
        }
    }
    return true;
}

bool writeTable(const ClipboardNode& table, ClipboardRTFWriter& writer, const ClipboardParse& parse) {
    for (const auto& row : table.children) {
        if (!row->isTableRow()) {
            continue;
        }
        const bool written = row->allCells([&](const ClipboardNode& cell, bool first) {
            return (first || writer.append("\\tab ")) && writeChildren(cell, writer, parse);
        });
        // Each row ends with its own \par, so rows need no separator between them.
        if (!written || !writer.append("\\par\n")) {
            return false;
        }
    }
    return true;
}

bool writeFootnoteMark(const ClipboardNode& footnote, ClipboardRTFWriter& writer, const ClipboardParse& parse) {
    // The braces keep the raised style to the label, so no off word is needed.
    return writer.append("{\\super ") && appendRTFEscaped(footnoteLabel(footnote, parse), writer) && writer.append("}");
}

std::string unicodeEscape(uint32_t unit) {
    // RTF takes signed 16-bit numbers: 0x20AC stays 8364, while 0xFFFD becomes 65533 - 65536 = -3.
    // The two branches meet in an unsigned type, and the outer cast brings the negative value
    // back.
    const auto value = static_cast<int32_t>(unit >= 0x8000 ? static_cast<int32_t>(unit) - 65536 : unit);
    return "\\u" + std::to_string(value) + "?";
}

} // namespace

bool appendRTFEscaped(std::string_view text, ClipboardRTFWriter& writer) {
    const auto bytes = Utf8::bytesOf(text);
    for (std::size_t offset = 0; offset < bytes.size();) {
        const Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        offset += decoded.length;
        const char32_t c = decoded.scalar;
        std::string piece;
        if (c == '\\') {
            piece = "\\\\";
        } else if (c == '{') {
            piece = "\\{";
        } else if (c == '}') {
            piece = "\\}";
        } else if (c == '\n') {
            piece = "\\line ";
        } else if (c == '\r') {
            // Dropping the carriage return makes CR LF a single "\line ".
            continue;
        } else if (c >= 0x20 && c <= 0x7E) {
            piece = static_cast<char>(c);
        } else if (c <= 0xFFFF) {
            piece = unicodeEscape(c);
        } else {
            piece = unicodeEscape(((c - 0x10000) >> 10) + 0xD800) + unicodeEscape((c & 0x3FF) + 0xDC00);
        }
        if (!writer.append(piece)) {
            return false;
        }
    }
    return true;
}

bool writeRTF(const ClipboardNode& node, ClipboardRTFWriter& writer, const ClipboardParse& parse) {
    switch (node.kind().kindCase()) {
    case Case::callout:
        return node.allChildrenAfterTitle([&](const ClipboardNode& child, bool startsBody) {
            return (!startsBody || writer.append("\\line ")) && writeRTF(child, writer, parse);
        }) && writer.append("\\par\n");
    case Case::paragraph:
    case Case::blockQuote:
        return writeChildren(node, writer, parse) && writer.append("\\par\n");
    case Case::heading:
        return writeWrapped(node, "{\\b ", "}\\par\n", writer, parse);
    case Case::lineBreak:
        // A soft break joins the lines of a paragraph, as in the other flavours.
        return writer.append(node.kind().isHardLineBreak() ? "\\line " : " ");
    case Case::orderedList:
    case Case::unorderedList:
        return writeList(node, writer, parse);
    case Case::listItem:
    case Case::tableHeader:
    case Case::tableRow:
    case Case::tableCell:
        return writeChildren(node, writer, parse);
    case Case::table:
        return writeTable(node, writer, parse);
    case Case::fencedCodeBlock:
    case Case::indentedCodeBlock:
        // The group limits font 1 to the code. The content skips resolveCharacterReferences, so
        // "&amp;" in code stays as written.
        return writer.append("{\\f1 ") && appendRTFEscaped(codeContent(node, parse), writer) &&
               writer.append("}\\par\n");
    case Case::inlineCode:
        return writer.append("{\\f1 ") && appendRTFEscaped(codeContent(node, parse), writer) && writer.append("}");
    case Case::emphasis:
        return writeWrapped(node, "\\i ", "\\i0 ", writer, parse);
    case Case::strong:
        return writeWrapped(node, "\\b ", "\\b0 ", writer, parse);
    case Case::strikethrough:
        return writeWrapped(node, "\\strike ", "\\strike0 ", writer, parse);
    case Case::link:
    case Case::image:
        // The destination is not a child, so a link or an image leaves just its inner text.
        return writeChildren(node, writer, parse);
    case Case::text:
        return appendRTFEscaped(resolveCharacterReferences(parse.text(node)), writer);
    case Case::thematicBreak:
        return writer.append("\\ulnone --------------------------------\\ulnone\\par\n");
    case Case::superscript:
        return writeWrapped(node, "{\\super ", "}", writer, parse);
    case Case::subscripted:
        return writeWrapped(node, "{\\sub ", "}", writer, parse);
    case Case::underline:
        return writeWrapped(node, "{\\ul ", "}", writer, parse);
    case Case::footnoteReference:
        return writeFootnoteMark(node, writer, parse);
    case Case::footnoteDefinition:
        // A paragraph led by its raised label.
        return writeFootnoteMark(node, writer, parse) && writeWrapped(node, " ", "\\par\n", writer, parse);
    case Case::document:
    case Case::linkDefinition:
    case Case::highlight:
    case Case::frontMatter:
    case Case::htmlComment:
    case Case::htmlBlock:
    case Case::mathInline:
    case Case::mathBlock:
        // Written from the source range, markup included, without visiting the children.
        return appendRTFEscaped(parse.text(node), writer);
    }
    return true;
}

} // namespace velto
