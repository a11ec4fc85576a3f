/*
 * Prepares a private folder beside the installed bundle and turns a downloaded archive in it into
 * a checked application. prepareRoot comes first, the archive must then lie directly in that root,
 * and stage verifies the signature, extracts, inspects the tree and compares code identity,
 * stopping at the first failure. stage leaves the root in place when it fails, so removal is left
 * to discard or a later sweepStaleRoots. prepareRoot marks the root for these later steps: stage
 * asks VeltoUpdateStorage whether it owns the root, and the sweep skips folders without a marker.
 */
#include "desktop/updatecore/VeltoUpdateArchiveStager.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <optional>

#include "desktop/recovery/StandardizedPath.hpp"
#include "desktop/updatecore/VeltoFolderListing.hpp"
#include "desktop/updatecore/VeltoUpdateArchiveSignature.hpp"
#include "desktop/updatecore/VeltoUpdateCodeIdentity.hpp"
#include "desktop/updatecore/VeltoUpdateLimits.hpp"
#include "platform/archive/ZipExtractor.hpp"

namespace velto {

namespace {

using Kind = VeltoUpdateFailure::Kind;
template <typename T> using Result = VeltoUpdateStorage::Result<T>;

std::unexpected<VeltoUpdateStorageError> archiveFailure(const char* sentence) {
    return std::unexpected(VeltoUpdateStorageError{VeltoUpdateFailure(Kind::archive, sentence)});
}
std::unexpected<VeltoUpdateStorageError> passed(const VeltoUpdateFailure& failure) {
    return std::unexpected(VeltoUpdateStorageError{failure});
}

constexpr const char* notExtracted = "The verified update archive could not be extracted.";
constexpr const char* notSingleBundle = "The update archive must contain exactly one Velto.app.";
constexpr const char* symbolicLink = "The update archive contains a symbolic link.";
constexpr const char* linkedFile = "The update archive contains an unsafe linked file.";
constexpr const char* unsupportedItem = "The update archive contains an unsupported filesystem item.";
constexpr const char* tooManyItems = "The extracted update exceeds Velto's file-count limit.";
constexpr const char* tooManyBytes = "The extracted update exceeds Velto's 1 GiB limit.";
constexpr const char* wrongSize = "The extracted update has the wrong uncompressed size.";

const char* sentence(ZipExtractionError error) {
    switch (error) {
    case ZipExtractionError::failed: return notExtracted;
    case ZipExtractionError::notSingleItem: return notSingleBundle;
    case ZipExtractionError::symbolicLink: return symbolicLink;
    case ZipExtractionError::linkedFile: return linkedFile;
    case ZipExtractionError::unsupportedItem: return unsupportedItem;
    case ZipExtractionError::tooManyItems: return tooManyItems;
    case ZipExtractionError::tooManyBytes: return tooManyBytes;
    case ZipExtractionError::wrongSize: return wrongSize;
    case ZipExtractionError::timedOut: return "The verified update archive took too long to extract.";
    }
    // Reached only by a value outside the enumerators, since each listed case returns.
    return notExtracted;
}

std::string parentOf(const std::string& path) {
    return std::filesystem::path(standardizePath(path)).parent_path().string();
}

// Both counters run across the whole recursion, so the limits hold for the tree and not for each
// folder. A walk that fails stops at once and leaves them partly filled, so total means something
// only after success.
struct Inspection {
    int64_t count = 1; // the bundle folder
    uint64_t total = 0;

