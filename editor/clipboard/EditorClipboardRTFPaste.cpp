/*
 * Turns RTF bytes into Markdown or plain text, giving nothing when the reader fails or a size
 * limit is passed. Both entry points share one bounded conversion to Markdown; one then hands the
 * result and the optional plain text to preservingLineStructure, the other hands it to
 * plainTextFromMarkdown.
 */
#include "editor/clipboard/ClipboardLineStructure.hpp"
#include "editor/clipboard/ClipboardRTFReader.hpp"
#include "editor/clipboard/EditorClipboard.hpp"

namespace velto::EditorClipboard {
namespace {

std::optional<std::string> readRTF(std::span<const uint8_t> rtf, const EditorClipboardLimits& limits) {
    // Checked before the reader runs, so oversized input is never parsed.
    if (static_cast<int64_t>(rtf.size()) > limits.maximumInputBytes) {
        return std::nullopt;
    }
    std::optional<std::string> markdown = ClipboardRTFReader(rtf, limits).read();
    // The Markdown has a byte limit of its own; a result of exactly that size still passes.
    if (!markdown || static_cast<int64_t>(markdown->size()) > limits.maximumOutputBytes) {
        return std::nullopt;
    }
    return markdown;
}

} // namespace

std::optional<std::string> markdownFromRTF(std::span<const uint8_t> rtf, const std::optional<std::string>& plainText,
                                           const EditorClipboardLimits& limits) {
    std::optional<std::string> markdown = readRTF(rtf, limits);
    if (!markdown) {
        return std::nullopt;
    }
    return preservingLineStructure(std::move(*markdown), plainText, limits);
}

std::optional<std::string> plainTextFromRTF(std::span<const uint8_t> rtf, const EditorClipboardLimits& limits) {
    const std::optional<std::string> markdown = readRTF(rtf, limits);
    if (!markdown) {
        return std::nullopt;
    }
    return plainTextFromMarkdown(*markdown, limits);
}

} // namespace velto::EditorClipboard
