/*
 * Places pasted and dropped images beside a Markdown document and takes them back out, using real
 * files in a temporary folder. The fixture starts each test with a folder that holds just
 * notes.md, so a directory listing shows whether a refused placement left something behind. Tests
 * that need a failure or a race pass a Services object whose system calls are a HookedCalls; it
 * forwards to the real calls and lets a test fail one or act right after it. Errors are compared
 * by kind, or as whole values where the errno or the message matters too.
 */
#include "desktop/images/VeltoBoundedPNGData.hpp"
#include "desktop/images/VeltoMacLocalImageAuthoring.hpp"
#include "desktop/tests/images/ImageTestSupport.hpp"
#include "markdown/tests/source/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace velto {
namespace {

namespace fs = std::filesystem;
using namespace velto::testing;
using namespace VeltoMacLocalImageAuthoring;
using Kind = AuthoringError::Kind;

std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Turns encoded bytes into a string, so that they can be written with folder.write and compared
// with what contents() reads back.
std::string asText(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Directory iteration has no defined order, so the names are sorted before tests compare them with
// literal lists.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// The real calls, with hooks that may fail one of them.
struct HookedCalls : LocalImageSystemCalls {
    // Receives the descriptor being flushed. Returning nullopt lets the real call run, so a hook
    // can pick out one flush among several.
    std::function<std::optional<int>(int)> onFsync;         // errno to fail with
    std::function<std::optional<int>()> onWrite;            // errno to fail with
    // Receives the number of the fstat call, counted from 1, and the status the real call has
    // already filled in.
    std::function<void(int, struct stat*)> afterFstat;      // may alter the status
    // Runs after the real read but before the caller gets its result, which lets a test change the
    // file between two steps of one placement.
    std::function<void()> afterRead;
    int fstats = 0;

    ssize_t write(int descriptor, const void* buffer, std::size_t count) override {
        // Follows the POSIX convention: errno is set first, then -1 is returned, and nothing
        // reaches the descriptor.
        if (onWrite)
            if (const auto code = onWrite()) return errno = *code, -1;
        return LocalImageSystemCalls::write(descriptor, buffer, count);
    }
    int fsync(int descriptor) override {
        if (onFsync)
            if (const auto code = onFsync(descriptor)) return errno = *code, -1;
        return LocalImageSystemCalls::fsync(descriptor);
    }
    int fstat(int descriptor, struct stat* status) override {
        const int result = LocalImageSystemCalls::fstat(descriptor, status);
        // Counted before the result is checked, so a failed fstat also uses up a number.
        ++fstats;
        if (result == 0 && afterFstat) afterFstat(fstats, status);
        return result;
    }
    ssize_t read(int descriptor, void* buffer, std::size_t count) override {
        const ssize_t result = LocalImageSystemCalls::read(descriptor, buffer, count);
        if (afterRead) afterRead();
        return result;
    }
};

// Holds a document and two small encoded images in memory. The folder is declared first because
// the document path is built from it during member initialisation.
class LocalImageAuthoringTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    std::string document = (folder.path() / "notes.md").string();
    std::vector<uint8_t> png = encoded(filled(3, 2, Qt::blue), "png");
    std::vector<uint8_t> jpeg = encoded(filled(4, 4, Qt::green), "jpeg");

    void SetUp() override { folder.write("notes.md", "# Notes\n"); }

    // Replaces the system calls alone and leaves the other services at their defaults. The pointer
    // is shared, so a test can go on using the hooks after handing them over.
    Services hooked(const std::shared_ptr<HookedCalls>& calls) {
        Services services;
        services.calls = calls;
        return services;
    }
};

// A paste is stored as PNG whatever its input format. A created file carries an identity, which a
// file that was merely referenced lacks.
TEST_F(LocalImageAuthoringTest, APasteBecomesANewPNGBesideTheDocument) {
    const auto first = placePastedImage(png, document);
    ASSERT_TRUE(first) << first.error().errorDescription();
    EXPECT_EQ(first->reference.filename, "pasted-image.png");
    EXPECT_EQ(first->filePath, (folder.path() / "pasted-image.png").string());
    EXPECT_TRUE(first->createdFile);
    ASSERT_TRUE(first->identity);
    const QImage stored(QString::fromStdString(first->filePath));
    EXPECT_EQ(stored.size(), QSize(3, 2));
    EXPECT_EQ(stored.pixelColor(1, 1), QColor(Qt::blue));
    // The first paste still occupies pasted-image.png, so the JPEG gets the suffix -2, and the
    // extension stays .png because it is encoded again.
    EXPECT_EQ(placePastedImage(jpeg, document)->reference.filename, "pasted-image-2.png");

    EXPECT_TRUE(rollback(*first));
    EXPECT_FALSE(fs::exists(first->filePath));
}

// An empty path, a relative path and a path ending in a slash each give no absolute file to place
// an image beside.
TEST_F(LocalImageAuthoringTest, RefusesDocumentsThatAreNotFiles) {
    for (const std::string& path : {std::string(), std::string("notes.md"), folder.path().string() + "/"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(placePastedImage(png, path).error().kind(), Kind::unsavedDocument);
    }
}

// The decoder is replaced by a counter, which shows that the size check comes before decoding and
// not merely that the paste fails.
TEST_F(LocalImageAuthoringTest, BoundsPastedBytesBeforeDecoding) {
    int decodes = 0;
    Services counting;
    counting.decode = [&](std::span<const uint8_t>, const std::optional<std::string>&, const MarkdownImageLoader::Limits&) {
        ++decodes;
        return MarkdownEncodedImagePreparationResult(MarkdownImageFailure{"not an image"});
    };
    // One byte over the limit is refused without a decode. After pop_back the size equals the
    // limit, the decoder runs once, and its message becomes the error.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(maximumEncodedBytes) + 1, 0);
    EXPECT_EQ(placePastedImage(bytes, document, counting).error().kind(), Kind::tooLarge);
    EXPECT_EQ(decodes, 0);
    bytes.pop_back();
    EXPECT_EQ(placePastedImage(bytes, document, counting).error(), AuthoringError::unsupported("not an image"));
    EXPECT_EQ(decodes, 1);
}

TEST_F(LocalImageAuthoringTest, APNGPastEncodedLimitIsTooLargeNotAnEncodingFailure) {
    // Noise hardly compresses without loss: 4096 x 4096 pixels at 3 bytes are 50,331,648 bytes,
    // well over the 32 MiB limit (33,554,432), while the lossy JPEG stays under it.
    QImage noise(4096, 4096, QImage::Format_RGB32);
    // The fixed seed gives the same picture, and so the same sizes, on each run.
    std::mt19937 random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(noise.scanLine(y));
        // Format_RGB32 expects the top byte to be 0xFF, so the random value is forced opaque.
        for (int x = 0; x < noise.width(); ++x) line[x] = random() | 0xFF000000u;
    }
    const auto noisyJPEG = encoded(noise, "jpeg");
    // Guards the premise: if the JPEG itself were too large, the next check would pass on the
    // input limit and say nothing about the PNG.
    ASSERT_LT(noisyJPEG.size(), static_cast<std::size_t>(maximumEncodedBytes));
    EXPECT_EQ(placePastedImage(noisyJPEG, document).error().kind(), Kind::tooLarge);
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"notes.md"});

    // With a bound of 4, "abc" fits, but "de" would make 5 bytes. That write returns -1, sets
    // exceeded() and adds nothing, not even the one byte that would fit.
    VeltoBoundedPNGData bounded(4, 100);
    EXPECT_EQ(bounded.write("abc", 3), 3);
    EXPECT_EQ(bounded.write("de", 2), -1);
    EXPECT_TRUE(bounded.exceeded());
    EXPECT_EQ(asText(bounded.data()), "abc");
}

