/*
 * Prints a document from a private snapshot of its text. make writes the snapshot and gives it to
 * the view; print takes over the printer's page layout and has prepare export a PDF for that
 * geometry, which supplies the page count and shows that the export works. The pages are then
 * drawn afresh from the snapshot straight onto the printer. Both temporary files belong to the
 * view and are removed by the destructor at the latest, so the view has to live until printing is
 * over.
 */
#include "desktop/export/VeltoMacPrintView.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <poppler-qt6.h>

#include <QFile>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "desktop/export/VeltoPDFPageTarget.hpp"
#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/text/VeltoTextBox.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"

namespace velto {

namespace {

constexpr double minimumMargin = 18;
constexpr double printImageDPI = 216;
constexpr std::string_view unreopenable = "the semantic page file could not be reopened";
constexpr std::string_view unprepared = "The document could not be prepared for printing.";

bool isFinite(const QRectF& rect) {
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

// Trailing slashes are dropped first, so /a/b/ gives b. A lone / is kept by the loop and then
// yields an empty string.
std::optional<std::string> lastPathComponent(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    std::string trimmed = *path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// Opens the PDF at `path` by descriptor, refusing anything but a regular
// file of this user's.
std::unique_ptr<QFile> openRegularFile(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat status {};
    // fstat looks at the open descriptor, so the checks hold for the very file that will be read,
    // even if the path is replaced meanwhile.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        ::close(descriptor);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return nullptr;
    }
    return file;
}

// The error page: white paper and the reason, centred in the upper middle.
void drawErrorPage(QPainter& painter, QSizeF paperSize, const std::string& description) {
    const QRectF page(QPointF(0, 0), paperSize);
    painter.fillRect(page, Qt::white);
    VeltoTextAttributes attributes;
    attributes.font = VeltoFontResolver::systemFont(12);
    attributes.foreground = QColor(Qt::black);
    VeltoAttributedLine text;
    text.append(std::string_view(description), attributes);
    text.setParagraphStyle({VeltoParagraphStyle::LineBreak::byWord, VeltoParagraphStyle::Alignment::centered});
    const QRectF box(page.left() + 36, page.center().y() - 30, std::max(page.width() - 72, 1.0), 60);
    VeltoQPainterTextPainter textPainter(painter);
    VeltoTextBox(text, box).draw(textPainter);
}

// A printer's pages for the paginator, telling the progress as each ends.
class PrinterPageTarget final : public VeltoPDFPageTarget {
public:
    PrinterPageTarget(QPrinter& printer, QPainter& painter, int64_t total, const VeltoMacPrintView::Progress& progress)
        : printer_(printer), painter_(painter), total_(total), progress_(progress) {}
    QPainter& painter() override { return painter_; }
    // The printer is already on its first page when painting starts, so newPage is called from the
    // second page on. Each call reports the page before it: for three pages the calls report
    // nothing, 1 and 2, and finish reports 3.
    void beginPage() override {
        if (begun_ > 0) {
            printer_.newPage();
            told(begun_);
        }
        ++begun_;
    }
    int64_t pagesBegun() const { return begun_; }
    // The last page is done.
    void finish() {
        if (begun_ > 0) told(begun_);
    }

private:
    void told(int64_t done) {
        if (progress_) progress_(done, total_);
    }

    QPrinter& printer_;
    QPainter& painter_;
    int64_t total_;
    const VeltoMacPrintView::Progress& progress_;
    int64_t begun_ = 0;
};

} // namespace

std::string VeltoMacPrintError::errorDescription() const {
    switch (kind) {
    case Kind::snapshotWrite:
        return "Could not prepare the current document for printing (errno " + std::to_string(errorNumber) + ").";
    case Kind::semanticPDF: return "Could not prepare the document for printing: " + text;
    case Kind::unavailable: return "This document is not ready to print.";
    }
    return "This document is not ready to print.";
}

// The view's own errors keep their enumerator value; other errors give 10 plus their position in
// the variant, so index 2 becomes 12. Reordering the variant changes these codes, and a Kind value
// of 10 or more could collide with them.
int64_t VeltoMacPrintFailure::code() const {
    if (const auto* own = std::get_if<VeltoMacPrintError>(&reason)) return static_cast<int64_t>(own->kind);
    return 10 + static_cast<int64_t>(reason.index());
}

std::string VeltoMacPrintFailure::errorDescription() const {
    return std::visit(
        [](const auto& error) -> std::string {
            using Error = std::decay_t<decltype(error)>;
            if constexpr (std::is_same_v<Error, VeltoPrivateTemporaryFileError> ||
                          std::is_same_v<Error, VeltoPieceTableError>) {
                return error.message();
            } else {
                return error.errorDescription();
            }
        },
        reason);
}

VeltoMacPrintView::VeltoMacPrintView(std::string sourceSnapshotPath, VeltoMacPrintInfo printInfo, VeltoThemeName theme,
                                     std::string title, std::optional<std::string> documentURL,
                                     VeltoRemoteImageAuthorization remoteImageAuthorization, Services services)
    : sourceSnapshotPath_(std::move(sourceSnapshotPath)), printInfo_(std::move(printInfo)), theme_(theme),
      title_(std::move(title)), documentURL_(std::move(documentURL)), remoteImageAuthorization_(remoteImageAuthorization),
      services_(std::move(services)) {}

// Writes the document's text to a private file and builds the view around it. Absent services are
// filled in with the standard system calls and the real exporter, so the other methods use both
// without testing them. On failure the file is removed and no view is made.
std::expected<std::shared_ptr<VeltoMacPrintView>, VeltoMacPrintFailure>
VeltoMacPrintView::make(PieceTableMarkdownSource& source, VeltoMacPrintInfo printInfo, VeltoThemeName theme,
                        std::string title, std::optional<std::string> documentURL,
                        VeltoRemoteImageAuthorization remoteImageAuthorization, Services services) {
    if (!services.calls) services.calls = StorageSystemCalls::standard();
    if (!services.exportPDF) {
        services.exportPDF = [](const std::string& from, const std::string& to, const VeltoPDFConfiguration& settings,
                                const std::function<bool()>& isCancelled) {
            return VeltoMacPDFExporter().exportFile(from, to, settings, isCancelled);
        };
    }
    StorageSystemCalls& calls = *services.calls;
    auto file = VeltoPrivateTemporaryFiles::createNamed(VeltoPrivateTemporaryFiles::printSourcePrefix, calls);
    if (!file) return std::unexpected(file.error());
    // open tells whether the descriptor still has to be closed. After a failed close it is false,
    // because the number may already be free and in use elsewhere.
    const auto fail = [&](VeltoMacPrintFailure failure, bool open) {
        if (open) calls.close(file->descriptor);
        calls.unlink(file->path.c_str());
        return std::unexpected(std::move(failure));
    };
    // The document's own text: a read that failed must not print as a short text.
    source.clearReadFailure();
    const auto streamed = source.stream(file->descriptor);
    if (!streamed) return fail(streamed.error(), true);
    // Streaming can report success although part of the text could not be read, so the failure
    // flag, cleared just before, is asked as well. EIO serves as the error number for that case.
    if (source.readFailure()) return fail(VeltoMacPrintError::snapshotWrite(EIO), true);
    // fsync brings out write errors that the system has held back. errno is read while the
    // argument is built, before fail makes calls that could change it.
    if (calls.fsync(file->descriptor) != 0) return fail(VeltoMacPrintError::snapshotWrite(errno), true);
    if (calls.close(file->descriptor) != 0) return fail(VeltoMacPrintError::snapshotWrite(errno), false);
    return std::shared_ptr<VeltoMacPrintView>(new VeltoMacPrintView(file->path, std::move(printInfo), theme,
                                                                    std::move(title), std::move(documentURL),
                                                                    remoteImageAuthorization, std::move(services)));
}

VeltoMacPrintView::~VeltoMacPrintView() { cleanUpTemporaryFiles(); }

// Reads paper size, unprintable edges and margins in points. imageableBounds is measured up from
// the bottom of the paper, so its y is the bottom edge: paper 792 high with edges of 18 at the top
// and 12 at the bottom gives y 12 and height 762.
VeltoMacPrintView::Geometry VeltoMacPrintView::geometry(const VeltoMacPrintInfo& printInfo) {
    QPageLayout layout = printInfo.pageLayout;
    layout.setUnits(QPageLayout::Point);
    const QRectF paper = layout.fullRect(QPageLayout::Point);
    const QMarginsF edges = layout.minimumMargins();
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    const QVariant flag = printInfo.settings.value(QString::fromUtf8(VeltoMacPrintInfo::headerAndFooterKey.data()));
    Geometry geometry;
    geometry.paperSize = paper.size();
    geometry.imageableBounds = QRectF(edges.left(), edges.bottom(), paper.width() - edges.left() - edges.right(),
                                      paper.height() - edges.top() - edges.bottom());
    geometry.topMargin = margins.top();
    geometry.leadingMargin = margins.left();
    geometry.bottomMargin = margins.bottom();
    geometry.trailingMargin = margins.right();
    // Only a real bool can turn the header and footer off; a missing setting or a value of another
    // type counts as on.
    geometry.includesPageChrome = flag.typeId() == QMetaType::Bool ? flag.toBool() : true;
    return geometry;
}

QRectF VeltoMacPrintView::rectForPage(int64_t page, QSizeF paperSize) {
    // Pages count from 1 and are stacked downwards: page 3 on paper 792 high starts at 1584. Zero
    // and negative numbers give the same place as page 1.
    return QRectF(0, paperSize.height() * static_cast<double>(std::max<int64_t>(page - 1, 0)), paperSize.width(),
                  paperSize.height());
}

VeltoPDFConfiguration VeltoMacPrintView::configuration(const Geometry& geometry) const {
    const QRectF& bounds = geometry.imageableBounds;
    const QSizeF& paper = geometry.paperSize;
    VeltoPDFConfiguration arguments;
    arguments.paper = VeltoPDFPaper::letter;
    arguments.orientation = VeltoPDFOrientation::portrait;
    arguments.pageSizeOverride = paper;
    // Each margin is the largest of the requested margin, the unprintable edge and the minimum.
    // Because the bounds run upwards, bounds.bottom() is their upper side: 792 - 774 leaves 18 at
    // the top, while bounds.top() is the bottom edge.
    arguments.margins = {std::max({geometry.topMargin, paper.height() - bounds.bottom(), minimumMargin}),
                         std::max({geometry.leadingMargin, bounds.left(), minimumMargin}),
                         std::max({geometry.bottomMargin, bounds.top(), minimumMargin}),
                         std::max({geometry.trailingMargin, paper.width() - bounds.right(), minimumMargin})};
    arguments.appearance = VeltoAppearance::light;
    // Printing uses a light theme whatever the editor shows: githubLight and githubDark both give
    // githubLight, and the others give veltoLight.
    arguments.themeName = theme_ == VeltoThemeName::githubLight || theme_ == VeltoThemeName::githubDark
                              ? VeltoThemeName::githubLight
                              : VeltoThemeName::veltoLight;
    arguments.colorMode = VeltoPDFColorMode::color;
    arguments.chrome = geometry.includesPageChrome
                           ? VeltoPDFPageChrome{title_, lastPathComponent(documentURL_), true}
                           : VeltoPDFPageChrome::none();
    arguments.title = title_;
    arguments.documentURL = documentURL_;
    arguments.pageRange = std::nullopt;
    arguments.imageDPI = printImageDPI;
    arguments.remoteImageAuthorization = remoteImageAuthorization_;
    return VeltoPDFConfiguration::make(arguments);
}

// Makes sure that a readable PDF for the current geometry is open. An unchanged geometry reuses
// the one at hand; otherwise a new file is exported, opened and checked before the old one is
// given up, so a failure leaves the earlier PDF and geometry as they were.
std::expected<void, VeltoMacPrintFailure> VeltoMacPrintView::prepare() {
    const Geometry current = geometry(printInfo_);
    if (preparedGeometry_ && *preparedGeometry_ == current && semanticPDF_) return {};
    if (!std::isfinite(current.paperSize.width()) || !std::isfinite(current.paperSize.height()) ||
        !isFinite(current.imageableBounds)) {
        return std::unexpected(VeltoPDFExportError::invalidConfiguration("the print service returned invalid paper geometry"));
    }
    StorageSystemCalls& calls = *services_.calls;
    auto file = VeltoPrivateTemporaryFiles::createNamed(VeltoPrivateTemporaryFiles::printPdfPrefix, calls);
    if (!file) return std::unexpected(file.error());
    const auto fail = [&](VeltoMacPrintFailure failure) {
        calls.unlink(file->path.c_str());
        return std::unexpected(std::move(failure));
    };
    if (calls.close(file->descriptor) != 0) return fail(VeltoMacPrintError::snapshotWrite(errno));
    const auto exported = services_.exportPDF(sourceSnapshotPath_, file->path, configuration(current), [] { return false; });
    if (!exported) return fail(VeltoMacPrintError::semanticPDF(exported.error().errorDescription()));

    std::unique_ptr<QFile> opened = openRegularFile(file->path);
    std::unique_ptr<Poppler::Document> document = opened ? Poppler::Document::load(opened.get()) : nullptr;
    // At least one page is required, because print later clamps its range to lie between 1 and the
    // page count.
    if (!document || document->isLocked() || document->numPages() < 1) {
        document.reset();
        return fail(VeltoMacPrintError::semanticPDF(std::string(unreopenable)));
    }
    closeSemanticPDF();
    if (semanticPDFPath_) calls.unlink(semanticPDFPath_->c_str());
    semanticPDFPath_ = file->path;
    semanticFile_ = std::move(opened);
    semanticPDF_ = std::move(document);
    preparedGeometry_ = current;
    return {};
}

void VeltoMacPrintView::print(QPrinter& printer, const Progress& progress) {
    printInfo_.pageLayout = printer.pageLayout();
    const auto prepared = prepare();
    const QSizeF paper = geometry(printInfo_).paperSize;
    // Full page puts the origin at the corner of the paper. The configuration's margins are
    // measured from there, so the printer's own must not be added on top.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) return;
    // Everything below draws in points: at 600 dots per inch, one point is about 8.33 device
    // pixels.
    painter.scale(printer.resolution() / 72.0, printer.resolution() / 72.0);
    const auto tell = [&](const std::string& description) {
        drawErrorPage(painter, paper, description.empty() ? std::string(unprepared) : description);
        painter.end();
        if (progress) progress(1, 1);
    };
    if (!prepared) return tell(prepared.error().errorDescription());
    const int64_t count = semanticPageCount();
    int64_t first = printer.fromPage();
    int64_t last = printer.toPage();
    if (first == 0 && last == 0) {
        first = 1;
        last = count;
    }
    // count is at least 1 after a successful prepare, as std::clamp needs. With 5 pages, a range
    // of 3 to 99 becomes 3 to 5, a total of 3.
    first = std::clamp<int64_t>(first, 1, count);
    last = std::clamp<int64_t>(last, 1, count);
    // The semantic PDF's pages drawn again by the paginator that wrote
    // them: the same vectors, with the text kept as text (pages replayed
    // from the file would print their glyphs as outlines).
    VeltoPDFConfiguration pages = configuration(*preparedGeometry_);
    pages.pageRange = VeltoPDFPageRange{first, last};
    PrinterPageTarget target(printer, painter, std::max<int64_t>(last - first + 1, 0), progress);
    const auto drawn = VeltoMacPDFExporter::drawPages(sourceSnapshotPath_, pages, target,
                                                      [&] { return printer.printerState() == QPrinter::Aborted; });
    // The error page is for a job that has put out nothing yet. Once a page has begun, the message
    // would be drawn over it, and an aborted job needs none.
    if (!drawn && target.pagesBegun() == 0 && printer.printerState() != QPrinter::Aborted)
        return tell(VeltoMacPrintError::semanticPDF(drawn.error().errorDescription()).errorDescription());
    target.finish();
    painter.end();
}

int64_t VeltoMacPrintView::semanticPageCount() const { return semanticPDF_ ? semanticPDF_->numPages() : 0; }

// The snapshot path stays listed after the clean-up, so temporaryFilesExist can still tell whether
// that file is gone.
std::vector<std::string> VeltoMacPrintView::temporaryFilePaths() const {
    std::vector<std::string> paths{sourceSnapshotPath_};
    if (semanticPDFPath_) paths.push_back(*semanticPDFPath_);
    return paths;
}

bool VeltoMacPrintView::temporaryFilesExist() const {
    struct stat status {};
    return std::ranges::any_of(temporaryFilePaths(),
                               [&](const std::string& path) { return ::lstat(path.c_str(), &status) == 0; });
}

void VeltoMacPrintView::closeSemanticPDF() {
    // The document reads from the file object, so it has to go first.
    semanticPDF_.reset();
    semanticFile_.reset();
}

void VeltoMacPrintView::cleanUpTemporaryFiles() {
    // An explicit call and the destructor may both come here, and the second does nothing. After
    // the first the snapshot is gone, so prepare has no text left to export.
    if (cleanedUp_) return;
    cleanedUp_ = true;
    closeSemanticPDF();
    services_.calls->unlink(sourceSnapshotPath_.c_str());
    if (semanticPDFPath_) services_.calls->unlink(semanticPDFPath_->c_str());
    semanticPDFPath_.reset();
}

} // namespace velto