    // Every item below `folder`, depth first, without following links.
    Result<void> walk(int folder) {
        const auto names = namesInFolder(folder);
        if (!names) return std::unexpected(VeltoUpdateStorageError{PrivateFileError{PrivateFileStep::read, errno}});
        for (const auto& name : *names) {
            // Folders count as well as files. With a limit of 3, the bundle and two items pass,
            // and the third item brings count to 4 and fails.
            if (++count > VeltoUpdateLimits::extractedEntries) return archiveFailure(tooManyItems);
            struct stat status {};
            if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                return std::unexpected(VeltoUpdateStorageError{PrivateFileError{PrivateFileStep::inspect, errno}});
            if (S_ISLNK(status.st_mode)) return archiveFailure(symbolicLink);
            if (S_ISDIR(status.st_mode)) {
                // O_NOFOLLOW makes this fail if the entry has become a link since fstatat looked
                // at it.
                const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (inner < 0) return std::unexpected(VeltoUpdateStorageError{PrivateFileError{PrivateFileStep::openDirectory, errno}});
                auto inside = walk(inner);
                ::close(inner);
                if (!inside) return inside;
                continue;
            }
            if (!S_ISREG(status.st_mode) || status.st_size < 0) return archiveFailure(unsupportedItem);
            // A second hard link would let the same file be changed through a name elsewhere.
            if (status.st_nlink != 1) return archiveFailure(linkedFile);
            const auto size = static_cast<uint64_t>(status.st_size);
            // total never passes the limit, so the subtraction cannot wrap, while total + size
            // could. With a limit of 100 and total 90, size 10 passes and 11 fails.
            if (size > VeltoUpdateLimits::extractedBytes - total) return archiveFailure(tooManyBytes);
            total += size;
        }
        return {};
    }
};

double secondsSince(const struct timespec& then) {
    // File times are wall-clock times, hence CLOCK_REALTIME. The nanosecond part may be negative:
    // from 3.9 to 5.1 seconds gives 2 - 0.8 = 1.2. A time in the future gives a negative age,
    // which counts as recent.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec - then.tv_sec) + static_cast<double>(now.tv_nsec - then.tv_nsec) / 1e9;
}

} // namespace

VeltoUpdateArchiveStager::VeltoUpdateArchiveStager(FileManager& fileManager, std::function<double()> now)
    : fileManager_(fileManager), now_(std::move(now)) {}

Result<std::string> VeltoUpdateArchiveStager::prepareRoot(const std::string& replacing) {
    // mkdtemp replaces the six X's in place, so root then holds the real name. The prefix is what
    // sweepStaleRoots searches for.
    std::string root = parentOf(replacing) + "/" + std::string(rootPrefix) + "XXXXXX";
    if (::mkdtemp(root.data()) == nullptr)
        return std::unexpected(VeltoUpdateStorageError{
            VeltoUpdateFailure(Kind::installation, "Velto could not create a same-volume update directory.")});
    if (auto marked = VeltoUpdateStorage::makeStagingMarker(root, fileManager_); !marked) {
        if (marked.error().failure()) return std::unexpected(marked.error());
        return std::unexpected(VeltoUpdateStorageError{
            VeltoUpdateFailure(Kind::installation, "Velto could not create a same-volume update directory.")});
    }
    return root;
}

std::string VeltoUpdateArchiveStager::archiveURL(const std::string& root) { return root + "/" + std::string(archiveName); }

Result<VeltoStagedUpdate> VeltoUpdateArchiveStager::stage(const std::string& archive, const std::string& root,
                                                          const VeltoUpdateManifest& manifest,
                                                          std::span<const uint8_t> publicKey,
                                                          const std::string& replacing) {
    // The archive must be a direct child of the root; both paths are standardized so that they
    // compare in one form.
    if (!VeltoUpdateStorage::ownsStagingDirectory(root) || parentOf(archive) != standardizePath(root))
        return archiveFailure("The update archive is outside Velto's private staging directory.");
    // Nothing in the archive is parsed until its size and signature have passed.
    if (auto verified = VeltoUpdateArchiveSignature::verify(archive, manifest.size, manifest.signatureData(), publicKey);
        !verified)
        return passed(verified.error());
    const std::string extraction = root + "/" + std::string(extractionName);
    struct stat existing {};
    // lstat also finds a dangling link, which stat would report as missing.
    if (::lstat(extraction.c_str(), &existing) == 0) return archiveFailure("The update extraction directory was not fresh.");
    if (auto made = VeltoUpdateStorage::makePrivateDirectory(extraction, fileManager_); !made)
        return std::unexpected(made.error());

    const ZipExtractionLimits limits{std::string(bundleName), VeltoUpdateLimits::extractedEntries,
                                     VeltoUpdateLimits::extractedBytes, manifest.uncompressedSize,
                                     VeltoUpdateLimits::systemToolTimeout, now_};
    if (auto extracted = ZipExtractor::extract(archive, extraction, limits); !extracted)
        return archiveFailure(sentence(extracted.error()));
    // Checks what really landed on disk, apart from the extractor's own limits. It must precede
    // the identity check, which opens files by path and follows links when it looks for the
    // executable.
    auto application = inspectExtractedUpdate(extraction, manifest.uncompressedSize);
    if (!application) return std::unexpected(application.error());
    if (auto valid = VeltoUpdateCodeIdentity::validateCandidate(*application, replacing, manifest.build, manifest.version);
        !valid)
        return passed(valid.error());
    return VeltoStagedUpdate{manifest, root, *application};
}

void VeltoUpdateArchiveStager::discard(const std::string& root) {
    VeltoUpdateStorage::removeOwnedStagingDirectory(root, fileManager_);
}

// The age of the marker decides first, then that of a handoff file. A marker 30 hours old with a
// handoff 2 hours old keeps the root; with a handoff 25 hours old, or none, the root is up for
// removal. A missing marker, or one exactly a day old, also keeps it.
void VeltoUpdateArchiveStager::sweepStaleRoots(const std::string& besides) {
    const std::string parent = parentOf(besides);
    const int folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A parent that cannot be opened just ends the sweep; the caller is told nothing.
    if (folder < 0) return;
    const auto names = namesInFolder(folder);
    ::close(folder);
    if (!names) return;
    for (const auto& name : *names) {
        if (!name.starts_with(rootPrefix)) continue;
        const std::string root = parent + "/" + name;
        struct stat marker {};
        struct stat handoff {};
        if (::lstat((root + "/" + std::string(VeltoUpdateStorage::stagingMarkerName)).c_str(), &marker) != 0 ||
            secondsSince(marker.st_mtim) <= staleSeconds)
            continue;
        if (::lstat((root + "/" + std::string(VeltoUpdateStorage::handoffFileName)).c_str(), &handoff) == 0 &&
            secondsSince(handoff.st_mtim) <= staleSeconds)
            continue; // handed to a helper that may still be installing from it
        VeltoUpdateStorage::removeOwnedStagingDirectory(root, fileManager_);
    }
}

Result<std::string> VeltoUpdateArchiveStager::inspectExtractedUpdate(const std::string& folder,
                                                                     uint64_t expectedUncompressedSize) {
    const int top = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const auto names = top < 0 ? std::nullopt : namesInFolder(top);
    if (!names) {
        if (top >= 0) ::close(top);
        return archiveFailure("The extracted update could not be inspected.");
    }
    if (names->size() != 1 || names->front() != bundleName) {
        ::close(top);
        return archiveFailure(notSingleBundle);
    }
    // Opened relative to the folder just listed. O_DIRECTORY and O_NOFOLLOW turn away a file or
    // link that merely has the bundle's name.
    const int bundle = ::openat(top, names->front().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(top);
    if (bundle < 0) return archiveFailure("The update's Velto.app is not a regular application directory.");
    Inspection inspection;
    auto walked = inspection.walk(bundle);
    ::close(bundle);
    if (!walked) return std::unexpected(walked.error());
    // Only regular files add to total, so the manifest's size must be the sum of their lengths,
    // without folders. For files of 100 and 50 bytes it must be exactly 150.
    if (inspection.total != expectedUncompressedSize) return archiveFailure(wrongSize);
    return folder + "/" + std::string(bundleName);
}

} // namespace velto
