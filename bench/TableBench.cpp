// Table work on a table of 4,096 body rows whose end lies past the parsed
// band (the canvas parsed only the first window):
//   TableCompletion       reads the table on from the band's end to its last
//                         row, window by window (what every structural
//                         command and the tabular copy do first);
//   TableMoveRow          completion, snapshot and rendering of "Move Row
//                         Down" on the first body row;
//   WholeDocumentParse    one parse of the whole document from its start:
//                         the same-run baseline.

#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "editor/commands/features/TableEditing.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"
#include "markdown/syntax/ParseContext.hpp"

namespace {

using namespace velto;

constexpr int bodyRows = 4096;
constexpr uint64_t bandBytes = 4096;

struct TableFixture {
    TableFixture() : bytes(text()), source(bytes) {
        const ParsedWindow band = engine().parse(source, {0, bandBytes}, ParseContext::documentStart());
        spans = band.spans;
        boundary = TableParseBoundary(band);
        for (const SyntaxSpan& span : spans) {
            if (!span.role && span.kind.category() == MarkdownKindCategory::table) {
                table = span.range;
                break;
            }
        }
        // The band must end inside the table, or nothing is measured.
        if (table.upperBound != boundary.scannedRange.upperBound || table.upperBound >= source.byteCount()) {
            std::abort();
        }
    }

    static std::vector<uint8_t> text() {
        std::string text = "# Numbers\n\n| row | name | amount | note |\n|---:|:---|---:|---|\n";
        for (int row = 0; row < bodyRows; ++row) {
            text += "| " + std::to_string(row) + " | item " + std::to_string(row * 7) + " | " +
                    std::to_string(row * 13 % 1000) + ".50 | *checked* |\n";
        }
        text += "\nAfter the table.\n";
        return {text.begin(), text.end()};
    }

    static const ContainerEngine& engine() {
        static const ContainerEngine engine(FeatureRegistry::registeredFeatures());
        return engine;
    }

    std::vector<uint8_t> bytes;
    BufferMarkdownSource source;
    std::vector<SyntaxSpan> spans;
    TableParseBoundary boundary;
    ByteRange table;
};

const TableFixture& fixture() {
    static const TableFixture fixture;
    return fixture;
}

void TableCompletion(benchmark::State& state) {
    const TableFixture& table = fixture();
    for (auto _ : state) {
        auto completed = TableEditing::completedTable(table.table, table.source, table.spans, table.boundary,
                                                      TableEditing::maximumGeneratedBytes);
        if (!completed) std::abort();
        benchmark::DoNotOptimize(completed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(table.source.byteCount()));
}
BENCHMARK(TableCompletion)->Unit(benchmark::kMillisecond);

void TableMoveRow(benchmark::State& state) {
    const TableFixture& table = fixture();
    uint64_t firstBodyRow = table.table.lowerBound;
    for (int line = 0; line < 2; ++line) {
        while (table.bytes[firstBodyRow] != '\n') ++firstBodyRow;
        ++firstBodyRow;
    }
    const EditorSelection caret = EditorSelection::caret(firstBodyRow + 2);
    for (auto _ : state) {
        auto plan = TableEditing::plan(TableEditCommand::moveRowDown, caret, table.source, table.spans,
                                       table.boundary);
        if (!plan) std::abort();
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(TableMoveRow)->Unit(benchmark::kMillisecond);

void WholeDocumentParse(benchmark::State& state) {
    const TableFixture& table = fixture();
    for (auto _ : state) {
        ParsedWindow window = TableFixture::engine().parse(table.source, {0, table.source.byteCount()},
                                                           ParseContext::documentStart());
        benchmark::DoNotOptimize(window);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(table.source.byteCount()));
}
BENCHMARK(WholeDocumentParse)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
