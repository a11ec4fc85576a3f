#pragma once

// Helpers of the markup construct tests (references, emoji, math, HTML,
// comments, safe tags, autolinks): byte readers over strings, one line as a
// block hook sees it, and spans written as readable strings.

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/ByteScanner.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"
#include "markdown/tests/parse/ParseTestSupport.hpp"
#include "markdown/tests/features/HookLine.hpp"

namespace velto::markup_testing {

// Reads the bytes of a string; an offset outside it fails the test loudly.
struct StringReader {
    std::string_view text;
    uint8_t operator()(uint64_t offset) const {
        if (offset >= text.size()) {
            ADD_FAILURE() << "read at " << offset << " past " << text.size();
            return 0;
        }
        return static_cast<uint8_t>(text[offset]);
    }
};

// A reader that counts its reads, for linearity checks.
struct CountingReader {
    std::string_view text;
    uint64_t* reads;
    uint8_t operator()(uint64_t offset) const {
        ++*reads;
        return static_cast<uint8_t>(text[offset]);
    }
};

using Line = testing::HookLine;

// An engine of all registered features, and whole-document parses with it.
inline const ContainerEngine& registeredEngine() {
    static const ContainerEngine engine(FeatureRegistry::registeredFeatures());
    return engine;
}

inline ParsedWindow parseDocument(std::string_view text) { return testing::parseText(text, registeredEngine()); }

inline std::string roleName(MarkdownTokenRole role) {
    static const char* const names[] = {
        "", "headingMarker", "tablePipe", "tableDelimiter", "emphasisDelimiter", "linkDestination",
        "codeFenceMarker", "codeInfoString", "blockQuoteMarker", "listMarker", "calloutMarker", "codeSpanMarker",
        "linkMarker", "linkTitle", "characterReference", "escapeMarker", "referenceLabel", "highlightDelimiter",
        "safeTagMarker", "frontMatterDelimiter", "frontMatterKey", "htmlCommentMarker", "emojiShortcode",
        "footnoteMarker", "footnoteLabel", "taskMarker", "mathDelimiter", "htmlTagMarker", "htmlRegionOpen",
        "htmlCenteredRegionOpen", "htmlRegionClose", "htmlCenteredTag", "htmlImageWidth", "htmlImageHeight",
        "listContinuation"};
    return names[rawValue(role)];
}

// "kind 'text' depth role": the bytes of the span quoted, for readable tables.
inline std::string show(const SyntaxSpan& span, std::string_view text) {
    std::ostringstream out;
    out << testing::categoryName(span.kind.category());
    if (span.kind.category() == MarkdownKindCategory::lineBreak) {
        out << (span.kind.isHardLineBreak() ? "!" : "~");
    }
    std::string bytes(text.substr(span.range.lowerBound, span.range.count()));
    for (char& c : bytes) {
        c = c == '\n' ? '/' : c;
    }
    out << " '" << bytes << "' " << span.depth;
    if (span.role) {
        out << " " << roleName(*span.role);
    }
    return out.str();
}

inline std::vector<std::string> show(const std::vector<SyntaxSpan>& spans, std::string_view text) {
    std::vector<std::string> result;
    for (const SyntaxSpan& span : spans) {
        result.push_back(show(span, text));
    }
    return result;
}

} // namespace velto::markup_testing
