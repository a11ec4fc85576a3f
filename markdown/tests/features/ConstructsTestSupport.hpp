/*
 * Turns Markdown text into lists of short strings that tests can compare with literals. A text
 * goes through parseDocument, which runs an engine over all its bytes from the start-of-document
 * state, and spanText then writes each resulting span as kind, byte range, depth and role. The
 * feature list and the engines are built on first use and shared by later calls, so they are
 * handed out as const references. The name tables are indexed by the raw enum values and must
 * follow the order of those enums.
 */
#pragma once

// Shared helpers of the construct tests: one line as a block hook sees it,
// and whole documents parsed by an engine built from the constructs in
// registry order, with spans written out as readable strings.

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/features/BlockQuoteFeature.hpp"
#include "markdown/features/CalloutFeature.hpp"
#include "markdown/features/EmphasisFeature.hpp"
#include "markdown/features/FencedCodeBlockFeature.hpp"
#include "markdown/features/HeadingFeature.hpp"
#include "markdown/features/HighlightFeature.hpp"
#include "markdown/features/IndentedCodeBlockFeature.hpp"
#include "markdown/features/InlineCodeFeature.hpp"
#include "markdown/features/LineBreakFeature.hpp"
#include "markdown/features/LinkFeature.hpp"
#include "markdown/features/ListFeature.hpp"
#include "markdown/features/ParagraphFeature.hpp"
#include "markdown/features/TableFeature.hpp"
#include "markdown/features/ThematicBreakFeature.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"
#include "markdown/source/ByteScanner.hpp"
#include "markdown/tests/features/HookLine.hpp"