// The copy keeps the dropped bytes exactly, unlike a paste, which is encoded again as PNG.
TEST_F(LocalImageAuthoringTest, ADroppedFileIsCopiedByteForByteUnderItsCleanedName) {
    TemporaryFolder elsewhere;
    const auto keepsName = placeDroppedImage(elsewhere.write("photo.jpeg", asText(jpeg)), document);
    ASSERT_TRUE(keepsName) << keepsName.error().errorDescription();
    EXPECT_EQ(keepsName->reference.filename, "photo.jpeg");
    EXPECT_EQ(contents(keepsName->filePath), asText(jpeg));

    // The bytes decide the extension: JPEG data named .png becomes .jpg, while .jpeg above already
    // suits the data and is kept.
    const auto renamed = placeDroppedImage(elsewhere.write("photo.png", asText(jpeg)), document);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->reference.filename, "photo.jpg");
    EXPECT_EQ(contents(renamed->filePath), asText(jpeg));

    const auto source = elsewhere.write("a.png", asText(png));
    // The name is taken by unrelated content, which must not be overwritten, so numbering starts
    // at 2.
    folder.write("a.png", "taken");
    EXPECT_EQ(placeDroppedImage(source, document)->reference.filename, "a-2.png");
}

// No copy is made, so there is no identity and nothing to undo. Rollback still reports success and
// must leave the user's own file alone.
TEST_F(LocalImageAuthoringTest, AFileAlreadyBesideTheDocumentIsReferencedInPlace) {
    const auto beside = folder.write("a.png", asText(png));
    const auto placement = placeDroppedImage(beside, document);
    ASSERT_TRUE(placement);
    EXPECT_FALSE(placement->createdFile);
    EXPECT_FALSE(placement->identity);
    EXPECT_EQ(placement->reference.filename, "a.png");
    EXPECT_TRUE(rollback(*placement));
    EXPECT_EQ(contents(beside), asText(png));
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"a.png", "notes.md"}));
}

