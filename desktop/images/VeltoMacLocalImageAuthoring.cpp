/*
 * Puts a pasted or dropped image in the folder of a saved Markdown document and returns a
 * Placement naming the reference and the file. Both entry points decode the bytes first, then hand
 * a WriteRequest to one common writer, which creates a new file under the first free name, or
 * reuses a dropped file already lying there. A pasted image is re-encoded as PNG, while a dropped
 * one keeps its own bytes. The Placement carries the created file's identity, which rollback later
 * compares before removing anything. File access goes through the system calls in Services, and
 * failures come back as AuthoringError values.
 */
#include "desktop/images/VeltoMacLocalImageAuthoring.hpp"

#include "desktop/images/VeltoBoundedPNGData.hpp"

#include <QImageWriter>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

namespace velto::VeltoMacLocalImageAuthoring {
namespace {

using Kind = AuthoringError::Kind;
// Size of one read in readSource. It sets how many reads a file takes, not how large the file may
// be.
constexpr std::size_t chunkBytes = 65'536;

std::unexpected<AuthoringError> failure(Kind kind) { return std::unexpected(AuthoringError::plain(kind)); }
std::unexpected<AuthoringError> failure(Kind kind, int code) {
    return std::unexpected(AuthoringError::withErrno(kind, code));
}

// A descriptor closed through the seam when it goes out of scope.
class Descriptor {
public:
    // Takes the result of an open call as it is, so a failed open (-1) is held too and closes
    // nothing. Callers check isOpen() right after construction, while errno still belongs to that
    // open.
    Descriptor(LocalImageSystemCalls& calls, int descriptor) : calls_(calls), descriptor_(descriptor) {}
    // Not copyable, since two owners would close the same number twice, and the second close could
    // hit a descriptor opened in between.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (descriptor_ >= 0) calls_.close(descriptor_);
    }
    int get() const { return descriptor_; }
    bool isOpen() const { return descriptor_ >= 0; }

private:
    LocalImageSystemCalls& calls_;
    int descriptor_;
};

// An absolute path with a non-empty last component, split into its folder
// and that component.
struct SplitPath {
    std::string folder;
    std::string name;
};

// "/a/b.png" gives "/a" and "b.png", and "/b.png" gives "/" and "b.png". Relative paths, the empty
// path and "/a/" give nothing, so a caller holding a result may rely on both parts being
// non-empty.
std::optional<SplitPath> splitFilePath(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.back() == '/') return std::nullopt;
    const std::size_t slash = path.rfind('/');
    return SplitPath{slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// The root folder already ends in a slash, so "/" and "b.png" join to "/b.png" instead of
// "//b.png".
std::string joined(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

bool isRegular(const struct stat& status) { return S_ISREG(status.st_mode); }

bool sameEntry(const struct stat& status, uint64_t device, uint64_t inode) {
    return isRegular(status) && static_cast<uint64_t>(status.st_dev) == device &&
           static_cast<uint64_t>(status.st_ino) == inode;
}

// Turns the decoder's failure into an unsupported error carrying its text, so the user sees the
// decoder's own reason.
std::expected<MarkdownPreparedEncodedImage, AuthoringError> decoded(std::span<const uint8_t> bytes,
                                                                    const Services& services) {
    auto result = services.decode(bytes, std::nullopt, decodingLimits());
    if (auto* failed = std::get_if<MarkdownImageFailure>(&result))
        return std::unexpected(AuthoringError::unsupported(failed->text));
    return std::get<MarkdownPreparedEncodedImage>(std::move(result));
}

// What the common writer stores.
struct WriteRequest {
    // A view only: the caller's buffer has to live until write returns.
    std::span<const uint8_t> bytes;
    std::optional<std::string> sourceName;
    MarkdownImageContainer container;
    std::string_view fallbackStem;
    // Set for a dropped file and null for a pasted image, which has no file that could be reused.
    // Not owned.
    const ReadSource* readSource = nullptr;
};

// Removes the name when it still belongs to the file created here.
void removeCreated(LocalImageSystemCalls& calls, int folder, const std::string& name, uint64_t device,
                   uint64_t inode) {
    // Compares device and inode only, because a partial write has already changed the size and
    // times. If another file has taken the name meanwhile, it is left alone.
    struct stat status {};
    if (calls.fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!sameEntry(status, device, inode)) return;
    if (calls.unlinkat(folder, name.c_str(), 0) == 0) calls.fsync(folder);
}

// Returns 0 or an error number. A write may take fewer bytes than asked: of 100,000 bytes, if the
// first call takes 60,000, the next one starts at offset 60,000 with 40,000 left.
int writeAll(LocalImageSystemCalls& calls, int descriptor, std::span<const uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = calls.write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // No progress and no error number: without this exit the loop could repeat forever.
        if (count == 0) return EIO;
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

// Whether the read source already lies in the folder under the reference's name.
bool liesBesideDocument(LocalImageSystemCalls& calls, int folder, const struct stat& folderStatus,
                        const ReadSource& source, const std::string& filename) {
    // Folders are compared by device and inode, so two different spellings of the same folder's
    // path still match.
    const DirectoryIdentity here{static_cast<uint64_t>(folderStatus.st_dev), static_cast<uint64_t>(folderStatus.st_ino)};
    if (source.parentIdentity != here) return false;
    const auto split = splitFilePath(source.path);
    if (!split || split->name != filename) return false;
    struct stat status {};
    if (calls.fstatat(folder, filename.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // The full identity must match what readSource recorded; a file replaced or edited since then
    // is not reused, and the bytes already read are written to a new file instead.
    return isRegular(status) && FileIdentity::of(status) == source.identity;
}

std::expected<Placement, AuthoringError> write(const WriteRequest& request, const std::string& documentPath,
                                               const Services& services) {
    auto& calls = *services.calls;
    const auto document = splitFilePath(documentPath);
    if (!document) return failure(Kind::unsavedDocument);
    if (static_cast<int64_t>(request.bytes.size()) > maximumEncodedBytes) return failure(Kind::tooLarge);

    // The later steps work relative to this descriptor, so the file lands in the folder checked
    // here even if its path is renamed meanwhile.
    const Descriptor folder(calls, calls.open(document->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) return failure(Kind::directoryUnavailable, errno);
    struct stat folderStatus {};
    if (calls.fstat(folder.get(), &folderStatus) != 0) return failure(Kind::directoryUnavailable, errno);
    if (!S_ISDIR(folderStatus.st_mode)) return failure(Kind::directoryUnavailable, ENOTDIR);

    const auto extensions = fileExtensions(request.container);
    const std::string_view canonical = preferredFileExtension(request.container);
    // Each round asks for a name for its attempt number and tries to create it. Only a name
    // already taken leads to the next round; any other failure ends the write.
    for (int attempt = 1; attempt <= EditorLocalImageAuthoring::maximumCollisionAttempts; ++attempt) {
        const auto reference = EditorLocalImageAuthoring::reference(request.sourceName, extensions, canonical,
                                                                     request.fallbackStem, attempt);
        if (!reference) return failure(Kind::invalidName);
        const std::string filePath = joined(document->folder, reference->filename);
        // Only the first attempt can find the dropped file itself under the wanted name. The
        // Placement then says nothing was created and has no identity, so rollback leaves the
        // user's own file in place.
        if (attempt == 1 && request.readSource &&
            liesBesideDocument(calls, folder.get(), folderStatus, *request.readSource, reference->filename))
            return Placement{*reference, filePath, false, std::nullopt};

        // O_EXCL makes the check for a free name and the creation one step, so an existing file or
        // symbolic link is never overwritten, even if it appears at the last moment.
        const Descriptor file(calls, calls.openat(folder.get(), reference->filename.c_str(),
                                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!file.isOpen()) {
            if (errno != EEXIST) return failure(Kind::writeFailed, errno);
            if (attempt == EditorLocalImageAuthoring::maximumCollisionAttempts) return failure(Kind::collisionLimit);
            continue;
        }
        struct stat created {};
        if (calls.fstat(file.get(), &created) != 0) return failure(Kind::writeFailed, errno);
        if (!isRegular(created)) return failure(Kind::writeFailed, EIO);
        const auto device = static_cast<uint64_t>(created.st_dev);
        const auto inode = static_cast<uint64_t>(created.st_ino);
        // The error number is passed by value, so it is read before the removal's own system calls
        // can change errno.
        const auto cleanUp = [&](int code) {
            removeCreated(calls, folder.get(), reference->filename, device, inode);
            return failure(Kind::writeFailed, code);
        };

        if (const int code = writeAll(calls, file.get(), request.bytes)) return cleanUp(code);
        // The contents are flushed before the folder entry is flushed below, so success is
        // reported only once both the bytes and the name have been synced.
        if (calls.fsync(file.get()) != 0) return cleanUp(errno);
        struct stat stored {};
        if (calls.fstat(file.get(), &stored) != 0) return cleanUp(errno);
        // A successful fsync and fstat leave no error number of their own.
        if (!isRegular(stored) || stored.st_size != static_cast<off_t>(request.bytes.size())) return cleanUp(EIO);
        // Taken after the last write, since writing changes the size and times. An identity from
        // the first fstat would not match the finished file, and rollback would refuse to remove
        // it.
        const FileIdentity identity = FileIdentity::of(stored);
        if (calls.fsync(folder.get()) != 0) return cleanUp(errno);
        return Placement{*reference, filePath, true, identity};
    }
    return failure(Kind::collisionLimit);
}

} // namespace

// The change time is included beside the modification time because a program can set the latter
// back, while an edit still moves the former.
FileIdentity FileIdentity::of(const struct stat& status) {
    return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
            static_cast<int64_t>(status.st_size), static_cast<int64_t>(status.st_mtim.tv_sec),
            static_cast<int64_t>(status.st_mtim.tv_nsec), static_cast<int64_t>(status.st_ctim.tv_sec),
            static_cast<int64_t>(status.st_ctim.tv_nsec)};
}

std::string AuthoringError::errorDescription() const {
    // For kinds built without an error number the code is not shown; only the three POSIX messages
    // use it.
    const std::string code = std::to_string(code_);
    switch (kind_) {
    case Kind::unsupported: return message_;
    case Kind::directoryUnavailable: return "The Markdown document's directory is unavailable (POSIX " + code + ").";
    case Kind::readFailed: return "The dropped image could not be read safely (POSIX " + code + ").";
    case Kind::writeFailed:
        return "The image could not be written beside the Markdown document (POSIX " + code + ").";
    case Kind::unsavedDocument: return "Save the Markdown document before adding a local image.";
    case Kind::invalidSource: return "The dropped item is not a local image file.";
    case Kind::notRegular: return "The dropped image must be a regular file, not a folder or symbolic link.";
    // The limit is written out here and in the collision message, so a change to
    // maximumEncodedBytes or maximumCollisionAttempts needs the text changed too.
    case Kind::tooLarge: return "The image exceeds Velto's 32 MiB encoded-image limit.";
    case Kind::changedWhileReading: return "The dropped image changed while Velto was reading it; try the drop again.";
    case Kind::invalidName: return "Velto could not make a safe portable filename for this image.";
    case Kind::collisionLimit: return "Velto could not find a free image name after 4,096 collision-safe attempts.";
    case Kind::pngEncodingFailed: return "The pasted image could not be encoded as a portable PNG.";
    }
    return {};
}

MarkdownImageLoader::Limits decodingLimits() {
    return {maximumSourcePixels, maximumDecodedPixels, maximumEncodedBytes, 65'535, 1};
}

std::expected<std::vector<uint8_t>, AuthoringError> encodePNG(const QImage& image) {
    // Widened before multiplying, as the raw size of a large bitmap can pass the 32-bit range. It
    // is only a starting size for the buffer, capped at the limit.
    const int64_t estimate = static_cast<int64_t>(image.bytesPerLine()) * image.height();
    VeltoBoundedPNGData output(maximumEncodedBytes, std::min(estimate, maximumEncodedBytes));
    QImageWriter writer(&output, "png");
    const bool written = writer.write(image);
    // Asked before the writer's own result, so running over the limit is reported as too large and
    // not as an encoding failure.
    if (output.exceeded()) return failure(Kind::tooLarge);
    if (!written) return failure(Kind::pngEncodingFailed);
    return output.data();
}

// Reads the whole file between two fstat calls and accepts it only if both agree, then records the
// parent folder's identity for the writer's reuse check.
std::expected<ReadSource, AuthoringError> readSource(const std::string& filePath, const Services& services) {
    auto& calls = *services.calls;
    const auto split = splitFilePath(filePath);
    if (!split) return failure(Kind::invalidSource);
    // O_NONBLOCK keeps the open from waiting on a named pipe without a writer; the regular-file
    // check below then turns the pipe away. O_NOFOLLOW refuses a symbolic link as the last
    // component.
    const Descriptor file(calls, calls.open(filePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file.isOpen()) return failure(Kind::readFailed, errno);
    struct stat before {};
    if (calls.fstat(file.get(), &before) != 0 || !isRegular(before) || before.st_size < 0)
        return failure(Kind::notRegular);
    if (before.st_size > maximumEncodedBytes) return failure(Kind::tooLarge);

    ReadSource source;
    source.path = filePath;
    source.data.reserve(static_cast<std::size_t>(before.st_size));
    std::vector<uint8_t> chunk(chunkBytes);
    for (;;) {
        const ssize_t count = calls.read(file.get(), chunk.data(), chunk.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return failure(Kind::readFailed, errno);
        }
        if (count == 0) break;
        // Checked again for each chunk, since the file may grow after the first fstat. The chunk
        // is refused before it is stored, so the buffer never passes the limit.
        if (static_cast<int64_t>(source.data.size()) + count > maximumEncodedBytes) return failure(Kind::tooLarge);
        source.data.insert(source.data.end(), chunk.begin(), chunk.begin() + count);
    }

    struct stat after {};
    if (calls.fstat(file.get(), &after) != 0) return failure(Kind::readFailed, errno);
    const FileIdentity first = FileIdentity::of(before);
    const FileIdentity second = FileIdentity::of(after);
    // Catches a file edited or resized during the read. The byte count is compared as well, so a
    // read that ended early is not taken for the whole image.
    if (first != second || static_cast<int64_t>(source.data.size()) != first.size)
        return failure(Kind::changedWhileReading);

    const Descriptor folder(calls, calls.open(split->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) return failure(Kind::readFailed, errno);
    struct stat folderStatus {};
    if (calls.fstat(folder.get(), &folderStatus) != 0) return failure(Kind::readFailed, errno);
    if (!S_ISDIR(folderStatus.st_mode)) return failure(Kind::readFailed, ENOTDIR);
    source.identity = first;
    source.parentIdentity = {static_cast<uint64_t>(folderStatus.st_dev), static_cast<uint64_t>(folderStatus.st_ino)};
    return source;
}

std::expected<Placement, AuthoringError> placePastedImage(std::span<const uint8_t> data,
                                                          const std::string& documentPath, const Services& services) {
    // Refuses oversized input before decoding. The PNG made from it is bounded separately, since
    // it can be larger than the pasted data.
    if (static_cast<int64_t>(data.size()) > maximumEncodedBytes) return failure(Kind::tooLarge);
    auto image = decoded(data, services);
    if (!image) return std::unexpected(image.error());
    const auto png = encodePNG(image->image.bitmap);
    if (!png) return std::unexpected(png.error());
    // Passes no source name, only the fallback stem, and no read source, so success here means a
    // new file was created.
    return write({*png, std::nullopt, MarkdownImageContainer::png, "pasted-image", nullptr}, documentPath, services);
}

std::expected<Placement, AuthoringError> placeDroppedImage(const std::string& filePath,
                                                           const std::string& documentPath,
                                                           const Services& services) {
    const auto source = readSource(filePath, services);
    if (!source) return std::unexpected(source.error());
    // Decoding proves the bytes are a supported image and yields the container, which decides the
    // extensions passed on for the name. The bitmap itself is not used.
    const auto image = decoded(source->data, services);
    if (!image) return std::unexpected(image.error());
    // The split can be dereferenced because readSource has already accepted the same path. The
    // source outlives the call, so the view and pointer into it stay valid.
    return write({source->data, splitFilePath(filePath)->name, image->container, "image", &*source}, documentPath,
                 services);
}

// True means nothing is left to undo: either no file was created or it has been removed and the
// folder synced.
bool rollback(const Placement& placement, const Services& services) {
    if (!placement.createdFile || !placement.identity) return true;
    auto& calls = *services.calls;
    const auto split = splitFilePath(placement.filePath);
    if (!split) return false;
    const Descriptor folder(calls, calls.open(split->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) return false;
    struct stat folderStatus {};
    if (calls.fstat(folder.get(), &folderStatus) != 0 || !S_ISDIR(folderStatus.st_mode)) return false;
    struct stat status {};
    if (calls.fstatat(folder.get(), split->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // Stricter than removeCreated: size and times must match too, so a file edited since it was
    // placed is kept and the answer is false.
    if (!isRegular(status) || FileIdentity::of(status) != *placement.identity) return false;
    if (calls.unlinkat(folder.get(), split->name.c_str(), 0) != 0) return false;
    // The name is already gone here; false then means only that the folder could not be synced.
    return calls.fsync(folder.get()) == 0;
}

} // namespace velto::VeltoMacLocalImageAuthoring
