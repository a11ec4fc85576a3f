#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "desktop/export/VeltoPDFConfiguration.hpp"
#include "desktop/export/VeltoPDFExportError.hpp"
#include "desktop/export/VeltoPDFExportResult.hpp"

namespace velto {

// Exports a saved Markdown file to a paginated PDF. The paginator is not
// built yet: every export fails with `contextCreationFailed`.
class VeltoMacPDFExporter {
public:
    // Whether an export can produce a file; "Export as PDF…" is offered only then.
    static constexpr bool producesFiles = false;

    std::expected<VeltoPDFExportResult, VeltoPDFExportError>
    exportFile(const std::string& sourcePath, const std::string& destination, const VeltoPDFConfiguration& configuration,
               const std::function<bool()>& isCancelled);
};

} // namespace velto
