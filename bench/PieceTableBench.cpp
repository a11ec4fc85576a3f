// Piece table costs against same-run baselines:
//   Splice/<MiB>          random single-byte inserts and deletes at ~4,096 pieces
//                         (the cost should not depend on the document's size);
//   StringSplice/<MiB>    the same edits on a std::string, 10,000 edits;
//   Compact/<MiB>         compaction alone (linear in size by design);
//   ReadWhole/<MiB>       one read of the whole text at ~4,096 pieces;
//   ReadWindows/<MiB>     the same through the source's 64 KiB windows;
//   Memcpy/<MiB>          memcpy of the same number of bytes.
// Compare bytes_per_second of Compact and the reads with Memcpy.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchDocuments.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"
#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"

namespace {

using namespace velto;

constexpr int64_t MiB = 1 << 20;
constexpr int64_t targetPieces = 4'096;

std::string documentText(int64_t bytes) {
    std::string text(static_cast<std::size_t>(bytes), '\0');
    std::mt19937_64 random(42);
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz   \n#*";
    for (char& c : text) c = alphabet[random() % (sizeof(alphabet) - 1)];
    return text;
}

// A mapped file of `bytes` bytes.
std::shared_ptr<VeltoMappedDocument> mappedDocument(int64_t bytes) {
    return bench::mappedDocumentHolding(documentText(bytes), "piece-table-" + std::to_string(bytes));
}

std::shared_ptr<VeltoPieceTable> benchTable(const std::shared_ptr<VeltoMappedDocument>& document) {
    VeltoPieceTableLimits limits;
    limits.maximumPieces = 3 * targetPieces;
    limits.maximumDocumentBytes = 1024 * MiB;
    limits.maximumAppendBytes = INT64_MAX / 2; // no edit may fail
    auto table = VeltoPieceTable::create(document, limits);
    if (!table) std::abort();
    return *table;
}

// Scattered single-byte insertions until the list holds about `pieces` pieces.
void splitInto(VeltoPieceTable& table, int64_t pieces, std::mt19937_64& random) {
    const uint8_t byte = '+';
    while (table.pieceCount() < pieces) {
        uint64_t at = random() % static_cast<uint64_t>(table.byteCount() + 1);
        if (!table.replace({at, at}, {&byte, 1})) std::abort();
    }
}

void Splice(benchmark::State& state) {
    auto document = mappedDocument(state.range(0) * MiB);
    auto table = benchTable(document);
    std::mt19937_64 random(7);
    splitInto(*table, targetPieces, random);
    const uint8_t byte = '+';
    // An insertion and the deletion of the same byte: two random single-byte
    // edits that leave the piece count where it was.
    for (auto _ : state) {
        uint64_t at = random() % static_cast<uint64_t>(table->byteCount());
        if (!table->replace({at, at}, {&byte, 1})) std::abort();
        if (!table->replace({at, at + 1}, std::span<const uint8_t>{})) std::abort();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["pieces"] = static_cast<double>(table->pieceCount());
}

void StringSplice(benchmark::State& state) {
    std::string text = documentText(state.range(0) * MiB);
    std::mt19937_64 random(7);
    for (auto _ : state) {
        std::size_t at = random() % text.size();
        text.insert(at, 1, '+');
        text.erase(at, 1);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

void Compact(benchmark::State& state) {
    auto document = mappedDocument(state.range(0) * MiB);
    auto table = benchTable(document);
    std::mt19937_64 random(7);
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh store now and then keeps the temporary file small.
        if (table->appendByteCount() > 2048 * MiB) table = benchTable(document);
        splitInto(*table, 64, random);
        state.ResumeTiming();
        if (!table->compact()) std::abort();
    }
    state.SetBytesProcessed(state.iterations() * table->byteCount());
}

void ReadWhole(benchmark::State& state) {
    auto document = mappedDocument(state.range(0) * MiB);
    auto table = benchTable(document);
    std::mt19937_64 random(7);
    splitInto(*table, targetPieces, random);
    std::vector<uint8_t> out(static_cast<std::size_t>(table->byteCount()));
    for (auto _ : state) {
        if (!table->read({0, out.size()}, out)) std::abort();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * table->byteCount());
}

void ReadWindows(benchmark::State& state) {
    auto document = mappedDocument(state.range(0) * MiB);
    auto table = benchTable(document);
    std::mt19937_64 random(7);
    splitInto(*table, targetPieces, random);
    PieceTableMarkdownSource source(table);
    std::vector<uint8_t> out(static_cast<std::size_t>(table->byteCount()));
    for (auto _ : state) {
        uint64_t cursor = 0;
        while (cursor < out.size()) {
            ByteWindow window = source.bytes({cursor, out.size()});
            if (window.isEmpty()) std::abort();
            std::memcpy(out.data() + cursor, window.bytes.data(), window.bytes.size());
            cursor = window.range.upperBound;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * table->byteCount());
}

void Memcpy(benchmark::State& state) {
    auto document = mappedDocument(state.range(0) * MiB);
    auto bytes = document->mappedBytes();
    std::vector<uint8_t> out(bytes.size());
    for (auto _ : state) {
        std::memcpy(out.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(1)->Arg(16)->Arg(60)->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(Splice)->Apply(Sizes);
BENCHMARK(StringSplice)->Apply(Sizes)->Iterations(5'000); // 10,000 edits
BENCHMARK(Compact)->Apply(Sizes);
BENCHMARK(ReadWhole)->Apply(Sizes);
BENCHMARK(ReadWindows)->Apply(Sizes);
BENCHMARK(Memcpy)->Apply(Sizes);

BENCHMARK_MAIN();
