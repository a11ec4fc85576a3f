/*
 * Decides whether a Markdown block is drawn as a rich block: a formula, a mermaid diagram or a
 * paragraph holding a single image. detectKind picks by the block's category, and the helpers
 * gather the payload from the flat span list by finding the block's first span with a binary
 * search and walking on from there. This relies on the spans being sorted by where they begin,
 * with a parent ahead of its children. The resulting kind can serve as a hash key through the hash
 * at the end.
 */
#include <algorithm>

#include "desktop/text/VeltoMacRichBlocks.hpp"
#include "markdown/base/Hash.hpp"
#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto {

namespace {

using Category = MarkdownKindCategory;

// The first index whose span begins at or after `offset`.
std::size_t startOf(std::span<const SyntaxSpan> spans, uint64_t offset) {
    // The binary search holds only while the spans are ordered by lowerBound. When none begins
    // late enough the result is spans.size(), so callers test the index before reading.
    const auto found = std::partition_point(spans.begin(), spans.end(),
                                            [offset](const SyntaxSpan& span) { return span.range.lowerBound < offset; });
    return static_cast<std::size_t>(found - spans.begin());
}

// The index after the span's own entry: spans that begin with it but are
// not it are passed over, among them a node of another kind over the same
// bytes (an HTML block around an <img> paragraph). Past the end for an
// empty list.
std::size_t childrenStart(std::span<const SyntaxSpan> spans, const SyntaxSpan& node) {
    // With an HTML block, a paragraph and an image all beginning at byte 0, in that order, the
    // paragraph is found at index 1 and the result is 2, the image.
    std::size_t index = startOf(spans, node.range.lowerBound);
    while (index < spans.size() && spans[index].range.lowerBound == node.range.lowerBound &&
           !(spans[index].range == node.range && !spans[index].role && spans[index].kind == node.kind))
        ++index;
    return index + 1;
}

// A span with a role marks a token, such as a destination or an info string, and not a node of the
// tree.
bool isNode(const SyntaxSpan& span, Category category) {
    return !span.role && span.kind.category() == category;
}

// The text spans inside the block, joined by line feeds.
std::string blockText(const SyntaxSpan& block, std::span<const SyntaxSpan> spans, const MarkdownSource& source) {
    std::string text;
    // A flag rather than a test for empty text, so that an empty first span still gets its line
    // feed: an empty span and then "b" give a line feed and "b".
    bool first = true;
    for (std::size_t i = startOf(spans, block.range.lowerBound);
         i < spans.size() && spans[i].range.lowerBound < block.range.upperBound; ++i) {
        const SyntaxSpan& span = spans[i];
        if (!isNode(span, Category::text) || span.range.upperBound > block.range.upperBound) continue;
        if (!first) text += '\n';
        text += source.readText(span.range);
        first = false;
    }
    return text;
}

// The first word of the fence's info string (split at spaces only), lowercased.
std::optional<std::string> infoWord(const SyntaxSpan& block, std::span<const SyntaxSpan> spans,
                                    const MarkdownSource& source) {
    for (std::size_t i = startOf(spans, block.range.lowerBound);
         i < spans.size() && spans[i].range.lowerBound < block.range.upperBound; ++i) {
        const SyntaxSpan& span = spans[i];
        if (span.role != MarkdownTokenRole::codeInfoString || span.range.upperBound > block.range.upperBound) continue;
        const std::string info = source.readText(span.range);
        const std::size_t begin = info.find_first_not_of(' ');
        if (begin == std::string::npos) return std::nullopt;
        // For "  Mermaid x" begin is 2 and the next space is at 9, so seven characters are taken.
        // With no later space the count is huge, and substr stops at the end of the string.
        std::string word = info.substr(begin, info.find(' ', begin) - begin);
        // Only ASCII letters can lowercase into "mermaid", so the ASCII mapping decides alike.
        std::transform(word.begin(), word.end(), word.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        return word;
    }
    return std::nullopt;
}

// Only space separators (Zs) and tabs.
bool isBlank(std::string_view text) {
    const auto bytes = Utf8::bytesOf(text);
    for (std::size_t offset = 0; offset < bytes.size();) {
        const auto decoded = Utf8::decode(bytes, offset);
        // A no-break space passes because it is in Zs, but a line feed does not. Empty text counts
        // as blank.
        if (decoded.scalar != U'\t' && Unicode::generalCategory(decoded.scalar) != Unicode::GeneralCategory::Zs)
            return false;
        offset += decoded.length;
    }
    return true;
}

std::optional<VeltoMacRichBlocks::Kind> imageParagraph(const SyntaxSpan& paragraph, std::span<const SyntaxSpan> spans,
                                                       const MarkdownSource& source,
                                                       const std::optional<std::string>& documentURL) {
    const SyntaxSpan* image = nullptr;
    // The first walk only checks the paragraph's shape: one image, with nothing beside it but line
    // breaks and blank text.
    for (std::size_t i = childrenStart(spans, paragraph);
         i < spans.size() && spans[i].range.upperBound <= paragraph.range.upperBound; ++i) {
        const SyntaxSpan& span = spans[i];
        if (span.role || span.range.lowerBound < paragraph.range.lowerBound) continue;
        switch (span.kind.category()) {
        case Category::image:
            if (image) return std::nullopt;
            // The loop after this passes over what lies inside the image; otherwise its alt text
            // would be taken for text of the paragraph and rule the image out.
            image = &span;
            while (i + 1 < spans.size() && spans[i + 1].range.upperBound <= span.range.upperBound) ++i;
            break;
        case Category::lineBreak: break;
        case Category::text:
            if (!isBlank(source.readText(span.range))) return std::nullopt;
            break;
        default: return std::nullopt;
        }
    }
    if (!image) return std::nullopt;

    std::string alt;
    std::optional<std::string> destination;
    std::optional<EditorImageSizeHint> hint;
    // The second walk reads the image itself: text nodes at any depth join into the alt text, and
    // tokens give the destination and size.
    for (std::size_t i = childrenStart(spans, *image);
         i < spans.size() && spans[i].range.upperBound <= image->range.upperBound; ++i) {
        const SyntaxSpan& span = spans[i];
        if (!span.role) {
            if (span.kind.category() == Category::text) alt += source.readText(span.range);
            continue;
        }
        switch (*span.role) {
        case MarkdownTokenRole::linkDestination: destination = source.readText(span.range); break;
        case MarkdownTokenRole::htmlImageWidth:
        case MarkdownTokenRole::htmlImageHeight: {
            const auto bytes = source.readBytes(span.range);
            const auto value = EditorImageSizeHint::points(bytes);
            // A value that can't be read is ignored, so a hint exists only when at least one of
            // width and height was understood.
            if (!value) break;
            if (!hint) hint.emplace();
            (*span.role == MarkdownTokenRole::htmlImageWidth ? hint->width : hint->height) = value;
            break;
        }
        default: break;
        }
    }
    if (!destination || destination->empty()) return std::nullopt;
    return VeltoMacRichBlocks::Kind{VeltoMacRichBlocks::Kind::Case::image, std::move(*destination), std::move(alt),
                                    documentURL, hint};
}

} // namespace

std::optional<VeltoMacRichBlocks::Kind> VeltoMacRichBlocks::detectKind(const SyntaxSpan& block,
                                                                       std::span<const SyntaxSpan> spans,
                                                                       const MarkdownSource& source,
                                                                       const std::optional<std::string>& documentURL) const {
    switch (block.kind.category()) {
    case Category::mathBlock: return Kind{Kind::Case::math, blockText(block, spans, source), {}, {}, {}};
    case Category::fencedCodeBlock:
        // A fence without an info word yields nullopt, which compares unequal to the string, so it
        // is turned away here too.
        if (infoWord(block, spans, source) != "mermaid") return std::nullopt;
        return Kind{Kind::Case::mermaid, blockText(block, spans, source), {}, {}, {}};
    case Category::paragraph: return imageParagraph(block, spans, source, documentURL);
    default: return std::nullopt;
    }
}

} // namespace velto

// Equal kinds must hash alike, so a change to the fields that Kind's equality compares has to be
// matched here.
std::size_t std::hash<velto::VeltoMacRichBlocks::Kind>::operator()(
    const velto::VeltoMacRichBlocks::Kind& kind) const noexcept {
    return velto::hashValues(static_cast<uint8_t>(kind.kind), kind.source, kind.altText, kind.documentURL,
                             kind.sizeHint);
}
