#pragma once

// Private to the Mermaid parser: what the entry and both diagram parsers share.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/base/SaturatingArithmetic.hpp"
#include "markdown/mermaid/MermaidParseResult.hpp"
#include "markdown/mermaid/MermaidText.hpp"
#include "markdown/rich/RichContentDiagnostic.hpp"
#include "markdown/rich/RichContentWorkGuard.hpp"
#include "markdown/syntax/MarkdownLimits.hpp"

namespace velto::MermaidParser {

// One statement: a source line trimmed at both ends, with the byte range of
// the whole line (terminator included) in the parsed text.
struct SourceLine {
    std::string text;
    MarkdownSourceRange range;
};

inline constexpr const char* sourceLimitCode = "KX-LIM-010";
inline constexpr const char* limitCode = "KX-LIM-011";
inline constexpr const char* syntaxCode = "KX-SYN-101";
inline constexpr const char* kindCode = "KX-SYN-102";

int64_t byteLength(std::string_view text);

RichContentDiagnostic syntaxFailure(std::string message, MarkdownSourceRange range);
RichContentDiagnostic limitFailure(std::string message, MarkdownSourceRange range, int64_t observed, int64_t allowed);
RichContentDiagnostic deadlineFailure(MarkdownSourceRange range);
// The scratch diagnostic for a refused `charge`: observed what would be held.
RichContentDiagnostic scratchFailure(const RichContentWorkGuard& work, int64_t charge, MarkdownSourceRange range);

// A result without diagram holding `diagnostic` alone.
MermaidParseResult failureResult(RichContentDiagnostic diagnostic);

// Identifiers: an underscore or ASCII letter, then ASCII letters, digits,
// underscores and hyphens.
bool isIdentifier(std::string_view text);
bool isIdentifierCharacter(char byte);
std::optional<RichContentDiagnostic> identifierFailure(std::string_view text, MarkdownSourceRange range,
                                                       const MarkdownLimits& limits);
std::optional<RichContentDiagnostic> participantIdentifierFailure(std::string_view text, MarkdownSourceRange range,
                                                                  const MarkdownLimits& limits);

// Labels: a text quoted at both ends is unquoted with the escapes \" \\ \n;
// any other text is taken as it is.
std::expected<std::string, RichContentDiagnostic> parseQuotedLabel(const MermaidText& text, Span span,
                                                                   MarkdownSourceRange range);
std::expected<std::string, RichContentDiagnostic> parseFlowchartLabel(const MermaidText& text, Span span,
                                                                      MarkdownSourceRange range,
                                                                      const MarkdownLimits& limits);
std::expected<std::string, RichContentDiagnostic> parseSequenceText(const MermaidText& text, Span span,
                                                                    MarkdownSourceRange range,
                                                                    const MarkdownLimits& limits);

// The directive check every statement passes first (after the deadline).
std::optional<RichContentDiagnostic> unsupportedDirective(const MermaidText& text, MarkdownSourceRange range);

// The success result of a finished diagram, or the primitive-count failure.
MermaidParseResult checkedResult(MermaidDiagram diagram, const MarkdownLimits& limits);

// The diagram parsers, over the statements after the header.
MermaidParseResult parseFlowchart(const std::vector<SourceLine>& statements, MermaidDirection direction,
                                  const MarkdownLimits& limits, RichContentWorkGuard& work);
MermaidParseResult parseSequence(const std::vector<SourceLine>& statements, const MarkdownLimits& limits,
                                 RichContentWorkGuard& work);

} // namespace velto::MermaidParser
