#pragma once

#include <memory>
#include <string>
#include <vector>

#include "markdown/rich/RichContentDiagnostic.hpp"

namespace velto {

class VeltoImage;

// A rendered diagram, or no image and the diagnostics that say why.
// `diagnostics` are the details' printed forms, in order.
struct MermaidImageResult {
    std::shared_ptr<const VeltoImage> image;
    std::vector<std::string> diagnostics;
    std::vector<RichContentDiagnostic> diagnosticDetails;
    std::string accessibilityDescription;
    bool wasCached = false; // served from the memory cache

    MermaidImageResult(std::shared_ptr<const VeltoImage> image, std::vector<RichContentDiagnostic> diagnosticDetails,
                       std::string accessibilityDescription, bool wasCached);

    bool succeeded() const { return image != nullptr && diagnosticDetails.empty(); }
};

} // namespace velto
