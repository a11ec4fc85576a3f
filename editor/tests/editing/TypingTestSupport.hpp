#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editing/EditorSelection.hpp"
#include "editor/tests/editing/EditingTestSupport.hpp"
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

// A document over marked text, its selection set and its spans parsed.
struct MarkedDocument {
    explicit MarkedDocument(std::string_view written) : start(marked(written)), document(start.text) {
        document.editPath().moveSelection(start.selection);
        spans = parsedSpans(*document.source);
    }

    EditorEditPath& path() { return document.editPath(); }
    const MarkdownSource& source() const { return *document.source; }
    // The text with "|" at the caret.
    std::string caretText() { return withCaret(document.text(), path().selection().focus); }

    MarkedText start;
    EditingDocument document;
    std::vector<SyntaxSpan> spans;
};

} // namespace velto::testing
