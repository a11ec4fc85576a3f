// Preparing a print of the first MiB of the realistic document: the source
// snapshot written from the piece table, the export into the semantic PDF
// and its reopening, beside the PDF export of the same bytes alone with the
// same configuration. Target: preparing within 1.2 times the export. Beside
// them, one semantic page drawn into a 300 dots-per-inch image through
// poppler's QPainter backend, as a printer receives it, and through
// poppler's own raster renderer.

#include <benchmark/benchmark.h>

#include <poppler-qt6.h>

#include <QHashSeed>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "bench/BenchDocuments.hpp"
#include "bench/BenchQt.hpp"
#include "desktop/export/VeltoMacPrintView.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"

namespace {

using namespace velto;

constexpr std::size_t documentBytes = 1 << 20;
constexpr double dotsPerInch = 300;

using velto::bench::benchFolder;

// The first MiB, ended at a line end, written once.
const std::string& sourcePath() {
    static const std::string path =
        velto::bench::writtenPrefix(velto::bench::realisticDocument(VELTO_REALISTIC_DOCUMENT), documentBytes,
                                    "velto-print-bench.md");
    return path;
}

// Letter paper with the print margins, as a document's print info holds it.
VeltoMacPrintInfo letterPrintInfo() {
    const VeltoPDFMargins margins = VeltoPDFMargins::printDefault();
    return {QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                        QMarginsF(margins.leading, margins.top, margins.trailing, margins.bottom), QPageLayout::Point),
            {}};
}

std::shared_ptr<PieceTableMarkdownSource> pieceTableSource() {
    auto mapped = VeltoMappedDocument::open(sourcePath(), std::numeric_limits<int64_t>::max());
    if (!mapped) return nullptr;
    auto table = VeltoPieceTable::create(*mapped);
    return table ? std::make_shared<PieceTableMarkdownSource>(*table) : nullptr;
}

std::shared_ptr<VeltoMacPrintView> preparedView(PieceTableMarkdownSource& source, std::string* failure) {
    auto view = VeltoMacPrintView::make(source, letterPrintInfo(), VeltoThemeName::veltoLight, "Bench",
                                        sourcePath(), VeltoRemoteImageAuthorization::withheld);
    if (!view) return *failure = view.error().errorDescription(), nullptr;
    if (auto prepared = (*view)->prepare(); !prepared) return *failure = prepared.error().errorDescription(), nullptr;
    return *view;
}

void preparePrint(benchmark::State& state) {
    const auto source = pieceTableSource();
    int64_t pages = 0;
    for (auto _ : state) {
        std::string failure;
        const auto view = preparedView(*source, &failure);
        if (!view) {
            state.SkipWithError(failure.c_str());
            break;
        }
        pages = view->semanticPageCount();
    }
    state.counters["pages"] = static_cast<double>(pages);
}

// The export the view makes, with the configuration it makes it with.
void exportAlone(benchmark::State& state) {
    VeltoPDFConfiguration configuration;
    configuration.pageSizeOverride = QSizeF(612, 792);
    configuration.chrome = {"Bench", "velto-print-bench.md", true};
    configuration.title = "Bench";
    const std::string destination = benchFolder() + "/velto-print-bench.pdf";
    int64_t pages = 0;
    for (auto _ : state) {
        const auto result = VeltoMacPDFExporter().exportFile(sourcePath(), destination, configuration, nullptr);
        if (!result) {
            state.SkipWithError(result.error().errorDescription().c_str());
            break;
        }
        pages = result->pageCount;
    }
    state.counters["pages"] = static_cast<double>(pages);
}

// The first page of a prepared semantic PDF, opened for drawing.
struct SemanticPage {
    std::shared_ptr<PieceTableMarkdownSource> source = pieceTableSource();
    std::string failure;
    std::shared_ptr<VeltoMacPrintView> view = preparedView(*source, &failure);
    std::unique_ptr<Poppler::Document> document =
        view ? Poppler::Document::load(QString::fromStdString(*view->semanticPDFPath())) : nullptr;
    std::unique_ptr<Poppler::Page> page = document ? document->page(0) : nullptr;
};

void drawPageThroughQPainter(benchmark::State& state) {
    SemanticPage semantic;
    if (!semantic.page) return state.SkipWithError(semantic.failure.c_str());
    semantic.document->setRenderBackend(Poppler::Document::QPainterBackend);
    semantic.document->setRenderHint(Poppler::Document::Antialiasing, true);
    semantic.document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    const QSizeF size = semantic.page->pageSizeF() * dotsPerInch / 72;
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        semantic.page->renderToPainter(&painter, dotsPerInch, dotsPerInch);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void drawPageThroughRaster(benchmark::State& state) {
    SemanticPage semantic;
    if (!semantic.page) return state.SkipWithError(semantic.failure.c_str());
    semantic.document->setRenderBackend(Poppler::Document::SplashBackend);
    semantic.document->setRenderHint(Poppler::Document::Antialiasing, true);
    semantic.document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    for (auto _ : state) {
        const QImage image = semantic.page->renderToImage(dotsPerInch, dotsPerInch);
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(preparePrint)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(exportAlone)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(drawPageThroughQPainter)->Unit(benchmark::kMillisecond);
BENCHMARK(drawPageThroughRaster)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QHashSeed::setDeterministicGlobalSeed();
    return velto::bench::runQtBenchmarks(argc, argv);
}