namespace velto::testing {


// The constructs of these tests in registry order, around the core features.
inline const std::vector<MarkdownFeature>& constructFeatures() {
    // Callout stands before block quote, and thematic break before list. The order matters because
    // a line can satisfy two syntaxes: "> [!TIP]" also has a valid plain quote marker. Keep it in
    // step with the registry when adding a construct.
    static const std::vector<MarkdownFeature> features{
        FencedCodeBlockFeature::feature(),   CalloutFeature::feature(),    BlockQuoteFeature::feature(),
        HeadingFeature::feature(),           ThematicBreakFeature::feature(), ListFeature::feature(),
        IndentedCodeBlockFeature::feature(), TableFeature::feature(),      LinkFeature::feature(),
        ParagraphFeature::feature(),         LineBreakFeature::feature(),  EmphasisFeature::feature(),
        HighlightFeature::feature(),         InlineCodeFeature::feature(),
    };
    return features;
}

inline const ContainerEngine& constructEngine() {
    // The feature list is complete before the engine is, so it is also destroyed after it, and the
    // engine may rely on it for its whole life.
    static const ContainerEngine engine(constructFeatures());
    return engine;
}

// An engine over every registered feature.
inline const ContainerEngine& registeredConstructEngine() {
    // Not the default of the helpers below; a test that needs constructs beyond the list above has
    // to pass this engine explicitly.
    static const ContainerEngine engine(FeatureRegistry::registeredFeatures());
    return engine;
}

inline const char* roleName(MarkdownTokenRole role) {
    // The empty first entry fills index 0, so headingMarker has raw value 1. A new role needs its
    // name at the index equal to its raw value; without it the lookup would read the wrong entry
    // or run past the array.
    static const char* const names[] = {"",
                                        "headingMarker",
                                        "tablePipe",
                                        "tableDelimiter",
                                        "emphasisDelimiter",
                                        "linkDestination",
                                        "codeFenceMarker",
                                        "codeInfoString",
                                        "blockQuoteMarker",
                                        "listMarker",
                                        "calloutMarker",
                                        "codeSpanMarker",
                                        "linkMarker",
                                        "linkTitle",
                                        "characterReference",
                                        "escapeMarker",
                                        "referenceLabel",
                                        "highlightDelimiter",
                                        "safeTagMarker",
                                        "frontMatterDelimiter",
                                        "frontMatterKey",
                                        "htmlCommentMarker",
                                        "emojiShortcode",
                                        "footnoteMarker",
                                        "footnoteLabel",
                                        "taskMarker",
                                        "mathDelimiter",
                                        "htmlTagMarker",
                                        "htmlRegionOpen",
                                        "htmlCenteredRegionOpen",
                                        "htmlRegionClose",
                                        "htmlCenteredTag",
                                        "htmlImageWidth",
                                        "htmlImageHeight",
                                        "listContinuation"};
    return names[rawValue(role)];
}

inline const char* kindName(MarkdownKindCategory category) {
    // Unlike the roles, the kinds start at index 0, with document. The strings here are what
    // expected values in the tests must spell.
    static const char* const names[] = {
        "document", "paragraph", "heading", "blockQuote", "callout", "orderedList", "unorderedList", "listItem",
        "table", "tableHeader", "tableRow", "tableCell", "fencedCodeBlock", "indentedCodeBlock", "emphasis",
        "strong", "strikethrough", "inlineCode", "link", "image", "text", "lineBreak", "thematicBreak",
        "linkDefinition", "highlight", "superscript", "subscripted", "underline", "frontMatter", "htmlComment",
        "footnoteReference", "footnoteDefinition", "mathInline", "mathBlock", "htmlBlock"};
    return names[rawValue(category)];
}

// "kind lo..hi dN role", e.g. "listItem 0..1 d2 listMarker", "heading2 0..5 d0",
// "callout.tip 0..9 d0", "lineBreak! 5..8 d1" (hard) or "lineBreak~" (soft).
inline std::string spanText(const SyntaxSpan& span) {
    std::ostringstream out;
    out << kindName(span.kind.category());
    // The level follows the kind without a space, so a second-level heading reads "heading2".
    if (const auto level = span.kind.headingLevel()) {
        out << *level;
    }
    if (const auto kind = span.kind.calloutKind()) {
        // Indexed by the raw value of the callout kind, so the order must match that enum.
        static const char* const kinds[] = {"note", "tip", "important", "warning", "caution"};
        out << "." << kinds[rawValue(*kind)];
    }
    if (span.kind.category() == MarkdownKindCategory::lineBreak) {
        out << (span.kind.isHardLineBreak() ? "!" : "~");
    }
    out << " " << span.range.lowerBound << ".." << span.range.upperBound << " d" << span.depth;
    // Spans without a role, such as a whole block or plain text, end after the depth; this is how
    // a quote and its marker differ although they share a kind.
    if (span.role) {
        out << " " << roleName(*span.role);
    }
    return out.str();
}

inline std::vector<std::string> spanTexts(const std::vector<SyntaxSpan>& spans) {
    std::vector<std::string> result;
    // The order of the spans is kept, so comparing two lists checks the order and repetitions as
    // well as the contents.
    for (const SyntaxSpan& span : spans) {
        result.push_back(spanText(span));
    }
    return result;
}

inline ParsedWindow parseDocument(std::string_view text, const ContainerEngine& engine = constructEngine()) {
    // The text is viewed as raw bytes, so ranges in expected strings are byte offsets, not
    // character counts. The source exists only during this call; what the helpers use afterwards
    // are the offsets, kinds, depths and roles in the spans.
    BufferMarkdownSource source(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return engine.parse(source, ByteRange{0, source.byteCount()}, ParseContext::documentStart());
}

// The spans of a whole document, as strings.
inline std::vector<std::string> documentSpans(std::string_view text, const ContainerEngine& engine = constructEngine()) {
    return spanTexts(parseDocument(text, engine).spans);
}

// The spans of a whole document whose kind is not `text` and that carry no
// role: the block and construct structure alone.
inline std::vector<std::string> documentStructure(std::string_view text,
                                                  const ContainerEngine& engine = constructEngine()) {
    std::vector<std::string> result;
    // Naming the data member directly keeps the temporary window alive for the whole loop. A
    // function that returned a reference to the spans would not extend its life in the same way
    // before C++23.
    for (const SyntaxSpan& span : parseDocument(text, engine).spans) {
        // Line breaks are dropped as well, because they carry no role and would otherwise slip
        // through. Inline constructs such as links remain. For "> a" followed by ">b" only
        // "blockQuote 0..6 d0" and "paragraph 2..6 d1" are left of seven spans.
        if (!span.role && span.kind.category() != MarkdownKindCategory::text &&
            span.kind.category() != MarkdownKindCategory::lineBreak) {
            result.push_back(spanText(span));
        }
    }
    return result;
}

} // namespace velto::testing
