// The first MiB of the realistic document (headings, lists, tables, code,
// emphasis) exported to Letter pages with the print margins, beside Qt's own
// Markdown path on the same bytes: QTextDocument::setMarkdown, the page size
// set to the content rectangle, drawContents page by page on a QPdfWriter of
// the same paper. Both write a file into VELTO_BENCH_FOLDER (or /tmp). The
// export's time divided by the peer's is the target ratio (at most 0.5);
// each row reports its page count and mean milliseconds per page. Beside
// them: the same pages laid out and cut without drawing their lines, and
// drawn into a raster image instead of the PDF.

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QHashSeed>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchDocuments.hpp"
#include "bench/BenchQt.hpp"
#include "desktop/export/VeltoMacPDFExporter.hpp"
#include "desktop/export/VeltoMacPDFPaginator.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace {

using namespace velto;

constexpr std::size_t documentBytes = 1 << 20;

using velto::bench::benchFolder;

// The first MiB, ended at a line end, written once.
const std::string& sourcePath() {
    static const std::string path =
        velto::bench::writtenPrefix(velto::bench::realisticDocument(VELTO_REALISTIC_DOCUMENT), documentBytes,
                                    "velto-pdf-bench.md");
    return path;
}

void report(benchmark::State& state, int64_t pages, double seconds) {
    state.counters["pages"] = static_cast<double>(pages);
    if (pages > 0 && state.iterations() > 0)
        state.counters["ms_per_page"] = 1000 * seconds / static_cast<double>(state.iterations()) / static_cast<double>(pages);
}

// Times `run` per iteration; it answers the page count or an error.
template <typename Run>
void timePages(benchmark::State& state, Run run) {
    int64_t pages = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = run();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!result) {
            state.SkipWithError(result.error().errorDescription().c_str());
            break;
        }
        pages = result->pageCount;
    }
    report(state, pages, seconds);
}

void exportWithVelto(benchmark::State& state) {
    const std::string destination = benchFolder() + "/velto-pdf-bench.pdf";
    timePages(state, [&] { return VeltoMacPDFExporter().exportFile(sourcePath(), destination, VeltoPDFConfiguration(), nullptr); });
}

void exportWithQtMarkdown(benchmark::State& state) {
    std::ifstream file(sourcePath(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const QString markdown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const std::string destination = benchFolder() + "/velto-pdf-bench-peer.pdf";
    const VeltoPDFMargins margins = VeltoPDFMargins::printDefault();
    const QSizeF content(612 - margins.leading - margins.trailing, 792 - margins.top - margins.bottom);
    int64_t pages = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QTextDocument document;
        document.setMarkdown(markdown);
        document.setPageSize(content);
        QPdfWriter writer(QString::fromStdString(destination));
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                         QMarginsF(margins.leading, margins.top, margins.trailing, margins.bottom),
                                         QPageLayout::Point));
        QPainter painter(&writer);
        pages = document.pageCount();
        for (int64_t page = 0; page < pages; ++page) {
            if (page > 0) writer.newPage();
            painter.save();
            painter.translate(0, -content.height() * static_cast<double>(page));
            document.drawContents(&painter, QRectF(QPointF(0, content.height() * static_cast<double>(page)), content));
            painter.restore();
        }
        painter.end();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, pages, seconds);
}

// Every page drawn into one reused raster image.
class ImagePageTarget final : public VeltoPDFPageTarget {
public:
    ImagePageTarget() : image_(612, 792, QImage::Format_ARGB32_Premultiplied) { painter_.begin(&image_); }
    QPainter& painter() override { return painter_; }
    void beginPage() override {}

private:
    QImage image_;
    QPainter painter_;
};

// The same pages without the PDF writer: laid out and cut only, or also
// drawn into an image.
void paginate(benchmark::State& state, bool drawsLines) {
    std::ifstream file(sourcePath(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const BufferMarkdownSource source(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    const auto configuration = *VeltoPDFValidatedConfiguration::validating(VeltoPDFConfiguration());
    timePages(state, [&] {
        ImagePageTarget target;
        VeltoMacPDFPaginator paginator(source, configuration, target, nullptr, nullptr);
        if (!drawsLines) paginator.setLineDrawing([](const EditorDisplayLine&, std::span<const ByteRange>, double) {});
        return paginator.paginate();
    });
}

void layoutPagesOnly(benchmark::State& state) { paginate(state, false); }
void drawPagesIntoImage(benchmark::State& state) { paginate(state, true); }

BENCHMARK(exportWithVelto)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(exportWithQtMarkdown)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(layoutPagesOnly)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(drawPagesIntoImage)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QHashSeed::setDeterministicGlobalSeed();
    return velto::bench::runQtBenchmarks(argc, argv);
}
