/*
 * Opens a file below a folder one component at a time, checks that it is the file the caller's
 * path names, and reads it into memory under a byte limit. `readDetailed` goes in a fixed order:
 * arguments, canonical root, the walk by `openat`, then type, containment, identity and size, and
 * last `readBounded` on the descriptor that was checked. The file calls go through the
 * `LocalAssetSystemCalls` passed in, and errno is taken before another call can change it. `read`
 * and `deniedAsFailure` reduce the three outcomes to bytes or a sentence.
 */
#include "editor/images/MarkdownLocalAssetReader.hpp"

#include "editor/images/MarkdownProjectRoot.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace velto::MarkdownLocalAssetReader {

namespace {

using namespace MarkdownLocalAssetRead;

constexpr std::string_view invalidLimitText = "Image encoded-size limit is invalid.";
constexpr std::string_view invalidComponentsText = "Local image traversal and invalid path components are blocked.";
constexpr std::string_view folderDeniedText = "The sandbox did not grant access to the document directory.";
constexpr std::string_view identityUnverifiedText = "Local image identity could not be verified.";
constexpr std::string_view folderUnavailableText = "The document directory is unavailable.";
constexpr std::string_view imageDeniedText = "The sandbox did not grant access to the local image.";
constexpr std::string_view componentUnavailableText =
    "Local image is unavailable or a path component is a symbolic link.";
constexpr std::string_view notRegularText = "Local image is not a regular file.";
constexpr std::string_view outsideText = "Local image traversal outside the document directory is blocked.";
constexpr std::string_view changedText = "Local image changed while its identity was being verified.";
constexpr std::string_view grewText = "Image grew beyond the encoded-size limit while being read.";

// Bytes added to the buffer each time a file proves longer than its size.
constexpr std::size_t readChunk = std::size_t{1} << 16;

// The caller supplies both sentences, because the same error number needs different words for a
// folder, a component or an identity check.
MarkdownLocalAssetDetailedReadResult refused(int errorNumber, std::string_view deniedText,
                                             std::string_view otherText) {
    if (errorNumber == EPERM || errorNumber == EACCES) return AccessDenied{std::string(deniedText)};
    return Failure{std::string(otherText)};
}

MarkdownLocalAssetDetailedReadResult failed(std::string_view text) { return Failure{std::string(text)}; }

// A descriptor closed through the seam when it goes out of scope.
class Descriptor {
public:
    Descriptor(LocalAssetSystemCalls& calls, int descriptor) : calls_(calls), descriptor_(descriptor) {}
    // Two copies would close the same number twice, and the second close could hit a descriptor
    // opened in between.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (descriptor_ >= 0) calls_.close(descriptor_);
    }
    int get() const { return descriptor_; }
    // The walk opens the child relative to the old descriptor first and only then calls this, so
    // the parent is still open while `openat` needs it.
    void reset(int descriptor) {
        if (descriptor_ >= 0) calls_.close(descriptor_);
        descriptor_ = descriptor;
    }

private:
    // Held by reference, so the seam must outlive the descriptor.
    LocalAssetSystemCalls& calls_;
    int descriptor_;
};

bool isSafeComponent(const std::string& component) {
    // A component must be a single name: O_NOFOLLOW guards only the last name of a path, so "a/b"
    // would let a link at "a" be followed, and ".." would climb out of the folder.
    if (component.empty() || component == "." || component == ".." || component.find('/') != std::string::npos)
        return false;
    return !MarkdownProjectRoot::holdsBlockedCharacter(component);
}

std::string errorDescription(int errorNumber) {
    char buffer[256] = {};
    // The returned pointer is used and not `buffer`, since the GNU strerror_r may answer with a
    // fixed string and leave the buffer untouched.
    return ::strerror_r(errorNumber, buffer, sizeof buffer);
}

// Reads until end of file or `maximumBytes` + 1 bytes, retrying interrupted
// calls. The first call asks for the size `fstat` gave and one byte more.
MarkdownLocalAssetDetailedReadResult readBounded(LocalAssetSystemCalls& calls, int descriptor, int64_t maximumBytes,
                                                 int64_t expectedSize) {
    // One byte past the limit tells a full file from one that is too long: with a limit of 100,
    // reading 101 bytes means the file grew. The limit is made unsigned before the addition.
    const auto wanted = static_cast<uint64_t>(maximumBytes) + 1;
    // The spare byte lets end of file show without enlarging the buffer: a file of 10 bytes gets
    // 11, the first read can fill 10 and the next returns 0.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(std::min<uint64_t>(static_cast<uint64_t>(expectedSize) + 1, wanted)));
    uint64_t done = 0;
    while (done < wanted) {
        if (done == bytes.size())
            bytes.resize(static_cast<std::size_t>(std::min<uint64_t>(wanted, done + readChunk)));
        const ssize_t got = calls.read(descriptor, bytes.data() + done, bytes.size() - static_cast<std::size_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return failed("Image could not be read: " + errorDescription(errno));
        }
        if (got == 0) break;
        done += static_cast<uint64_t>(got);
    }
    if (done > static_cast<uint64_t>(maximumBytes)) return failed(grewText);
    // A file that shrank after `fstat` is not an error; the buffer is cut to the bytes that
    // arrived.
    bytes.resize(static_cast<std::size_t>(done));
    return Success{std::move(bytes)};
}

} // namespace