TEST_F(LocalImageAuthoringTest, RefusesDropsThatAreNotRegularReadableFiles) {
    fs::create_directory(folder.path() / "folder.png");
    EXPECT_EQ(placeDroppedImage((folder.path() / "folder.png").string(), document).error().kind(), Kind::notRegular);

    // The link points to a valid PNG, so the refusal can come only from the link itself. ELOOP is
    // what open reports for a symbolic link under O_NOFOLLOW.
    const auto target = folder.write("target.png", asText(png));
    fs::create_symlink(target, folder.path() / "link.png");
    EXPECT_EQ(placeDroppedImage((folder.path() / "link.png").string(), document).error(),
              AuthoringError::withErrno(Kind::readFailed, ELOOP));
    EXPECT_EQ(placeDroppedImage("relative.png", document).error().kind(), Kind::invalidSource);
    EXPECT_EQ(placeDroppedImage((folder.path() / "missing.png").string(), document).error(),
              AuthoringError::withErrno(Kind::readFailed, ENOENT));

    // A regular, readable file gets past the file checks and fails only when its content is
    // judged.
    const auto garbage = folder.write("garbage.png", "not an image");
    EXPECT_EQ(placeDroppedImage(garbage, document).error().kind(), Kind::unsupported);
}

TEST_F(LocalImageAuthoringTest, AFileThatGrowsWhileReadIsRefused) {
    const auto source = folder.write("growing.png", asText(png));
    auto calls = std::make_shared<HookedCalls>();
    bool appended = false;
    calls->afterRead = [&] {
        // The hook runs after each read, and exchange makes it append just once. The file then
        // holds more than it did when reading began.
        if (std::exchange(appended, true)) return;
        std::ofstream(source, std::ios::binary | std::ios::app) << "more";
    };
    EXPECT_EQ(placeDroppedImage(source, document, hooked(calls)).error().kind(), Kind::changedWhileReading);
}

TEST_F(LocalImageAuthoringTest, GivesUpAfterEveryCollisionAttempt) {
    std::ofstream(folder.path() / "pasted-image.png") << "x";
    // pasted-image.png counts as the first attempt and the suffixes 2 to 4096 as the rest, so all
    // 4,096 candidate names are taken.
    for (int attempt = 2; attempt <= 4096; ++attempt)
        std::ofstream(folder.path() / ("pasted-image-" + std::to_string(attempt) + ".png")) << "x";
    EXPECT_EQ(placePastedImage(png, document).error().kind(), Kind::collisionLimit);
}

