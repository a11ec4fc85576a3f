/*
 * Parses a clipboard text once and answers lookups on the result: tokens by role inside a range,
 * code content and footnote labels. ClipboardParse::of fills the source, the spans and the
 * reference destinations, and the lookups then only read them. Their binary searches rely on spans
 * staying sorted by start, which is ensured before the object is built. firstToken and tokens
 * share one forward walk, while lastToken walks backward.
 */
#include "editor/clipboard/ClipboardParse.hpp"

#include <algorithm>

#include "markdown/base/Utf8.hpp"
#include "markdown/indexes/ReferenceDefinitionScanner.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/syntax/ParseContext.hpp"

namespace velto {

ClipboardParse ClipboardParse::of(std::string_view text, const EditorClipboardLimits& limits) {
    auto source = BufferMarkdownSource::make(Utf8::bytesOf(text));
    const ContainerEngine engine(FeatureRegistry::registeredFeatures());
    ParsedWindow window = engine.parse(*source, ByteRange{0, source->byteCount()}, ParseContext::documentStart());
    // Token lookups search by start; the engine lists spans by ascending start.
    const auto byStart = [](const SyntaxSpan& a, const SyntaxSpan& b) { return a.range.lowerBound < b.range.lowerBound; };
    if (!std::is_sorted(window.spans.begin(), window.spans.end(), byStart)) {
        // Stable, so that spans with the same start keep the engine's order; ClipboardNode::tree
        // needs an enclosing construct before what it encloses.
        std::stable_sort(window.spans.begin(), window.spans.end(), byStart);
    }
    ClipboardParse parse{std::move(source), std::move(window.spans), limits, {}};
    for (const ReferenceDefinitionIndex::Definition& definition :
         ReferenceDefinitionScanner::definitions(*parse.source, parse.spans)) {
        // try_emplace leaves an existing entry alone, which is what makes the first definition of
        // a label win.
        parse.referenceDestinations.try_emplace(definition.label, definition.destination);
    }
    return parse;
}

namespace {

// Calls `visit` with each token of `role` inside `within`, in span order,
// until it answers false.
template <typename Visit>
void visitTokens(std::span<const SyntaxSpan> spans, MarkdownTokenRole role, ByteRange within, Visit&& visit) {
    const auto begin = std::lower_bound(spans.begin(), spans.end(), within.lowerBound,
                                        [](const SyntaxSpan& span, uint64_t at) { return span.range.lowerBound < at; });
    // Stops at the first start past the end of the range. A start equal to the end still passes,
    // so contains decides about a token that begins right there.
    for (auto it = begin; it != spans.end() && it->range.lowerBound <= within.upperBound; ++it) {
        if (it->role == role && within.contains(it->range) && !visit(*it)) {
            return;
        }
    }
}

} // namespace

std::optional<SyntaxSpan> ClipboardParse::firstToken(MarkdownTokenRole role, ByteRange within) const {
    std::optional<SyntaxSpan> first;
    visitTokens(spans, role, within, [&first](const SyntaxSpan& span) {
        first = span;
        return false;
    });
    return first;
}

std::vector<SyntaxSpan> ClipboardParse::tokens(MarkdownTokenRole role, ByteRange within) const {
    std::vector<SyntaxSpan> found;
    visitTokens(spans, role, within, [&found](const SyntaxSpan& span) {
        found.push_back(span);
        return true;
    });
    return found;
}

std::optional<std::string> ClipboardParse::firstTokenText(MarkdownTokenRole role, ByteRange within) const {
    const std::optional<SyntaxSpan> token = firstToken(role, within);
    return token ? std::optional<std::string>(text(token->range)) : std::nullopt;
}

std::optional<SyntaxSpan> ClipboardParse::lastToken(MarkdownTokenRole role, ByteRange within) const {
    // Finds the first span that starts after the end of the range and steps back from there, so
    // the first match met is the last one in span order.
    const auto end = std::upper_bound(spans.begin(), spans.end(), within.upperBound,
                                      [](uint64_t at, const SyntaxSpan& span) { return at < span.range.lowerBound; });
    for (auto it = end; it != spans.begin();) {
        --it;
        if (it->range.lowerBound < within.lowerBound) {
            break;
        }
        if (it->role == role && within.contains(it->range)) {
            return *it;
        }
    }
    return std::nullopt;
}

std::string footnoteLabel(const ClipboardNode& footnote, const ClipboardParse& parse) {
    return parse.firstTokenText(MarkdownTokenRole::footnoteLabel, footnote.span.range).value_or(parse.text(footnote));
}

std::string codeContent(const ClipboardNode& node, const ClipboardParse& parse) {
    if (!node.children.empty()) {
        // One text node per code line: the line feeds between two of them
        // (blank lines have no node) are the content's line breaks.
        std::string content;
        uint64_t previousEnd = node.children.front()->span.range.lowerBound;
        for (const auto& child : node.children) {
            const ByteRange range = child->span.range;
            if (range.lowerBound > previousEnd) {
                const std::vector<uint8_t> gap = parse.source->readBytes({previousEnd, range.lowerBound});
                // Only line feeds are taken from the gap, so indentation in it is left out; a gap
                // with two of them between "a" and "b" gives "a\n\nb".
                content.append(static_cast<std::size_t>(std::count(gap.begin(), gap.end(), uint8_t{'\n'})), '\n');
            }
            content += parse.text(range);
            // max keeps the end from moving back when a child ends before an earlier one, so no
            // line feed is counted twice.
            previousEnd = std::max(previousEnd, range.upperBound);
        }
        // Children that yield no text fall through to the split of the node's own source.
        if (!content.empty()) {
            return content;
        }
    }
    std::string whole = parse.text(node.span.range);
    // The node's range ends after its last line's terminator; that terminator
    // closes the last line rather than starting an empty one.
    if (whole.ends_with('\n') && !whole.ends_with("\r\n")) {
        whole.pop_back();
    }
    // Split at line feeds; CR LF is one character and does not split.
    std::vector<std::string_view> pieces;
    std::string_view rest = whole;
    for (;;) {
        std::size_t at = 0;
        for (;;) {
            at = rest.find('\n', at);
            // A line feed after a carriage return is passed over and the search goes on behind it.
            // Testing at for 0 first keeps rest[at - 1] in bounds.
            if (at == std::string_view::npos || at == 0 || rest[at - 1] != '\r') {
                break;
            }
            ++at;
        }
        if (at == std::string_view::npos) {
            pieces.push_back(rest);
            break;
        }
        pieces.push_back(rest.substr(0, at));
        rest.remove_prefix(at + 1);
    }
    if (pieces.size() == 1) {
        return whole;
    }
    std::string content;
    // Leaves out the first and the last piece: "```", "x", "y", "```" gives "x\ny", and just two
    // pieces give the empty text.
    for (std::size_t index = 1; index + 1 < pieces.size(); ++index) {
        if (index > 1) {
            content += '\n';
        }
        content += pieces[index];
    }
    return content;
}

} // namespace velto
