/*
 * Normalizes and hashes the outcome of a math parse: the constructor derives the printed
 * diagnostics from the detailed ones and clamps the counts, and the hash covers the same five
 * fields as equality.
 */
#include "markdown/math/MathParseResult.hpp"

#include <algorithm>
#include <utility>

#include "markdown/base/Hash.hpp"

namespace velto {

MathParseResult::MathParseResult(MathNode root, std::vector<std::string> diagnostics,
                                 std::vector<RichContentDiagnostic> diagnosticDetails, int64_t nodeCount,
                                 int64_t glyphCount)
    : root(std::move(root)),
      diagnostics(std::move(diagnostics)),
      diagnosticDetails(std::move(diagnosticDetails)),
      nodeCount(std::max<int64_t>(nodeCount, 0)),
      glyphCount(std::max<int64_t>(glyphCount, 0)) {
    // The parameters share the members' names and have already been moved from, so this-> is
    // needed to reach the stored lists.
    if (!this->diagnosticDetails.empty()) {
        this->diagnostics.clear();
        for (const RichContentDiagnostic& detail : this->diagnosticDetails) {
            this->diagnostics.push_back(detail.description());
        }
    }
}

std::size_t MathParseResult::hash() const {
    std::size_t seed = 0;
    hashCombine(seed, root);
    // Hashing each list's length keeps the boundary between the two lists in the result.
    hashCombine(seed, diagnostics.size());
    for (const std::string& diagnostic : diagnostics) {
        hashCombine(seed, diagnostic);
    }
    hashCombine(seed, diagnosticDetails.size());
    for (const RichContentDiagnostic& detail : diagnosticDetails) {
        hashCombine(seed, detail);
    }
    hashCombine(seed, nodeCount);
    hashCombine(seed, glyphCount);
    return seed;
}

} // namespace velto
