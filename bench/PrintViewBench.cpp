// Preparing a print of the first MiB of the realistic document: the source
// snapshot written from the piece table, the export into the semantic PDF
// and its reopening, beside the PDF export of the same bytes alone with the
// same configuration. Target: preparing within 1.2 times the export. Beside
// them, every page of the prepared view printed to a PDF file.

#include <benchmark/benchmark.h>

#include <QHashSeed>
#include <QPrinter>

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

// Every page of a prepared view printed to a PDF file, as Print to File
// does: the pages drawn again by the paginator onto the printer, with their
// text. Compare with exportAlone, which writes the same pages.
void printPagesToFile(benchmark::State& state) {
    const auto source = pieceTableSource();
    std::string failure;
    const auto view = preparedView(*source, &failure);
    if (!view) return state.SkipWithError(failure.c_str());
    const QString destination = QString::fromStdString(benchFolder() + "/velto-print-bench-printed.pdf");
    for (auto _ : state) {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(destination);
        printer.setPageLayout(view->printInfo().pageLayout);
        view->print(printer);
    }
    state.counters["pages"] = static_cast<double>(view->semanticPageCount());
}

BENCHMARK(preparePrint)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(exportAlone)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(printPagesToFile)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QHashSeed::setDeterministicGlobalSeed();
    return velto::bench::runQtBenchmarks(argc, argv);
}