CanonicalPathResult canonicalPath(std::string_view url, LocalAssetSystemCalls& calls) {
    // A NUL inside the view would end the C string early, and a shorter path would be resolved in
    // its place.
    if (url.empty() || url.front() != '/' || url.find('\0') != std::string_view::npos)
        return std::unexpected(EINVAL);
    const std::string path(url);
    const std::unique_ptr<char, decltype(&std::free)> resolved(calls.realpath(path.c_str()), &std::free);
    if (!resolved) return std::unexpected(static_cast<int32_t>(errno));
    return std::string(resolved.get());
}

MarkdownLocalAssetDetailedReadResult readDetailed(const std::vector<std::string>& components,
                                                  std::string_view documentURL, std::string_view coordinatedURL,
                                                  int64_t maximumBytes,
                                                  const std::optional<std::string>& rootDirectory,
                                                  LocalAssetSystemCalls& calls) {
    if (maximumBytes < 0 || maximumBytes == std::numeric_limits<int64_t>::max()) return failed(invalidLimitText);
    if (components.empty() || !std::all_of(components.begin(), components.end(), isSafeComponent))
        return failed(invalidComponentsText);

    // The document is resolved even when a root is given, so a document that cannot be resolved
    // refuses the read either way.
    const CanonicalPathResult document = canonicalPath(documentURL, calls);
    if (!document) return refused(document.error(), folderDeniedText, identityUnverifiedText);
    std::string rootPath;
    if (rootDirectory) {
        const CanonicalPathResult root = canonicalPath(*rootDirectory, calls);
        if (!root) return refused(root.error(), folderDeniedText, folderUnavailableText);
        rootPath = *root;
    } else {
        rootPath = MarkdownProjectRoot::deletingLastComponent(*document);
    }

    Descriptor current(calls, calls.open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.get() < 0) return refused(errno, folderDeniedText, folderUnavailableText);
    for (std::size_t index = 0; index < components.size(); ++index) {
        // For "img" and "a.png", "img" must open as a folder and "a.png" is opened inside that
        // handle. A link at either step makes `openat` fail, and renaming a parent folder
        // meanwhile does not redirect the walk.
        int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC;
        if (index + 1 < components.size()) flags |= O_DIRECTORY;
        const int next = calls.openat(current.get(), components[index].c_str(), flags);
        if (next < 0) return refused(errno, imageDeniedText, componentUnavailableText);
        current.reset(next);
    }

    struct stat opened {};
    // A folder also opens with O_RDONLY, so this check is what rejects a last component that is
    // not a regular file.
    if (calls.fstat(current.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return failed(notRegularText);

    const CanonicalPathResult target = canonicalPath(coordinatedURL, calls);
    if (!target) return refused(target.error(), imageDeniedText, identityUnverifiedText);
    // The closing slash keeps "/a/docs2/x.png" from passing as a child of "/a/docs"; the top
    // folder already ends with one.
    const std::string prefix = rootPath.ends_with('/') ? rootPath : rootPath + "/";
    if (!target->starts_with(prefix)) return failed(outsideText);

    struct stat named {};
    const std::string namedPath(coordinatedURL);
    // `lstat` does not follow a final link, so a link at the caller's path fails the regular-file
    // test. Equal device and inode numbers then show that the path and the open descriptor mean
    // the same file.
    if (calls.lstat(namedPath.c_str(), &named) != 0) return refused(errno, imageDeniedText, changedText);
    if (!S_ISREG(named.st_mode) || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        return failed(changedText);

    // Tested before reading because `readBounded` sizes its first buffer from this value and
    // converts it to unsigned.
    if (opened.st_size < 0 || opened.st_size > maximumBytes)
        return failed("Image exceeds the encoded-size limit of " + std::to_string(maximumBytes) + " bytes.");
    return readBounded(calls, current.get(), maximumBytes, opened.st_size);
}

// Taken by value so that the bytes or the text can be moved out. The last `std::get` cannot throw,
// as the other two alternatives are ruled out by then.
MarkdownLocalAssetReadResult deniedAsFailure(MarkdownLocalAssetDetailedReadResult result) {
    if (auto* success = std::get_if<Success>(&result)) return std::move(success->bytes);
    if (auto* denied = std::get_if<AccessDenied>(&result)) return std::unexpected(std::move(denied->text));
    return std::unexpected(std::move(std::get<Failure>(result).text));
}

MarkdownLocalAssetReadResult read(const std::vector<std::string>& components, std::string_view documentURL,
                                  std::string_view coordinatedURL, int64_t maximumBytes,
                                  LocalAssetSystemCalls& calls) {
    return deniedAsFailure(readDetailed(components, documentURL, coordinatedURL, maximumBytes, std::nullopt, calls));
}

} // namespace velto::MarkdownLocalAssetReader
