/*
 * Assembles what a diagram render hands back, deriving the printed diagnostics from the details
 * once, at construction.
 */
#include "desktop/rich/MermaidImageResult.hpp"

#include <utility>

namespace velto {

MermaidImageResult::MermaidImageResult(std::shared_ptr<const VeltoImage> image,
                                       std::vector<RichContentDiagnostic> diagnosticDetails,
                                       std::string accessibilityDescription, bool wasCached)
    : image(std::move(image)),
      diagnosticDetails(std::move(diagnosticDetails)),
      accessibilityDescription(std::move(accessibilityDescription)),
      wasCached(wasCached) {
    // Goes through `this` because the parameter of the same name has already been moved from.
    for (const RichContentDiagnostic& detail : this->diagnosticDetails) diagnostics.push_back(detail.description());
}

} // namespace velto
