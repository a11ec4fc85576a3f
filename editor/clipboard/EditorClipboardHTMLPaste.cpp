/*
 * Converts pasted HTML in stages: the parser builds a node tree, the converter writes Markdown
 * from it, and the line structure is then compared with the pasteboard's plain text. A stage that
 * yields nothing ends the conversion.
 */
#include "editor/clipboard/ClipboardHTMLConverter.hpp"
#include "editor/clipboard/ClipboardHTMLParser.hpp"
#include "editor/clipboard/ClipboardLineStructure.hpp"
#include "editor/clipboard/EditorClipboard.hpp"

namespace velto::EditorClipboard {

std::optional<std::string> markdownFromHTML(std::string_view html, const std::optional<std::string>& plainText,
                                            const EditorClipboardLimits& limits) {
    if (static_cast<int64_t>(html.size()) > limits.maximumInputBytes) {
        return std::nullopt;
    }
    const std::unique_ptr<ClipboardHTMLNode> root = ClipboardHTMLParser(html, limits).parse();
    if (!root) {
        return std::nullopt;
    }
    std::optional<std::string> markdown = ClipboardHTMLConverter(*root, limits).convert();
    if (!markdown) {
        return std::nullopt;
    }
    return preservingLineStructure(std::move(*markdown), plainText, limits);
}

std::optional<std::string> plainTextFromHTML(std::string_view html, const EditorClipboardLimits& limits) {
    const std::optional<std::string> markdown = markdownFromHTML(html, std::nullopt, limits);
    if (!markdown) {
        return std::nullopt;
    }
    // The Markdown counts as fresh input here, so nothing is returned when it is longer than
    // `maximumInputBytes`, even if the HTML itself was within that limit.
    return plainTextFromMarkdown(*markdown, limits);
}

} // namespace velto::EditorClipboard
