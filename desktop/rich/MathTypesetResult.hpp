#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/text/VeltoAttributedLine.hpp"
#include "markdown/rich/RichContentDiagnostic.hpp"

namespace velto {

// A typeset formula, or its fallback with the one diagnostic of the failure.
// `diagnostics` are the details' printed forms, in order.
struct MathTypesetResult {
    std::shared_ptr<const VeltoAttributedLine> attributedString;
    std::vector<std::string> diagnostics;
    std::vector<RichContentDiagnostic> diagnosticDetails;
    std::string accessibilityDescription;
    bool wasCached = false; // served from the memory cache

    MathTypesetResult(std::shared_ptr<const VeltoAttributedLine> attributedString,
                      std::vector<RichContentDiagnostic> diagnosticDetails, std::string accessibilityDescription,
                      bool wasCached);

    bool succeeded() const { return diagnosticDetails.empty(); }
};

} // namespace velto
