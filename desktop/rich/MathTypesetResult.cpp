/*
 * Stores one typesetting outcome and derives the printed diagnostics from the detailed ones.
 */
#include "desktop/rich/MathTypesetResult.hpp"

#include <utility>

namespace velto {

MathTypesetResult::MathTypesetResult(std::shared_ptr<const VeltoAttributedLine> attributedString,
                                     std::vector<RichContentDiagnostic> diagnosticDetails,
                                     std::string accessibilityDescription, bool wasCached)
    : attributedString(std::move(attributedString)),
      diagnosticDetails(std::move(diagnosticDetails)),
      accessibilityDescription(std::move(accessibilityDescription)),
      wasCached(wasCached) {
    // Reads the member through this->, because the parameter of the same name has already been
    // moved from.
    for (const RichContentDiagnostic& detail : this->diagnosticDetails) diagnostics.push_back(detail.description());
}

} // namespace velto
