#include "desktop/export/VeltoMacPDFExporter.hpp"

namespace velto {

std::expected<VeltoPDFExportResult, VeltoPDFExportError>
VeltoMacPDFExporter::exportFile(const std::string&, const std::string&, const VeltoPDFConfiguration&,
                                const std::function<bool()>& isCancelled) {
    if (isCancelled && isCancelled()) return std::unexpected(VeltoPDFExportError::cancelled());
    return std::unexpected(VeltoPDFExportError::contextCreationFailed());
}

} // namespace velto
