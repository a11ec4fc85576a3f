/*
 * Builds a parse result with its two diagnostic lists in step, and hashes it over the same fields
 * that `==` compares.
 */
#include "markdown/mermaid/MermaidParseResult.hpp"

#include <utility>

#include "markdown/base/Hash.hpp"

namespace velto {

MermaidParseResult::MermaidParseResult(std::optional<MermaidDiagram> diagram, std::vector<std::string> diagnostics,
                                       std::vector<RichContentDiagnostic> diagnosticDetails)
    : diagram(std::move(diagram)), diagnostics(std::move(diagnostics)), diagnosticDetails(std::move(diagnosticDetails)) {
    // `this->` is needed because the plain names mean the parameters, which have already been
    // moved from.
    if (!this->diagnosticDetails.empty()) {
        // Strings passed along with details are dropped, not extended: one string and two details
        // leave two strings. Without details the passed strings stay.
        this->diagnostics.clear();
        for (const RichContentDiagnostic& detail : this->diagnosticDetails) {
            this->diagnostics.push_back(detail.description());
        }
    }
}

std::size_t MermaidParseResult::hash() const {
    std::size_t seed = 0;
    hashCombine(seed, diagram.has_value());
    if (diagram) {
        hashCombine(seed, *diagram);
    }
    // Each list is preceded by its size, so the end of the strings and the start of the details
    // stay distinct.
    hashCombine(seed, diagnostics.size());
    for (const std::string& diagnostic : diagnostics) {
        hashCombine(seed, diagnostic);
    }
    hashCombine(seed, diagnosticDetails.size());
    for (const RichContentDiagnostic& detail : diagnosticDetails) {
        hashCombine(seed, detail);
    }
    return seed;
}

} // namespace velto
