// The update archive check against same-run baselines, on a 256 MiB archive
// in the page cache:
//   Verify                  VeltoUpdateArchiveSignature::verify of the archive;
//   ReadAndHashBaseline     the archive read into a newly allocated buffer,
//                           then one crypto_hash_sha512 pass over it;
//   HashInMemory            the SHA-512 pass alone over bytes already in memory.
// Compare the medians of Verify and ReadAndHashBaseline (target ratio 1.2 or
// less); a second read, a copy of the buffer or a second hashing pass shows
// as a ratio near 2. The archive lies in $VELTO_BENCH_FOLDER, else the
// current folder. Run with --benchmark_enable_random_interleaving=true on a
// busy machine.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include "desktop/updatecore/VeltoUpdateArchiveSignature.hpp"
#include "desktop/updatecore/VeltoUpdateLimits.hpp"

namespace {

using namespace velto;

constexpr std::size_t archiveBytes = VeltoUpdateLimits::archiveBytes;

// A signed archive of the largest size, made once and removed at exit.
class SignedArchive {
public:
    SignedArchive() {
        const char* folder = std::getenv("VELTO_BENCH_FOLDER");
        path_ = std::filesystem::absolute(folder != nullptr && folder[0] != '\0' ? folder : ".") /
                ("velto-bench-archive-" + std::to_string(::getpid()) + ".zip");
        if (sodium_init() < 0) std::abort();
        std::vector<uint8_t> bytes(archiveBytes);
        std::mt19937_64 random(42);
        for (std::size_t index = 0; index < bytes.size(); index += 8) {
            const uint64_t value = random();
            for (std::size_t lane = 0; lane < 8; ++lane) bytes[index + lane] = static_cast<uint8_t>(value >> (lane * 8));
        }
        std::vector<uint8_t> secretKey(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(publicKey_.data(), secretKey.data());
        crypto_sign_detached(signature_.data(), nullptr, bytes.data(), bytes.size(), secretKey.data());
        const int descriptor = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (descriptor < 0 || ::write(descriptor, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        ::close(descriptor);
    }
    ~SignedArchive() { ::unlink(path_.c_str()); }

    const std::string& path() const { return path_; }
    const std::vector<uint8_t>& publicKey() const { return publicKey_; }
    const std::vector<uint8_t>& signature() const { return signature_; }

private:
    std::string path_;
    std::vector<uint8_t> publicKey_ = std::vector<uint8_t>(crypto_sign_PUBLICKEYBYTES);
    std::vector<uint8_t> signature_ = std::vector<uint8_t>(crypto_sign_BYTES);
};

const SignedArchive& archive() {
    static const SignedArchive made;
    return made;
}

void Verify(benchmark::State& state) {
    const SignedArchive& signedArchive = archive();
    for (auto _ : state) {
        if (!VeltoUpdateArchiveSignature::verify(signedArchive.path(), archiveBytes, signedArchive.signature(),
                                                 signedArchive.publicKey()))
            std::abort();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archiveBytes));
}

void ReadAndHashBaseline(benchmark::State& state) {
    const SignedArchive& signedArchive = archive();
    unsigned char hash[crypto_hash_sha512_BYTES];
    for (auto _ : state) {
        const int descriptor = ::open(signedArchive.path().c_str(), O_RDONLY | O_CLOEXEC);
        const std::unique_ptr<uint8_t[]> bytes(new uint8_t[archiveBytes]);
        std::size_t collected = 0;
        while (collected < archiveBytes) {
            const ssize_t count = ::read(descriptor, bytes.get() + collected, archiveBytes - collected);
            if (count <= 0) std::abort();
            collected += static_cast<std::size_t>(count);
        }
        ::close(descriptor);
        crypto_hash_sha512(hash, bytes.get(), archiveBytes);
        benchmark::DoNotOptimize(hash);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archiveBytes));
}

void HashInMemory(benchmark::State& state) {
    if (sodium_init() < 0) std::abort();
    std::vector<uint8_t> bytes(archiveBytes, 0x5A);
    unsigned char hash[crypto_hash_sha512_BYTES];
    for (auto _ : state) {
        crypto_hash_sha512(hash, bytes.data(), bytes.size());
        benchmark::DoNotOptimize(hash);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archiveBytes));
}

constexpr int repetitions = 7;
BENCHMARK(Verify)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions)->UseRealTime();
BENCHMARK(ReadAndHashBaseline)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions)->UseRealTime();
BENCHMARK(HashInMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
