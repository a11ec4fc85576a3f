// Realistic documents of about 16 MiB (the ASCII one and its international
// sibling: non-ASCII prose, reference links, footnotes, tables) exported to a
// standalone HTML page through EditorHTMLDocumentExporter, beside md4c's HTML
// renderer (MD_DIALECT_GITHUB | MD_FLAG_LATEXMATHSPANS) and cmark-gfm's
// (table, strikethrough, autolink and tasklist extensions) on the same bytes.
// Each renderer writes its page into memory; a run whose page is missing or
// incomplete is reported as an error.
//
// The peers' rows run first; the export's row then reports
// `speed_vs_cmark_gfm` (cmark-gfm's mean time over the export's: the target
// is at least 1), `size_vs_md4c` (the export's page bytes over md4c's) and
// `style_bytes`, the bytes of the page's `style` attributes: every element
// carries its theme styling inline, which is most of the page.
//
// The documents are made at build time by bench/tools/generate_realistic_markdown.py
// (VELTO_BENCH_DOCUMENT and VELTO_BENCH_INTERNATIONAL_DOCUMENT override the paths).

#include <benchmark/benchmark.h>

#include <md4c-html.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "bench/BenchDocuments.hpp"
#include "bench/BenchMain.hpp"
#include "bench/CmarkGfmPeer.hpp"
#include "editor/html/EditorHTMLExporter.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace {

using namespace velto;

using Document = const std::string& (*)();

const std::string& realisticDocument() { return velto::bench::realisticDocument(VELTO_REALISTIC_DOCUMENT); }
const std::string& internationalDocument() {
    return velto::bench::internationalDocument(VELTO_INTERNATIONAL_DOCUMENT);
}

// What a peer's last row measured on a document: mean seconds per page and
// the page's bytes.
struct PeerFigures {
    double seconds = 0;
    double pageBytes = 0;
};
std::map<std::string, PeerFigures>& peerFigures() {
    static std::map<std::string, PeerFigures> figures;
    return figures;
}

// Runs `renderPage` (which returns the page's bytes, 0 when it failed) over
// the state's iterations; returns the mean wall seconds per page and the last
// page's bytes, or nothing after reporting an error.
template <typename Render>
std::optional<PeerFigures> measure(benchmark::State& state, const std::string& text, Render&& renderPage) {
    PeerFigures figures;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        figures.pageBytes = static_cast<double>(renderPage());
        if (figures.pageBytes == 0) {
            state.SkipWithError("the renderer returned no complete page");
            return std::nullopt;
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    figures.seconds = elapsed.count() / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["page_bytes"] = figures.pageBytes;
    return figures;
}

std::size_t styleAttributeBytes(const std::string& page) {
    static constexpr std::string_view opening = " style=\"";
    std::size_t bytes = 0;
    for (std::size_t at = page.find(opening); at != std::string::npos; at = page.find(opening, at)) {
        const std::size_t close = page.find('"', at + opening.size());
        if (close == std::string::npos) {
            break;
        }
        bytes += close + 1 - at;
        at = close + 1;
    }
    return bytes;
}

void exportWithVelto(benchmark::State& state, const std::string& name, Document document) {
    const std::string& text = document();
    const BufferMarkdownSource source(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    const EditorHTMLExportStyle style(VeltoThemeCatalog::definition(allVeltoThemeNames.front()), 100);
    std::string page;
    page.reserve(text.size() * 8);
    const auto figures = measure(state, text, [&]() -> std::size_t {
        page.clear();
        const auto result = EditorHTMLDocumentExporter::exportHTML(
            source, style, "Realistic", EditorHTMLExportLimits::standard(), {},
            [&page](std::span<const uint8_t> bytes) -> std::expected<void, EditorHTMLWriteFailure> {
                page.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                return {};
            });
        const bool complete = result && result->outputBytes == page.size() && page.ends_with("</html>\n");
        benchmark::DoNotOptimize(page.data());
        return complete ? page.size() : 0;
    });
    if (!figures) {
        return;
    }
    state.counters["style_bytes"] = static_cast<double>(styleAttributeBytes(page));
    const auto& peers = peerFigures();
    if (const auto cmark = peers.find(name + "/cmark_gfm"); cmark != peers.end()) {
        state.counters["speed_vs_cmark_gfm"] = cmark->second.seconds / figures->seconds;
    }
    if (const auto md4c = peers.find(name + "/md4c"); md4c != peers.end()) {
        state.counters["size_vs_md4c"] = figures->pageBytes / md4c->second.pageBytes;
    }
}

void appendOutput(const MD_CHAR* bytes, MD_SIZE size, void* page) {
    static_cast<std::string*>(page)->append(bytes, size);
}

void exportWithMd4c(benchmark::State& state, const std::string& name, Document document) {
    const std::string& text = document();
    std::string page;
    page.reserve(text.size() * 2);
    const auto figures = measure(state, text, [&]() -> std::size_t {
        page.clear();
        const int status = md_html(text.data(), static_cast<MD_SIZE>(text.size()), appendOutput, &page,
                                   MD_DIALECT_GITHUB | MD_FLAG_LATEXMATHSPANS, 0);
        benchmark::DoNotOptimize(page.data());
        return status == 0 ? page.size() : 0;
    });
    if (figures) {
        peerFigures()[name + "/md4c"] = *figures;
    }
}

void exportWithCmarkGfm(benchmark::State& state, const std::string& name, Document document) {
    const std::string& text = document();
    const auto figures = measure(state, text, [&]() -> std::size_t {
        cmark_parser* parser = velto::bench::newCmarkGfmParser();
        cmark_parser_feed(parser, text.data(), text.size());
        cmark_node* root = cmark_parser_finish(parser);
        char* page = cmark_render_html(root, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
        const std::size_t pageBytes = page ? std::strlen(page) : 0;
        std::free(page);
        cmark_node_free(root);
        cmark_parser_free(parser);
        return pageBytes;
    });
    if (figures) {
        peerFigures()[name + "/cmark_gfm"] = *figures;
    }
}

void registerAll() {
    using Runner = void (*)(benchmark::State&, const std::string&, Document);
    const std::pair<const char*, Document> documents[] = {{"realistic_16MiB_page", realisticDocument},
                                                          {"international_16MiB_page", internationalDocument}};
    // The export's row last, so that it can compare itself with the peers'.
    const std::pair<const char*, Runner> renderers[] = {
        {"md4c", exportWithMd4c}, {"cmark_gfm", exportWithCmarkGfm}, {"velto", exportWithVelto}};
    for (const auto& [documentName, document] : documents) {
        for (const auto& [rendererName, runner] : renderers) {
            const std::string name = std::string(documentName);
            benchmark::RegisterBenchmark((name + "/" + rendererName).c_str(),
                                         [runner, name, document](benchmark::State& state) { runner(state, name, document); })
                ->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    registerAll();
    return velto::bench::runRegisteredBenchmarks(argc, argv);
}
