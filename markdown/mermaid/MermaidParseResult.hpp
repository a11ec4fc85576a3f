#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "markdown/mermaid/MermaidDiagram.hpp"
#include "markdown/rich/RichContentDiagnostic.hpp"

namespace velto {

// What the Mermaid parser returns: a diagram, or none and the diagnostics.
// Invariant: whenever `diagnosticDetails` is non-empty, `diagnostics` holds
// the printed form of each detail, in order.
struct MermaidParseResult {
    std::optional<MermaidDiagram> diagram;
    std::vector<std::string> diagnostics;
    std::vector<RichContentDiagnostic> diagnosticDetails;

    MermaidParseResult() = default;
    // Non-empty details replace `diagnostics` by their printed forms.
    MermaidParseResult(std::optional<MermaidDiagram> diagram, std::vector<std::string> diagnostics,
                       std::vector<RichContentDiagnostic> diagnosticDetails);

    // True exactly when a diagram is present and there is no diagnostic.
    bool succeeded() const { return diagram.has_value() && diagnostics.empty() && diagnosticDetails.empty(); }

    std::size_t hash() const;
    friend bool operator==(const MermaidParseResult&, const MermaidParseResult&) = default;
};

} // namespace velto

template <>
struct std::hash<velto::MermaidParseResult> {
    std::size_t operator()(const velto::MermaidParseResult& result) const noexcept { return result.hash(); }
};
