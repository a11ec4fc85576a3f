#include "desktop/export/VeltoMacPrintView.hpp"

#include "markdown/storage/PieceTableMarkdownSource.hpp"

namespace velto {

std::string VeltoMacPrintError::errorDescription() const {
    switch (kind) {
    case Kind::snapshotWrite:
        return "Could not prepare the current document for printing (errno " + std::to_string(errorNumber) + ").";
    case Kind::semanticPDF: return "Could not prepare the document for printing: " + text;
    case Kind::unavailable: return "This document is not ready to print.";
    }
    return "This document is not ready to print.";
}

VeltoMacPrintView::VeltoMacPrintView(std::shared_ptr<PieceTableMarkdownSource> source, VeltoMacPrintInfo printInfo,
                                     VeltoThemeName theme, std::string title, std::optional<std::string> documentURL,
                                     VeltoRemoteImageAuthorization remoteImageAuthorization)
    : source_(std::move(source)), printInfo_(std::move(printInfo)), theme_(theme), title_(std::move(title)),
      documentURL_(std::move(documentURL)), remoteImageAuthorization_(remoteImageAuthorization) {}

std::expected<void, VeltoMacPrintError> VeltoMacPrintView::prepare() { return {}; }

void VeltoMacPrintView::render(QPagedPaintDevice&) const {}

} // namespace velto
