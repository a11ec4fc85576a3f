// A realistic document of about 16 MiB exported to a standalone HTML page
// through EditorHTMLDocumentExporter, beside md4c's HTML renderer
// (MD_DIALECT_GITHUB | MD_FLAG_LATEXMATHSPANS) and cmark-gfm's (table,
// strikethrough, autolink and tasklist extensions) on the same bytes. Each
// renderer writes its page into memory; a run whose page is missing or
// incomplete is reported as an error. The export's rate divided by
// cmark-gfm's is the target ratio (at least 1).
//
// The document is made at build time by bench/tools/generate_realistic_markdown.py
// (VELTO_BENCH_DOCUMENT overrides the path).

#include <benchmark/benchmark.h>

#include <md4c-html.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/BenchDocuments.hpp"
#include "bench/CmarkGfmPeer.hpp"
#include "editor/html/EditorHTMLExporter.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace {

using namespace velto;

const std::string& realisticDocument() { return velto::bench::realisticDocument(VELTO_REALISTIC_DOCUMENT); }

void exportWithVelto(benchmark::State& state) {
    const std::string& text = realisticDocument();
    const BufferMarkdownSource source(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    const EditorHTMLExportStyle style(VeltoThemeCatalog::definition(allVeltoThemeNames.front()), 100);
    std::string page;
    page.reserve(text.size() * 8);
    for (auto _ : state) {
        page.clear();
        const auto result = EditorHTMLDocumentExporter::exportHTML(
            source, style, "Realistic", EditorHTMLExportLimits::standard(), {},
            [&page](std::span<const uint8_t> bytes) -> std::expected<void, EditorHTMLWriteFailure> {
                page.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                return {};
            });
        if (!result || result->outputBytes != page.size() || !page.ends_with("</html>\n")) {
            state.SkipWithError("the export returned no complete page");
            break;
        }
        benchmark::DoNotOptimize(page.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["page_bytes"] = static_cast<double>(page.size());
}

void appendOutput(const MD_CHAR* bytes, MD_SIZE size, void* page) {
    static_cast<std::string*>(page)->append(bytes, size);
}

void exportWithMd4c(benchmark::State& state) {
    const std::string& text = realisticDocument();
    std::string page;
    page.reserve(text.size() * 2);
    for (auto _ : state) {
        page.clear();
        const int status = md_html(text.data(), static_cast<MD_SIZE>(text.size()), appendOutput, &page,
                                   MD_DIALECT_GITHUB | MD_FLAG_LATEXMATHSPANS, 0);
        if (status != 0 || page.empty()) {
            state.SkipWithError("md4c returned no page");
            break;
        }
        benchmark::DoNotOptimize(page.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["page_bytes"] = static_cast<double>(page.size());
}

void exportWithCmarkGfm(benchmark::State& state) {
    const std::string& text = realisticDocument();
    std::size_t pageBytes = 0;
    for (auto _ : state) {
        cmark_parser* parser = velto::bench::newCmarkGfmParser();
        cmark_parser_feed(parser, text.data(), text.size());
        cmark_node* document = cmark_parser_finish(parser);
        char* page = cmark_render_html(document, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
        pageBytes = page ? std::strlen(page) : 0;
        std::free(page);
        cmark_node_free(document);
        cmark_parser_free(parser);
        if (pageBytes == 0) {
            state.SkipWithError("cmark-gfm returned no page");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["page_bytes"] = static_cast<double>(pageBytes);
}

} // namespace

BENCHMARK(exportWithVelto)->Name("realistic_16MiB_page/velto")->Unit(benchmark::kMillisecond);
BENCHMARK(exportWithMd4c)->Name("realistic_16MiB_page/md4c")->Unit(benchmark::kMillisecond);
BENCHMARK(exportWithCmarkGfm)->Name("realistic_16MiB_page/cmark_gfm")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
