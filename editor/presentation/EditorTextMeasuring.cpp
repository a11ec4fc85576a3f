/*
 * Supplies the fallback measurements a text system inherits, with the fuller questions answered
 * through simpler ones. A loose text is wrapped as a source and sent to the styled width, which
 * drops the inline style and asks the plain width; a block's box is built from its height. These
 * calls are virtual, so overriding a simpler method also changes the answers built on it.
 */
#include "editor/presentation/EditorTextMeasuring.hpp"

#include "markdown/base/Utf8.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto {

int32_t EditorTextMeasuring::width(ByteRange range, const MarkdownSource& source, EditorTextStyle style,
                                   EditorInlineRunStyle) const {
    return width(range, source, style);
}

int32_t EditorTextMeasuring::width(std::string_view text, EditorTextStyle style,
                                   EditorInlineRunStyle inlineStyle) const {
    // This source lives only until the call returns, so an override must not keep a reference to
    // it. The range counts UTF-8 bytes: "é" is measured as {0, 2}.
    const BufferMarkdownSource source(Utf8::bytesOf(text));
    return width(ByteRange{0, source.byteCount()}, source, style, inlineStyle);
}

std::optional<int32_t> EditorTextMeasuring::richBlockHeight(const SyntaxSpan&, std::span<const SyntaxSpan>,
                                                            const MarkdownSource&, int32_t) const {
    return std::nullopt;
}

std::optional<EditorLayoutBox> EditorTextMeasuring::richBlockBox(const SyntaxSpan& block,
                                                                 std::span<const SyntaxSpan> spans,
                                                                 const MarkdownSource& source, int32_t width) const {
    auto height = richBlockHeight(block, spans, source, width);
    if (!height) return std::nullopt;
    return EditorLayoutBox{width, *height};
}

std::optional<EditorLayoutBox> EditorTextMeasuring::inlineImageBox(std::string_view, EditorTextStyle, int32_t,
                                                                   std::optional<EditorImageSizeHint>) const {
    return std::nullopt;
}

std::optional<int32_t> EditorTextMeasuring::inlineImageWidth(std::string_view, EditorTextStyle, int32_t,
                                                             std::optional<EditorImageSizeHint>) const {
    return std::nullopt;
}

} // namespace velto
