#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QPageLayout>
#include <QRectF>
#include <QSizeF>
#include <QVariantMap>

#include "desktop/export/VeltoMacPDFExporter.hpp"
#include "desktop/images/VeltoRemoteImageAuthorization.hpp"
#include "editor/theme/VeltoThemeName.hpp"
#include "markdown/storage/StorageSystemCalls.hpp"
#include "markdown/storage/VeltoPieceTableError.hpp"
#include "markdown/storage/VeltoPrivateTemporaryFileError.hpp"

class QFile;
class QPainter;
class QPrinter;

namespace Poppler {
class Document;
}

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

// Why a print view could not be made or prepared: its own error, or the
// error of the step that failed, passed on unchanged.
struct VeltoMacPrintFailure {
    std::variant<VeltoMacPrintError, VeltoPDFExportError, VeltoPrivateTemporaryFileError, VeltoPieceTableError> reason;

    VeltoMacPrintFailure(VeltoMacPrintError error) : reason(std::move(error)) {}
    VeltoMacPrintFailure(VeltoPDFExportError error) : reason(std::move(error)) {}
    VeltoMacPrintFailure(VeltoPrivateTemporaryFileError error) : reason(error) {}
    VeltoMacPrintFailure(VeltoPieceTableError error) : reason(error) {}

    // The print error's kind; past it, 10 + the index of the other error's type.
    int64_t code() const;
    std::string errorDescription() const;
    friend bool operator==(const VeltoMacPrintFailure&, const VeltoMacPrintFailure&) = default;
};

// What a print job is set with: the page layout and the job's settings.
struct VeltoMacPrintInfo {
    static constexpr std::string_view headerAndFooterKey = "VeltoPrintHeaderAndFooter";
    static constexpr std::string_view horizontalPaginationKey = "VeltoPrintHorizontalPagination";
    static constexpr std::string_view verticalPaginationKey = "VeltoPrintVerticalPagination";
    static constexpr std::string_view horizontallyCenteredKey = "VeltoPrintHorizontallyCentered";
    static constexpr std::string_view verticallyCenteredKey = "VeltoPrintVerticallyCentered";
    // The print dialog's choices: its paper (a QPageLayout), page range and collation.
    static constexpr std::string_view pageLayoutKey = "VeltoPrintPageLayout";
    static constexpr std::string_view fromPageKey = "VeltoPrintFromPage";
    static constexpr std::string_view toPageKey = "VeltoPrintToPage";
    static constexpr std::string_view collatesKey = "VeltoPrintCollates";

    QPageLayout pageLayout;
    QVariantMap settings;
};

// The pages of a document for printing. Printing does not draw the canvas:
// the view writes the document's current text to a private file, exports it
// through the PDF exporter into a second private file laid out for the
// paper, and prints that PDF's pages, drawn again by the exporter's
// paginator so that their text stays text. Both files go with the view.
// Main thread only.
class VeltoMacPrintView {
public:
    // What a PDF depends on in the print info, in points.
    struct Geometry {
        QSizeF paperSize;
        QRectF imageableBounds; // origin at the paper's bottom left
        double topMargin = 0;
        double leadingMargin = 0;
        double bottomMargin = 0;
        double trailingMargin = 0;
        bool includesPageChrome = true;

        friend bool operator==(const Geometry&, const Geometry&) = default;
    };

    // Where the view reaches the exporter and the system; tests replace them.
    struct Services {
        VeltoPDFExportFunction exportPDF;
        std::shared_ptr<StorageSystemCalls> calls;
    };

    // Called after each printed page with the pages done and the pages to print.
    using Progress = std::function<void(int64_t printed, int64_t total)>;

    // Writes the source's current text to the private source file.
    static std::expected<std::shared_ptr<VeltoMacPrintView>, VeltoMacPrintFailure>
    make(PieceTableMarkdownSource& source, VeltoMacPrintInfo printInfo, VeltoThemeName theme, std::string title,
         std::optional<std::string> documentURL, VeltoRemoteImageAuthorization remoteImageAuthorization,
         Services services = {});
    ~VeltoMacPrintView();
    VeltoMacPrintView(const VeltoMacPrintView&) = delete;
    VeltoMacPrintView& operator=(const VeltoMacPrintView&) = delete;

    // Makes the PDF for the print info's geometry, or keeps the one it has
    // while the geometry is unchanged. A failure keeps the earlier PDF.
    std::expected<void, VeltoMacPrintFailure> prepare();

    // Prints the printer's page range (all pages when it names none) on the
    // printer's paper. A preparation that fails prints one page telling why.
    // Stops early once the printer is aborted.
    void print(QPrinter& printer, const Progress& progress = {});

    // The geometry of a print info as the PDF is laid out for it.
    static Geometry geometry(const VeltoMacPrintInfo& printInfo);
    // Page `page` (from 1) in a column of paper-sized pages from the top.
    static QRectF rectForPage(int64_t page, QSizeF paperSize);

    VeltoThemeName theme() const { return theme_; }
    const std::string& title() const { return title_; }
    const std::optional<std::string>& documentURL() const { return documentURL_; }
    VeltoRemoteImageAuthorization remoteImageAuthorization() const { return remoteImageAuthorization_; }
    const VeltoMacPrintInfo& printInfo() const { return printInfo_; }
    void setPrintInfo(VeltoMacPrintInfo printInfo) { printInfo_ = std::move(printInfo); }

    // For inspection: the PDF's pages (0 without one), its path, the
    // temporary files (source first) and whether any of them exists.
    int64_t semanticPageCount() const;
    const std::optional<std::string>& semanticPDFPath() const { return semanticPDFPath_; }
    std::vector<std::string> temporaryFilePaths() const;
    bool temporaryFilesExist() const;

private:
    VeltoMacPrintView(std::string sourceSnapshotPath, VeltoMacPrintInfo printInfo, VeltoThemeName theme,
                      std::string title, std::optional<std::string> documentURL,
                      VeltoRemoteImageAuthorization remoteImageAuthorization, Services services);

    VeltoPDFConfiguration configuration(const Geometry& geometry) const;
    void closeSemanticPDF();
    void cleanUpTemporaryFiles();

    std::string sourceSnapshotPath_;
    VeltoMacPrintInfo printInfo_;
    VeltoThemeName theme_;
    std::string title_;
    std::optional<std::string> documentURL_;
    VeltoRemoteImageAuthorization remoteImageAuthorization_;
    Services services_;
    std::optional<std::string> semanticPDFPath_;
    std::unique_ptr<QFile> semanticFile_;
    std::unique_ptr<Poppler::Document> semanticPDF_;
    std::optional<Geometry> preparedGeometry_;
    bool cleanedUp_ = false;
};

} // namespace velto
