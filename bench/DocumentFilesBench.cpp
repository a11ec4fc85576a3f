// Document file costs against same-run baselines, at 1, 16 and 60 MiB:
//   Capture/<MiB>         a live-edit baseline of a file in the document folder
//                         (a clone where the file systems share blocks, else a copy);
//   CopyBaseline/<MiB>    a plain copy of the same file into $TMPDIR by the same
//                         calls (copy_file_range, else read and write);
//   GuardedSave/<MiB>     a guarded save, with metadata, of a just-opened
//                         piece-table source of the file;
//   RenameBaseline/<MiB>  write + fsync + rename + folder fsync of the same bytes.
// The document folder is $VELTO_BENCH_FOLDER, else the current folder.
// Compare Capture with CopyBaseline and GuardedSave with RenameBaseline.

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/BenchDocumentFile.hpp"
#include "desktop/documents/FileCopy.hpp"
#include "desktop/documents/VeltoMacGuardedSave.hpp"
#include "desktop/documents/VeltoMacLiveEditSnapshot.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"
#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"

namespace {

using namespace velto;

using bench::DocumentFile;
using bench::documentFolder;
using bench::MiB;

void Capture(benchmark::State& state) {
    DocumentFile document(state.range(0) * MiB);
    const auto identity = document.identity();
    for (auto _ : state) {
        auto snapshot = VeltoMacLiveEditSnapshot::capture(document.path(), identity);
        if (!snapshot) std::abort();
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * MiB);
}

void CopyBaseline(benchmark::State& state) {
    DocumentFile document(state.range(0) * MiB);
    const std::string copyPath =
        VeltoPrivateTemporaryFiles::temporaryFolder() + "/velto-bench-copy-" + std::to_string(::getpid());
    auto& calls = *DocumentFileSystemCalls::standard();
    for (auto _ : state) {
        const int from = ::open(document.path().c_str(), O_RDONLY | O_CLOEXEC);
        const int to = ::open(copyPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (from < 0 || to < 0 || !FileCopy::copy(calls, from, to, UINT64_MAX)) std::abort();
        ::close(from);
        ::close(to);
        ::unlink(copyPath.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * MiB);
}

void GuardedSave(benchmark::State& state) {
    DocumentFile document(state.range(0) * MiB);
    auto mapped = VeltoMappedDocument::open(document.path(), INT64_MAX);
    if (!mapped) std::abort();
    auto table = VeltoPieceTable::create(*mapped);
    if (!table) std::abort();
    PieceTableMarkdownSource source(*table);
    auto contents = [&](int32_t descriptor) -> std::expected<void, VeltoSaveContentsError> {
        source.clearReadFailure();
        if (!source.stream(descriptor) || source.readFailure()) {
            return std::unexpected(VeltoSaveContentsError{EIO, "the source could not be read"});
        }
        return {};
    };
    auto expecting = VeltoExternalDiskState::inspect(document.path());
    for (auto _ : state) {
        if (!VeltoMacGuardedSave::write(document.path(), expecting, false, VeltoMacGuardedSave::defaultPermissions,
                                        true, contents)) {
            std::abort();
        }
        expecting = VeltoExternalDiskState::inspect(document.path());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * MiB);
}

void RenameBaseline(benchmark::State& state) {
    DocumentFile document(state.range(0) * MiB);
    auto mapped = VeltoMappedDocument::open(document.path(), INT64_MAX);
    if (!mapped) std::abort();
    const auto bytes = (*mapped)->mappedBytes();
    const std::string temporary = documentFolder() + "/.velto-bench-rename-" + std::to_string(::getpid());
    const int folder = ::open(documentFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) std::abort();
    auto& calls = *DocumentFileSystemCalls::standard();
    for (auto _ : state) {
        const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor < 0 || calls.writeFully(descriptor, bytes) != 0 || ::fsync(descriptor) != 0 ||
            ::rename(temporary.c_str(), document.path().c_str()) != 0 || ::fsync(folder) != 0) {
            std::abort();
        }
        ::close(descriptor);
    }
    ::close(folder);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * MiB);
}

void sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(1)->Arg(16)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(Capture)->Apply(sizes);
BENCHMARK(CopyBaseline)->Apply(sizes);
BENCHMARK(GuardedSave)->Apply(sizes);
BENCHMARK(RenameBaseline)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
