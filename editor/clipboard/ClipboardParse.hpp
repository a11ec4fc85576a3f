#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "editor/clipboard/ClipboardNode.hpp"
#include "editor/clipboard/EditorClipboardLimits.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

// The one parse of a clipboard text: its bytes, the spans of one parse of the
// whole text as a single window, and the limits of the call. Every copy
// writer reads text through `source` and its output limit from `limits`.
struct ClipboardParse {
    std::shared_ptr<const BufferMarkdownSource> source;
    std::vector<SyntaxSpan> spans; // ascending start
    EditorClipboardLimits limits;
    // The destination of each link reference definition in the text, by
    // normalized label; the first definition of a label wins.
    std::unordered_map<std::string, ByteRange> referenceDestinations;

    // Parses `text` whole from the document start; limit notices and the
    // ending state are dropped.
    static ClipboardParse of(std::string_view text, const EditorClipboardLimits& limits);

    // Source text of a range, ill-formed bytes repaired.
    std::string text(ByteRange range) const { return source->readText(range); }
    std::string text(const ClipboardNode& node) const { return source->readText(node.span.range); }

    // The first and the last token span of `role` inside `within` (start and
    // end within its bounds), in span order. Binary search over the starts,
    // so a lookup reads only the spans that start inside `within`.
    std::optional<SyntaxSpan> firstToken(MarkdownTokenRole role, ByteRange within) const;
    std::optional<SyntaxSpan> lastToken(MarkdownTokenRole role, ByteRange within) const;
    // Every token span of `role` inside `within`, in span order.
    std::vector<SyntaxSpan> tokens(MarkdownTokenRole role, ByteRange within) const;
    // The text of the first token of `role` inside `within`; none without one.
    std::optional<std::string> firstTokenText(MarkdownTokenRole role, ByteRange within) const;
};

// The content of a code node (code block or code span): the texts of its
// children, with the line breaks between them kept; a node without children
// gives its own lines without the first and the last (the fences). Character
// references are not resolved.
std::string codeContent(const ClipboardNode& node, const ClipboardParse& parse);

// The label a footnote reference or definition shows, without its brackets;
// its whole source text when it has no label.
std::string footnoteLabel(const ClipboardNode& footnote, const ClipboardParse& parse);

} // namespace velto
