// Whole-bundle work of an update against same-run baselines:
//   SealCheck          VeltoCodeIdentityRecord::checkSeal of a sealed
//                      256 MiB bundle of 2,000 files in the page cache;
//   HashInMemory       one crypto_generichash (BLAKE2b-256) pass over a
//                      256 MiB buffer already in memory.
// Target: SealCheck / HashInMemory at most 1.5 (the walk and the reads add
// little to the hashing).
//   Extract            ZipExtractor::extract of a 512 MiB, 4,000-file zip;
//   BsdtarBaseline     `bsdtar -xf` of the same archive into another folder.
// Target: Extract / BsdtarBaseline at most 1.2.
// The files lie in $VELTO_BENCH_FOLDER, else the current folder; python3
// makes the archive. Run with --benchmark_enable_random_interleaving=true on
// a busy machine.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include "desktop/updatecore/VeltoCodeIdentityRecord.hpp"
#include "platform/archive/ZipExtractor.hpp"

namespace {

using namespace velto;

// Each total is split evenly by integer division: 268,435,456 bytes over 2,000 files and
// 536,870,912 over 4,000 both give 134,217 bytes a file, so the two trees differ in file count and
// not in file size.
constexpr std::size_t bundleBytes = std::size_t{256} << 20;
constexpr int bundleFiles = 2000;
constexpr std::size_t archiveBytes = std::size_t{512} << 20;
constexpr int archiveFiles = 4000;

// The process id keeps runs that share a folder apart. An unset and an empty variable both mean
// the current folder. The path is made absolute because the archive command changes folder before
// it uses it.
std::filesystem::path benchFolder() {
    const char* folder = std::getenv("VELTO_BENCH_FOLDER");
    return std::filesystem::absolute(folder != nullptr && folder[0] != '\0' ? folder : ".") /
           ("velto-bench-staging-" + std::to_string(::getpid()));
}

// The seed is fixed, so each call gives the same bytes, and SealCheck and HashInMemory hash equal
// content. Random data hardly compresses, which keeps the zip near its unpacked size. Only whole
// groups of 8 are filled: of 20 bytes, the last 4 would stay zero.
std::vector<char> randomBytes(std::size_t size) {
    std::vector<char> bytes(size);
    std::mt19937_64 random(11);
    for (std::size_t index = 0; index + 8 <= size; index += 8) {
        const uint64_t value = random();
        std::memcpy(bytes.data() + index, &value, 8);
    }
    return bytes;
}

// A bundle of files in 40 folders with the given total, written once.
void writeTree(const std::filesystem::path& root, std::size_t total, int files) {
    const auto bytes = randomBytes(total);
    const std::size_t each = total / files;
    for (int index = 0; index < files; ++index) {
        // Files are dealt out in turn, so file0 and file40 both land in part0; 2,000 files make 50
        // a folder and 4,000 make 100.
        const auto folder = root / ("part" + std::to_string(index % 40));
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of the statement, so one file at most is open at
        // a time.
        std::ofstream(folder / ("file" + std::to_string(index)), std::ios::binary)
            .write(bytes.data() + index * each, static_cast<std::streamsize>(each));
    }
}

// The shared input of the benchmarks that work on disk. `folder` must stay the first member, since
// the other two paths are built from it in declaration order.
struct Material {
    std::filesystem::path folder = benchFolder();
    std::filesystem::path bundle = folder / "sealed/Velto.app";
    std::filesystem::path archive = folder / "update.zip";

    Material() {
        // sodium_init returns 1 when the library is already set up, so only a negative result is a
        // failure.
        if (sodium_init() < 0) std::abort();
        writeTree(bundle, bundleBytes, bundleFiles);
        std::filesystem::create_directories(bundle / "share/velto"); // where the record goes
        // Sealing comes after the whole tree is written, so that the record describes the files
        // the benchmark later checks.
        if (!VeltoCodeIdentityRecord::seal(bundle.string(), "com.tessarwick.velto", "ABCDE12345")) std::abort();
        const auto source = folder / "source";
        writeTree(source / "Velto.app", archiveBytes, archiveFiles);
        // The command first enters the source folder, so os.walk yields relative names and each
        // entry starts with "Velto.app/". The archive path arrives as sys.argv[1]. Only files are
        // written, so the zip has no entries for folders.
        const std::string command = "cd '" + source.string() +
                                    "' && python3 -c 'import os,sys,zipfile\n"
                                    "with zipfile.ZipFile(sys.argv[1],\"w\",zipfile.ZIP_DEFLATED,compresslevel=1) as z:\n"
                                    " for d,_,fs in os.walk(\"Velto.app\"):\n"
                                    "  for f in sorted(fs): z.write(os.path.join(d,f))' '" +
                                    archive.string() + "'";
        if (std::system(command.c_str()) != 0) std::abort();
        // The unpacked source has served its purpose once the zip exists; removing it frees about
        // 512 MiB of disk before the measurements.
        std::filesystem::remove_all(source);
    }
    // This also removes the "ours" and "peer" outputs, which lie in the same folder. It runs at
    // normal exit; std::abort skips it.
    ~Material() { std::filesystem::remove_all(folder); }
};

// Built on first use, ahead of the caller's timed loop, so the setup is not measured. A run
// filtered to HashInMemory never builds it.
Material& material() {
    static Material made;
    return made;
}

void SealCheck(benchmark::State& state) {
    const auto& bundle = material().bundle.string();
    const auto record = VeltoCodeIdentityRecord::read(bundle);
    if (!record || !record->checkSeal(bundle)) std::abort(); // warms the page cache
    for (auto _ : state)
        if (!record->checkSeal(bundle)) std::abort();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bundleBytes));
}

void HashInMemory(benchmark::State& state) {
    const auto bytes = randomBytes(bundleBytes);
    unsigned char digest[32];
    for (auto _ : state) {
        // The null key of length 0 selects unkeyed hashing, and the 32-byte digest size makes it
        // BLAKE2b-256.
        crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                           nullptr, 0);
        // Marks the digest as used, so that the compiler can't drop the hashing as dead work.
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bundleBytes));
}

void Extract(benchmark::State& state) {
    const auto& made = material();
    const auto target = made.folder / "ours";
    const ZipExtractionLimits limits{"Velto.app", 32768, uint64_t{1} << 30, archiveBytes, 600, {}};
    for (auto _ : state) {
        // Clearing the previous output is kept off the clock, and each pass starts with an empty
        // target, as in BsdtarBaseline.
        state.PauseTiming();
        std::filesystem::remove_all(target);
        std::filesystem::create_directories(target);
        state.ResumeTiming();
        if (!ZipExtractor::extract(made.archive.string(), target.string(), limits)) std::abort();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archiveBytes));
}

void BsdtarBaseline(benchmark::State& state) {
    const auto& made = material();
    const auto target = made.folder / "peer";
    // bsdtar's -C needs an existing folder; the loop creates it before each run.
    const std::string command = "bsdtar -xf '" + made.archive.string() + "' -C '" + target.string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(target);
        std::filesystem::create_directories(target);
        state.ResumeTiming();
        // The measured time includes starting the shell and bsdtar, small beside unpacking 512
        // MiB.
        if (std::system(command.c_str()) != 0) std::abort();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archiveBytes));
}

// Real time is needed for a fair ratio, because the CPU time of this process would leave out the
// work of the bsdtar child. Three iterations in three repetitions give nine timed passes and three
// averages to take a median from.
BENCHMARK(SealCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);
BENCHMARK(HashInMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);
BENCHMARK(Extract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(3);
BENCHMARK(BsdtarBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(3);

} // namespace

BENCHMARK_MAIN();
