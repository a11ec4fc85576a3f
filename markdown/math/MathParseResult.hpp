#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "markdown/math/MathNode.hpp"
#include "markdown/rich/RichContentDiagnostic.hpp"

namespace velto {

// What the math parser returns: the tree (the whole source as one `text`
// node after a failure), the printed diagnostics and their details, and the
// node and glyph counts the parser reached.
// Invariant: whenever `diagnosticDetails` is non-empty, `diagnostics` holds
// the printed form of each detail, in order; both counts are never negative.
struct MathParseResult {
    MathNode root;
    std::vector<std::string> diagnostics;
    std::vector<RichContentDiagnostic> diagnosticDetails;
    int64_t nodeCount = 0;
    int64_t glyphCount = 0;

    MathParseResult() = default;
    // Non-empty details replace `diagnostics` by their printed forms;
    // negative counts are stored as 0.
    MathParseResult(MathNode root, std::vector<std::string> diagnostics,
                    std::vector<RichContentDiagnostic> diagnosticDetails, int64_t nodeCount, int64_t glyphCount);

    // True exactly when there is no diagnostic of either kind.
    bool succeeded() const { return diagnostics.empty() && diagnosticDetails.empty(); }

    std::size_t hash() const;
    friend bool operator==(const MathParseResult&, const MathParseResult&) = default;
};

} // namespace velto

template <>
struct std::hash<velto::MathParseResult> {
    std::size_t operator()(const velto::MathParseResult& result) const noexcept { return result.hash(); }
};
