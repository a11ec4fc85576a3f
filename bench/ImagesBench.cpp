// Image loading beside Qt's plain decode, and the checked local read beside
// a plain read of the same file.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/BenchPhotos.hpp"
#include "desktop/images/MarkdownImageLoader.hpp"
#include "desktop/images/VeltoMacImageCache.hpp"

namespace velto {
namespace {

namespace fs = std::filesystem;

// A private project: <root>/.git, <root>/a/b/c/d/doc.md beside photo.jpg and
// asset.bin (100 KiB).
class BenchProject {
public:
    // Builds the tree under VELTO_BENCH_FOLDER if that is set, otherwise under the system's
    // temporary folder. The parent is created first because mkdtemp makes only the last folder of
    // its path.
    BenchProject() {
        const char* folder = std::getenv("VELTO_BENCH_FOLDER");
        fs::path parent = folder ? fs::path(folder) : fs::temp_directory_path();
        fs::create_directories(parent);
        std::string pattern = (parent / "velto-images-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string.
        root_ = ::mkdtemp(pattern.data());
        fs::create_directories(root_ / ".git");
        fs::create_directories(root_ / "a/b/c/d");
        std::ofstream(root_ / "a/b/c/d/doc.md") << "![](photo.jpg)";
        std::ofstream(root_ / "a/b/c/d/asset.bin", std::ios::binary) << std::string(100 * 1024, 'x');
        bench::writeLargeJPEG((root_ / "a/b/c/d/photo.jpg").string());
    }
    ~BenchProject() { fs::remove_all(root_); }
    std::string path(const std::string& relative) const { return (root_ / relative).string(); }

private:
    fs::path root_;
};

// Built on the first call and shared by the benchmarks that need files. They call it before their
// timing loops, so writing the photo is not measured; the folder is removed when the process exits
// normally.
const BenchProject& project() {
    static const BenchProject shared;
    return shared;
}

// The baseline's fixed 1280 × 853 goes with these values (640 × 2 = 1280), so change them together
// or the two photo rows stop producing the same size.
const MarkdownImageLoader::Limits limits{268'435'456, 16'777'216, 33'554'432, 640, 2};

void BM_LoadPhotoThumbnail(benchmark::State& state) {
    const std::string document = project().path("a/b/c/d/doc.md");
    for (auto _ : state) {
        auto result = MarkdownImageLoader::load("photo.jpg", document, limits);
        benchmark::DoNotOptimize(result);
        const auto* loaded = std::get_if<MarkdownLoadedImage>(&result);
        // The null test comes first, since a load that failed has no image to ask for its size.
        if (loaded == nullptr || loaded->image->size().width() != limits.maximumPointWidth)
            state.SkipWithError("the photo did not load at the column width");
    }
}
BENCHMARK(BM_LoadPhotoThumbnail)->Unit(benchmark::kMillisecond);

// Baseline: the whole photo decoded, then scaled smoothly to the same size.
void BM_FullDecodeThenScale(benchmark::State& state) {
    const QString path = QString::fromStdString(project().path("a/b/c/d/photo.jpg"));
    for (auto _ : state) {
        // A new reader each time makes every pass open the file and decode from its start.
        QImageReader reader(path, "jpeg");
        // A 6000 × 4000 photo at width 1280 is 853.3 high, hence 853. The size is given outright,
        // so the aspect ratio need not be kept by Qt.
        QImage image = reader.read().scaled(1280, 853, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_FullDecodeThenScale)->Unit(benchmark::kMillisecond);

void BM_ReadLocal(benchmark::State& state) {
    const std::string document = project().path("a/b/c/d/doc.md");
    for (auto _ : state) {
        auto result = MarkdownImageLoader::readLocal("asset.bin", document, limits.maximumEncodedBytes);
        benchmark::DoNotOptimize(result);
        if (!result) state.SkipWithError(result.error().c_str());
    }
}
BENCHMARK(BM_ReadLocal)->Unit(benchmark::kMicrosecond);

// Baseline: open and read the same file.
void BM_PlainOpenAndRead(benchmark::State& state) {
    const std::string path = project().path("a/b/c/d/asset.bin");
    // One byte more than the file: after 102400 bytes there is still room for 1, so the last read
    // asks for data and learns of the end by getting 0. Allocated once, outside the timing.
    std::vector<uint8_t> buffer(100 * 1024 + 1);
    for (auto _ : state) {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t done = 0;
        ssize_t got = 0;
        // A read may return less than was asked for, so each one continues at done; 0 or a
        // negative result ends the loop.
        while ((got = ::read(descriptor, buffer.data() + done, buffer.size() - done)) > 0)
            done += static_cast<std::size_t>(got);
        ::close(descriptor);
        benchmark::DoNotOptimize(done);
    }
}
BENCHMARK(BM_PlainOpenAndRead)->Unit(benchmark::kMicrosecond);

// The image cache answering hits on 64 stored keys, as the text measurer
// asks on every band layout.
void BM_ImageCacheHit(benchmark::State& state) {
    // The loader given here touches no file and answers at once with a failure carrying the
    // destination, so no decoding enters the figures.
    VeltoMacImageCache cache(
        [](std::string_view destination, const std::optional<std::string>&, const MarkdownImageLoader::Limits&) {
            return MarkdownImageLoadResult(MarkdownImageFailure{std::string(destination)});
        });
    const std::optional<std::string> document = std::string("/home/user/notes/project/chapter.md");
    for (int index = 0; index < 64; ++index)
        cache.image("images/figure-" + std::to_string(index) + ".png", document, 600, VeltoRemoteImageAuthorization::withheld);
    int index = 0;
    for (auto _ : state) {
        // The mask wraps the index because 64 is a power of two: 63 gives figure-63, 64 gives
        // figure-0 again. Building the string is timed here and in the baseline alike.
        const std::string destination = "images/figure-" + std::to_string(index++ & 63) + ".png";
        benchmark::DoNotOptimize(cache.image(destination, document, 600, VeltoRemoteImageAuthorization::withheld));
    }
}
BENCHMARK(BM_ImageCacheHit)->Unit(benchmark::kNanosecond);

// Baseline: a bare map lookup of the same keys with the same hash, copying
// the answer out as the cache does.
void BM_BareMapLookup(benchmark::State& state) {
    std::unordered_map<VeltoImageCacheKey, VeltoImageCacheAnswer> entries;
    const std::optional<std::string> document = std::string("/home/user/notes/project/chapter.md");
    for (int index = 0; index < 64; ++index) {
        const std::string destination = "images/figure-" + std::to_string(index) + ".png";
        entries.emplace(VeltoMacImageCache::key(destination, document, 600, VeltoRemoteImageAuthorization::withheld),
                        VeltoImageCacheAnswer::placeholderText(destination));
    }
    int index = 0;
    for (auto _ : state) {
        const std::string destination = "images/figure-" + std::to_string(index++ & 63) + ".png";
        // The key is built inside the loop, so its cost counts as part of the lookup.
        const auto found =
            entries.find(VeltoMacImageCache::key(destination, document, 600, VeltoRemoteImageAuthorization::withheld));
        // The entry exists because the index stays within 0 to 63 and the other key arguments
        // equal those used when filling; change both places together.
        VeltoImageCacheAnswer answer = found->second;
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_BareMapLookup)->Unit(benchmark::kNanosecond);

} // namespace
} // namespace velto

// Defines main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
