/*
 * Supplies the rich block tests with parsed Markdown, ready-made kinds and a shared light theme.
 * ParsedBlock parses its text once and answers block and kind from the spans it kept, while the
 * kind builders give values to compare a detection with or to start a render from.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/tests/canvas/RecordingPaintDevice.hpp"
#include "desktop/tests/text/InlineTextTestSupport.hpp"
#include "desktop/text/VeltoMacRichBlocks.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto::testing {

// A document parsed by the real parser, with its first block span of a category.
struct ParsedBlock {
    // Must stay declared before parsed, whose initialiser reads it.
    BufferMarkdownSource source;
    ParsedWindow parsed;

    explicit ParsedBlock(std::string_view text)
        : source(std::vector<uint8_t>(text.begin(), text.end())),
          parsed(InlineBand::engine().parse(source, {0, source.byteCount()}, ParseContext::documentStart())) {}

    std::optional<SyntaxSpan> block(MarkdownKindCategory category) const {
        for (const SyntaxSpan& span : parsed.spans)
            if (!span.role && span.kind.category() == category) return span;
        return std::nullopt;
    }
    // Nothing is returned both when the category has no block and when the block is not rich, so a
    // test expecting nothing should first assert block().
    std::optional<VeltoMacRichBlocks::Kind> kind(MarkdownKindCategory category,
                                                 const std::optional<std::string>& documentURL = std::nullopt) const {
        const auto found = block(category);
        if (!found) return std::nullopt;
        return VeltoMacRichBlocks::standard()->detectKind(*found, parsed.spans, source, documentURL);
    }
};

inline VeltoMacRichBlocks::Kind mathKind(std::string source) {
    // The braces fill the fields by position: case, source, alt text, document URL, size hint.
    return {VeltoMacRichBlocks::Kind::Case::math, std::move(source), {}, {}, {}};
}
inline VeltoMacRichBlocks::Kind mermaidKind(std::string source) {
    return {VeltoMacRichBlocks::Kind::Case::mermaid, std::move(source), {}, {}, {}};
}
inline VeltoMacRichBlocks::Kind imageKind(std::string destination, std::string alt = {},
                                          std::optional<EditorImageSizeHint> hint = std::nullopt) {
    return {VeltoMacRichBlocks::Kind::Case::image, std::move(destination), std::move(alt), "file:///docs/a.md", hint};
}

inline const VeltoTheme& lightMaterialized() {
    // Built on first use and kept until the program ends, so fixtures may hold the reference.
    static const VeltoTheme theme = VeltoTheme::named(VeltoThemeName::githubLight, 1.0, false);
    return theme;
}

} // namespace velto::testing
