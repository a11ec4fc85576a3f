#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editing/EditorSelection.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/ParseContext.hpp"

namespace velto::testing {

// Text written with "|" for the caret, or two of them for anchor and focus.
struct MarkedText {
    std::string text;
    EditorSelection selection;
};

inline MarkedText marked(std::string_view written) {
    MarkedText result;
    std::vector<uint64_t> marks;
    for (char c : written) {
        if (c == '|') {
            marks.push_back(result.text.size());
        } else {
            result.text.push_back(c);
        }
    }
    if (marks.size() == 1) result.selection = EditorSelection::caret(marks[0]);
    if (marks.size() == 2) result.selection = EditorSelection(marks[0], marks[1]);
    return result;
}

// The text with "|" at the caret.
inline std::string withCaret(std::string text, uint64_t caret) {
    text.insert(static_cast<std::size_t>(caret), "|");
    return text;
}

// The spans of the whole text through the registered features.
inline std::vector<SyntaxSpan> parsedSpans(const MarkdownSource& source) {
    static const ContainerEngine engine(FeatureRegistry::registeredFeatures());
    return engine.parse(source, {0, source.byteCount()}, ParseContext::documentStart()).spans;
}

} // namespace velto::testing
