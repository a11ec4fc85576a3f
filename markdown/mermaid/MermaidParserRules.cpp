/*
 * Holds the checks and builders that the flowchart and sequence parsers share: diagnostics,
 * identifier and label rules, refused directives and the estimate of drawing cost. A check returns
 * a ready diagnostic on failure, which the parsers pass up unchanged until `failureResult` wraps
 * it. Identifier and label checks run through one common helper each, and their public variants
 * differ only in the message. `checkedResult` comes last, when the whole diagram is known. The
 * functions keep no state between calls.
 */
#include <array>
#include <limits>
#include <unordered_set>
#include <utility>

#include "markdown/mermaid/MermaidParser.hpp"
#include "markdown/mermaid/MermaidParserRules.hpp"

namespace velto::MermaidParser {

namespace {

// Compared with the whole first word, case included, so `classes` or `Click` does not match.
constexpr std::array<std::string_view, 12> directiveWords{
    "click", "callback", "call", "href", "classDef", "class", "style", "linkStyle", "theme", "config", "accTitle",
    "accDescr",
};

// Plain ranges do not depend on the locale, and bytes from 128 up fail them whether `char` is
// signed or not.
bool isAsciiLetter(char byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }

// Checks the characters before the length, so an overlong id with a bad character is reported as a
// syntax failure. The limit itself is allowed: with a limit of 3, `abc` passes and `abcd` is
// reported as 4 observed.
std::optional<RichContentDiagnostic> checkIdentifier(std::string_view text, MarkdownSourceRange range,
                                                     const MarkdownLimits& limits, const char* invalidMessage) {
    if (!isIdentifier(text)) {
        return syntaxFailure(invalidMessage, range);
    }
    int64_t length = byteLength(text);
    if (length > limits.maximumMermaidIdentifierBytes) {
        return limitFailure("Mermaid identifier exceeds the byte limit", range, length,
                            limits.maximumMermaidIdentifierBytes);
    }
    return std::nullopt;
}

std::expected<std::string, RichContentDiagnostic> boundedLabel(const MermaidText& text, Span span,
                                                               MarkdownSourceRange range,
                                                               const MarkdownLimits& limits, const char* message) {
    std::expected<std::string, RichContentDiagnostic> label = parseQuotedLabel(text, span, range);
    if (!label) {
        return label;
    }
    // Measured after unquoting: `"a\nb"` takes 6 bytes in the source but counts as 3, since the
    // quotes go and the escape becomes one line feed.
    int64_t length = byteLength(*label);
    if (length > limits.maximumMermaidLabelBytes) {
        return std::unexpected(limitFailure(message, range, length, limits.maximumMermaidLabelBytes));
    }
    return label;
}

} // namespace

int64_t byteLength(std::string_view text) { return static_cast<int64_t>(text.size()); }

RichContentDiagnostic syntaxFailure(std::string message, MarkdownSourceRange range) {
    return RichContentDiagnostic{syntaxCode, std::move(message), range, std::nullopt, std::nullopt};
}

RichContentDiagnostic limitFailure(std::string message, MarkdownSourceRange range, int64_t observed, int64_t allowed) {
    return RichContentDiagnostic{limitCode, std::move(message), range, observed, allowed};
}

// Shares the limit code but carries no observed or allowed value, because neither a cancellation
// nor a passed deadline is a count.
RichContentDiagnostic deadlineFailure(MarkdownSourceRange range) {
    return RichContentDiagnostic{limitCode, "Mermaid parse or layout was cancelled or exceeded its deadline", range,
                                 std::nullopt, std::nullopt};
}

RichContentDiagnostic scratchFailure(const RichContentWorkGuard& work, int64_t charge, MarkdownSourceRange range) {
    // With 900 bytes held, a charge of 262 and a limit of 1000, the diagnostic reports 1162
    // observed. The sum saturates, so a huge charge cannot wrap into a small number.
    return limitFailure("Mermaid scratch storage exceeds the render budget", range,
                        saturatingAdd(work.scratchBytes(), charge), work.scratchLimit());
}

MermaidParseResult failureResult(RichContentDiagnostic diagnostic) {
    return MermaidParseResult(std::nullopt, {}, {std::move(diagnostic)});
}

// Accepts digits and hyphens, which may not start an identifier. A caller that scans with this has
// to check the first character itself.
bool isIdentifierCharacter(char byte) {
    return isAsciiLetter(byte) || (byte >= '0' && byte <= '9') || byte == '_' || byte == '-';
}

// Bytes decide: a character of several scalars always holds a byte outside
// ASCII, so it never passes.
bool isIdentifier(std::string_view text) {
    // The test for empty text must come first, because `front` has no meaning on an empty view.
    if (text.empty() || !(isAsciiLetter(text.front()) || text.front() == '_')) {
        return false;
    }
    for (char byte : text) {
        if (!isIdentifierCharacter(byte)) {
            return false;
        }
    }
    return true;
}

std::optional<RichContentDiagnostic> identifierFailure(std::string_view text, MarkdownSourceRange range,
                                                       const MarkdownLimits& limits) {
    return checkIdentifier(text, range, limits, "Invalid Mermaid identifier");
}

std::optional<RichContentDiagnostic> participantIdentifierFailure(std::string_view text, MarkdownSourceRange range,
                                                                  const MarkdownLimits& limits) {
    return checkIdentifier(text, range, limits, "Invalid Mermaid participant identifier");
}

// Looks at both ends of the span first and decodes escapes just in quoted text. The span is not
// trimmed here, so a blank outside a quote counts as text.
std::expected<std::string, RichContentDiagnostic> parseQuotedLabel(const MermaidText& text, Span span,
                                                                   MarkdownSourceRange range) {
    bool opens = text.hasPrefix(span, "\"");
    bool closes = text.hasSuffix(span, "\"");
    if (!opens && !closes) {
        // Backslashes have no meaning without quotes: an unquoted `a\nb` keeps its four
        // characters.
        return std::string(text.view(span));
    }
    // A lone quote is both prefix and suffix of the span. Without the minimum of two characters
    // the inner span would end before it begins. `""` passes and gives an empty label.
    if (!opens || !closes || text.characterCount(span) < 2) {
        return std::unexpected(syntaxFailure("Unbalanced quoted Mermaid label", range));
    }
    Span inner{span.begin + 1, span.end - 1};
    std::string label;
    // Enough for the whole result, as an escape writes one byte for the two it reads.
    label.reserve(inner.size());
    for (std::size_t offset = inner.begin; offset < inner.end;) {
        std::size_t end = text.characterEnd(offset);
        if (!text.isCharacter(offset, '\\')) {
            label += text.view({offset, end});
            offset = end;
            continue;
        }
        // In `"abc\"` the last quote already serves as the closing one, which leaves the backslash
        // with nothing to escape.
        if (end >= inner.end) {
            return std::unexpected(syntaxFailure("Trailing escape in Mermaid label", range));
        }
        // The match is bounded by `inner.end`, so it cannot reach the closing quote.
        if (text.matchesAt(end, "\"", inner.end)) {
            label += '"';
        } else if (text.matchesAt(end, "\\", inner.end)) {
            label += '\\';
        } else if (text.matchesAt(end, "n", inner.end)) {
            label += '\n';
        } else {
            return std::unexpected(syntaxFailure("Unsupported escape in Mermaid label", range));
        }
        // Continues after the escaped character, so the second backslash of `\\n` does not start
        // another escape and the result is a backslash followed by `n`.
        offset = text.characterEnd(end);
    }
    return label;
}

std::expected<std::string, RichContentDiagnostic> parseFlowchartLabel(const MermaidText& text, Span span,
                                                                      MarkdownSourceRange range,
                                                                      const MarkdownLimits& limits) {
    return boundedLabel(text, span, range, limits, "Mermaid label exceeds the byte limit");
}

std::expected<std::string, RichContentDiagnostic> parseSequenceText(const MermaidText& text, Span span,
                                                                    MarkdownSourceRange range,
                                                                    const MarkdownLimits& limits) {
    return boundedLabel(text, span, range, limits, "Mermaid message, note, or label exceeds the byte limit");
}

// Runs before a statement is interpreted, since a word such as `style` would otherwise pass as a
// node id.
std::optional<RichContentDiagnostic> unsupportedDirective(const MermaidText& text, MarkdownSourceRange range) {
    std::string_view word = text.view(text.firstWord(text.all()));
    for (std::string_view directive : directiveWords) {
        if (word == directive) {
            return syntaxFailure("Unsupported Mermaid directive: " + std::string(word), range);
        }
    }
    // Searched in the whole statement and not just at its start, so the sequence is refused inside
    // a label too.
    if (text.find(text.all(), "%%{")) {
        return syntaxFailure("Unsupported Mermaid directive: initialization", range);
    }
    return std::nullopt;
}

// An estimate equal to the limit passes. The failure has the zero range because the total belongs
// to the diagram as a whole and not to one statement.
MermaidParseResult checkedResult(MermaidDiagram diagram, const MarkdownLimits& limits) {
    int64_t estimate = estimatedPrimitiveCount(diagram);
    if (estimate > limits.maximumMermaidPrimitives) {
        return failureResult(limitFailure("Mermaid vector primitive count exceeds the limit", MarkdownSourceRange::zero,
                                          estimate, limits.maximumMermaidPrimitives));
    }
    return MermaidParseResult(std::move(diagram), {}, {});
}

// Adds fixed costs per element. Two participants, one message and one note give 2 * 4 + 5 + 3 =
// 16. Two nodes in one subgraph, joined by a labelled arrow, also give 8 + 5 + 3 = 16.
int64_t estimatedPrimitiveCount(const MermaidDiagram& diagram) {
    if (const MermaidDiagram::Sequence* sequence = diagram.asSequence()) {
        int64_t total = saturatingMultiply(4, static_cast<int64_t>(sequence->participants.size()));
        for (const MermaidMessage& message : sequence->messages) {
            int64_t cost = 0;
            // The numbers are the positions of the alternatives in the event type. Reordering
            // those alternatives would shift the costs without a compile error, and one added at
            // the end would cost 0.
            switch (message.event.value.index()) {
            case 0: cost = 5; break; // message
            case 1: cost = 3; break; // note
            case 2: cost = 2; break; // activation
            case 3: cost = 3; break; // control
            default: cost = 0; break; // autonumber
            }
            total = saturatingAdd(total, cost);
        }
        return total;
    }
    // A diagram that is not a sequence is taken to be a flowchart; the pointer is not tested.
    const MermaidDiagram::Flowchart& flowchart = *diagram.asFlowchart();
    int64_t total = saturatingMultiply(4, static_cast<int64_t>(flowchart.nodes.size()));
    for (const MermaidEdge& edge : flowchart.edges) {
        // A plain line costs 2 and an arrow 4, and a label adds 1 to either.
        total = saturatingAdd(total, (edge.arrow ? 4 : 2) + (edge.label ? 1 : 0));
    }
    // Nodes carry copies of the subgraphs around them, so the set makes a subgraph with five nodes
    // count once. An outer subgraph counts through the nodes of its inner ones, while a subgraph
    // around no node adds nothing.
    std::unordered_set<MermaidSubgraph> subgraphs;
    for (const MermaidNode& node : flowchart.nodes) {
        subgraphs.insert(node.subgraphs.begin(), node.subgraphs.end());
    }
    return saturatingAdd(total, saturatingMultiply(3, static_cast<int64_t>(subgraphs.size())));
}

} // namespace velto::MermaidParser
