#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <QPageLayout>
#include <QVariantMap>

#include "desktop/images/VeltoRemoteImageAuthorization.hpp"
#include "editor/theme/VeltoThemeName.hpp"

class QPainter;
class QPagedPaintDevice;

namespace velto {

class PieceTableMarkdownSource;

// Why a document could not be prepared for printing.
struct VeltoMacPrintError {
    enum class Kind : uint8_t { snapshotWrite, semanticPDF, unavailable };
    Kind kind = Kind::unavailable;
    int32_t errorNumber = 0;
    std::string text;

    static VeltoMacPrintError snapshotWrite(int32_t error) { return {Kind::snapshotWrite, error, {}}; }
    static VeltoMacPrintError semanticPDF(std::string text) { return {Kind::semanticPDF, 0, std::move(text)}; }
    static VeltoMacPrintError unavailable() { return {Kind::unavailable, 0, {}}; }

    std::string errorDescription() const;
    friend bool operator==(const VeltoMacPrintError&, const VeltoMacPrintError&) = default;
};

// What a print job is set with: the page layout and the job's settings.
struct VeltoMacPrintInfo {
    static constexpr std::string_view headerAndFooterKey = "VeltoPrintHeaderAndFooter";
    static constexpr std::string_view horizontalPaginationKey = "VeltoPrintHorizontalPagination";
    static constexpr std::string_view verticalPaginationKey = "VeltoPrintVerticalPagination";
    static constexpr std::string_view horizontallyCenteredKey = "VeltoPrintHorizontallyCentered";
    static constexpr std::string_view verticallyCenteredKey = "VeltoPrintVerticallyCentered";

    QPageLayout pageLayout;
    QVariantMap settings;
};

// The pages of a document for printing. The paginated renderer is not built
// yet: the view keeps what it was made with and draws no pages.
class VeltoMacPrintView {
public:
    VeltoMacPrintView(std::shared_ptr<PieceTableMarkdownSource> source, VeltoMacPrintInfo printInfo, VeltoThemeName theme,
                      std::string title, std::optional<std::string> documentURL,
                      VeltoRemoteImageAuthorization remoteImageAuthorization);

    std::expected<void, VeltoMacPrintError> prepare();
    // Draws the prepared pages onto a paged device.
    void render(QPagedPaintDevice& device) const;

    VeltoThemeName theme() const { return theme_; }
    const std::string& title() const { return title_; }
    const std::optional<std::string>& documentURL() const { return documentURL_; }
    VeltoRemoteImageAuthorization remoteImageAuthorization() const { return remoteImageAuthorization_; }
    const VeltoMacPrintInfo& printInfo() const { return printInfo_; }

private:
    std::shared_ptr<PieceTableMarkdownSource> source_;
    VeltoMacPrintInfo printInfo_;
    VeltoThemeName theme_;
    std::string title_;
    std::optional<std::string> documentURL_;
    VeltoRemoteImageAuthorization remoteImageAuthorization_;
};

} // namespace velto