// Fails one step of the write at a time. In each case the error must carry that step's errno and
// the half-finished image must be gone from the folder.
TEST_F(LocalImageAuthoringTest, AFailedWriteLeavesNoFileBehind) {
    struct Case {
        const char* what;
        std::function<void(HookedCalls&)> inject;
        int code;
    };
    const std::vector<Case> cases = {
        {"write", [](HookedCalls& calls) { calls.onWrite = [] { return std::optional(ENOSPC); }; }, ENOSPC},
        {"file flush", [](HookedCalls& calls) {
             // The counter is captured by value in a mutable lambda, so it lives on inside the
             // stored hook after inject returns; a reference to this local would dangle.
             int flushes = 0;
             calls.onFsync = [flushes](int) mutable { return ++flushes == 1 ? std::optional(EIO) : std::nullopt; };
         }, EIO},
        // A size that disagrees after a successful flush and status has no
        // error number of its own: it is reported as EIO, never a stale one.
        {"size check", [](HookedCalls& calls) {
             // The hook clears errno, so the expected EIO cannot be left over from an earlier
             // call. The third fstat then reports one byte too many, which makes the size check
             // fail.
             calls.afterFstat = [](int count, struct stat* status) {
                 errno = 0;
                 if (count == 3) status->st_size += 1;
             };
         }, EIO},
        {"folder flush", [](HookedCalls& calls) {
             // The first flush is the file and the second the folder, so here the image is already
             // complete when the failure comes and must still be removed.
             int flushes = 0;
             calls.onFsync = [flushes](int) mutable { return ++flushes == 2 ? std::optional(EROFS) : std::nullopt; };
         }, EROFS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New hooks for each case start the flush and fstat counts from zero again.
        auto calls = std::make_shared<HookedCalls>();
        c.inject(*calls);
        EXPECT_EQ(placePastedImage(png, document, hooked(calls)).error(), AuthoringError::withErrno(Kind::writeFailed, c.code));
        EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"notes.md"});
    }
}

TEST_F(LocalImageAuthoringTest, ANameTakenOverBeforeCleanUpIsKept) {
    auto calls = std::make_shared<HookedCalls>();
    const fs::path name = folder.path() / "pasted-image.png";
    // Replaces the file under the same name during the flush, then fails the flush. Clean-up must
    // notice that the name now belongs to another file and leave it, rather than delete by path.
    calls->onFsync = [&](int) {
        fs::remove(name);
        std::ofstream(name) << "someone else's";
        return std::optional(EIO);
    };
    EXPECT_EQ(placePastedImage(png, document, hooked(calls)).error().kind(), Kind::writeFailed);
    EXPECT_EQ(contents(name), "someone else's");
}

// Appending alters the file after placement, so it no longer matches what was recorded. Rollback
// then returns false and keeps the edit.
TEST_F(LocalImageAuthoringTest, RollbackKeepsAFileChangedSinceItWasWritten) {
    const auto placement = placePastedImage(png, document);
    ASSERT_TRUE(placement);
    std::ofstream(placement->filePath, std::ios::app) << "edited";
    EXPECT_FALSE(rollback(*placement));
    EXPECT_TRUE(fs::exists(placement->filePath));
}

TEST(LocalImageAuthoringError, DescribesEachFailure) {
    // Kinds built with an errno end in "(POSIX n)", with the number as given. The unsupported kind
    // shows the decoder's own message unchanged.
    const std::pair<AuthoringError, std::string> cases[] = {
        {AuthoringError::unsupported("Decoder says no."), "Decoder says no."},
        {AuthoringError::withErrno(Kind::directoryUnavailable, 13),
         "The Markdown document's directory is unavailable (POSIX 13)."},
        {AuthoringError::withErrno(Kind::readFailed, 40), "The dropped image could not be read safely (POSIX 40)."},
        {AuthoringError::withErrno(Kind::writeFailed, 28),
         "The image could not be written beside the Markdown document (POSIX 28)."},
        {AuthoringError::plain(Kind::unsavedDocument), "Save the Markdown document before adding a local image."},
        {AuthoringError::plain(Kind::invalidSource), "The dropped item is not a local image file."},
        {AuthoringError::plain(Kind::notRegular),
         "The dropped image must be a regular file, not a folder or symbolic link."},
        {AuthoringError::plain(Kind::tooLarge), "The image exceeds Velto's 32 MiB encoded-image limit."},
        {AuthoringError::plain(Kind::changedWhileReading),
         "The dropped image changed while Velto was reading it; try the drop again."},
        {AuthoringError::plain(Kind::invalidName), "Velto could not make a safe portable filename for this image."},
        {AuthoringError::plain(Kind::collisionLimit),
         "Velto could not find a free image name after 4,096 collision-safe attempts."},
        {AuthoringError::plain(Kind::pngEncodingFailed), "The pasted image could not be encoded as a portable PNG."},
    };
    for (const auto& [error, sentence] : cases) EXPECT_EQ(error.errorDescription(), sentence);
}

} // namespace
} // namespace velto
