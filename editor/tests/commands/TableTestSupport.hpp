#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "editor/commands/features/TableEditing.hpp"
#include "editor/tests/editing/EditingTestSupport.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"
#include "markdown/syntax/ParseContext.hpp"

namespace velto::testing {

// Table texts mark the caret with "^" (the pipe is taken).
inline constexpr char tableCaret = '^';

// A document with a caret, parsed up to `parsedUpTo` bytes (all by default).
// Spans come from a stand-in of the same length in which a carriage return
// before a line feed reads as a blank and a lone one as a line feed, so that
// tables whose lines end in CR LF or CR are parsed as the lines they are.
class TableDocument {
public:
    explicit TableDocument(std::string_view written, std::optional<uint64_t> parsedUpTo = std::nullopt) {
        std::string text;
        for (char c : written) {
            if (c == tableCaret) {
                caret_ = text.size();
            } else {
                text.push_back(c);
            }
        }
        document_.emplace(text);
        std::string standIn = text;
        for (std::size_t index = 0; index < standIn.size(); ++index) {
            if (standIn[index] != '\r') continue;
            standIn[index] = index + 1 < standIn.size() && standIn[index + 1] == '\n' ? ' ' : '\n';
        }
        const std::vector<uint8_t> bytes(standIn.begin(), standIn.end());
        const BufferMarkdownSource parsed(bytes);
        static const ContainerEngine engine(FeatureRegistry::registeredFeatures());
        ParsedWindow window =
            engine.parse(parsed, {0, parsedUpTo.value_or(parsed.byteCount())}, ParseContext::documentStart());
        spans_ = std::move(window.spans);
        boundary_ = TableParseBoundary(source().generation(), window.scannedRange, window.endingState);
    }

    const MarkdownSource& source() const { return *document_->source; }
    const std::vector<SyntaxSpan>& spans() const { return spans_; }
    const TableParseBoundary& boundary() const { return boundary_; }
    EditorSelection selection() const { return EditorSelection::caret(caret_); }

    // The text after `plan` with "^" at the caret it leaves, or a note why it failed.
    std::string applied(const EditPlan& plan) {
        if (!document_->editPath().apply(plan)) return "<refused by the edit path>";
        std::string text = document_->text();
        text.insert(document_->editPath().selection().focus, 1, tableCaret);
        return text;
    }

    std::string afterPlan(const std::optional<EditPlan>& plan) { return plan ? applied(*plan) : "<no plan>"; }

private:
    std::optional<EditingDocument> document_;
    std::vector<SyntaxSpan> spans_;
    TableParseBoundary boundary_;
    uint64_t caret_ = 0;
};

} // namespace velto::testing
