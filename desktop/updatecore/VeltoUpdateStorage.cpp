/*
 * Creates, secures, writes and rereads the updater's private files and folders. Writing first
 * secures the folder, then replaces the file atomically, narrows its mode and checks the result;
 * reading opens the file first and checks what was opened. A marker file with fixed contents
 * identifies staging folders, and removal depends on finding it. No state is kept between calls:
 * each check asks the file system again and compares owners with the effective user.
 */
#include "desktop/updatecore/VeltoUpdateStorage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "desktop/updatecore/VeltoUpdateJson.hpp"
#include "markdown/base/Utf8.hpp"
#include "platform/files/PrivateFiles.hpp"

namespace velto::VeltoUpdateStorage {

namespace {

constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;

std::unexpected<VeltoUpdateStorageError> installation(std::string sentence) {
    return std::unexpected(
        VeltoUpdateStorageError{VeltoUpdateFailure(VeltoUpdateFailure::Kind::installation, std::move(sentence))});
}

std::unexpected<VeltoUpdateStorageError> platform(PrivateFileStep step, int errorNumber) {
    return std::unexpected(VeltoUpdateStorageError{PrivateFileError{step, errorNumber}});
}

// "/a/b" gives "/a" and "b", "/b" gives "/" and "b", and a bare "b" gives "." and "b".
std::pair<std::string, std::string> split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Writes `bytes` atomically, then makes the file 0600 and requires it owned
// with one link; fails with `insecure` otherwise, first removing the file
// when `removeInsecure` is set.
Result<void> writeSecured(std::span<const uint8_t> bytes, const std::string& path, FileManager& fileManager,
                          const std::string& insecure, bool removeInsecure) {
    const auto [folder, name] = split(path);
    if (auto written = PrivateFiles::writeAtomically(folder, name, bytes, "." + name + "."); !written)
        return std::unexpected(VeltoUpdateStorageError{written.error()});
    // The mode is changed before the check because the check refuses files with group or other
    // permissions. The bytes are already in place at this point, hence the optional removal; its
    // own failure is ignored, since an error is returned either way.
    if (!fileManager.changeMode(path, fileMode) || !isOwnedRegularFile(path)) {
        if (removeInsecure) (void)fileManager.removeItem(path);
        return installation(insecure);
    }
    return {};
}

// Looks at the group and other bits only: 0600 and 0400 pass, while 0640 leaves 040 and fails.
bool isPrivateMode(mode_t mode) { return (mode & 077) == 0; }

} // namespace

Result<std::string> supportDirectory(FileManager& fileManager) {
    const auto support = fileManager.applicationSupportFolder(true);
    if (!support) return platform(PrivateFileStep::createDirectory, support.error());
    std::string path = *support;
    // Appends the folder name piece by piece and skips empty pieces, so "a//b" would add "/a/b".
    // `min` turns "not found" into the end of the name, after which `start` passes the size and
    // the loop ends.
    for (std::size_t start = 0; start <= supportFolderName.size();) {
        const std::size_t stop = std::min(supportFolderName.find('/', start), supportFolderName.size());
        if (stop > start) path += "/" + std::string(supportFolderName.substr(start, stop - start));
        start = stop + 1;
    }
    if (auto made = makePrivateDirectory(path, fileManager); !made) return std::unexpected(made.error());
    return path;
}

Result<void> makePrivateDirectory(const std::string& path, FileManager& fileManager) {
    // An existing folder of the user with a wider mode is accepted and narrowed below; a path that
    // is no directory or has another owner is refused before its mode is touched.
    if (fileManager.fileExists(path)) {
        const auto status = fileManager.attributes(path);
        if (!status || !S_ISDIR(status->st_mode) || status->st_uid != ::geteuid())
            return installation("Velto's private update path is not an owned directory.");
    } else if (auto created = fileManager.createDirectory(path, folderMode, true); !created) {
        return platform(PrivateFileStep::createDirectory, created.error());
    }
    // The second check uses `lstat`, so a symbolic link at the path fails even when it leads to a
    // proper folder.
    if (!fileManager.changeMode(path, folderMode) || !isOwnedDirectory(path))
        return installation("Velto could not secure its private update directory.");
    return {};
}

// Returns a plain path, not a URL. Asking for it creates and secures the folder, but says nothing
// about whether the file exists.
Result<std::string> resultURL(FileManager& fileManager) {
    auto folder = supportDirectory(fileManager);
    if (!folder) return folder;
    return *folder + "/" + std::string(resultFileName);
}

bool isOwnedDirectory(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           isPrivateMode(status.st_mode);
}

bool isOwnedRegularFile(const std::string& path) {
    struct stat status {};
    // One link is required because a second hard link would let the same contents be reached and
    // changed under another name.
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
           status.st_nlink == 1 && isPrivateMode(status.st_mode);
}

Result<void> writeJSON(const nlohmann::json& value, const std::string& path, FileManager& fileManager) {
    const auto [folder, name] = split(path);
    // This sets the containing folder to 0700, so pass only paths inside folders meant to be
    // private; a bare file name would apply it to the current directory.
    if (auto made = makePrivateDirectory(folder, fileManager); !made) return made;
    std::string compact;
    try {
        compact = value.dump(); // members sorted by byte order; throws on text that is no UTF-8
    } catch (const nlohmann::json::exception&) {
        return installation("Velto could not encode its update handoff.");
    }
    // A "/" can only stand inside a string of JSON text.
    std::string escaped;
    // The extra eighth is only room for backslashes to avoid regrowth; more slashes than that
    // still work. "x/y" is written as "x\/y", which JSON readers turn back into "x/y".
    escaped.reserve(compact.size() + compact.size() / 8);
    for (const char c : compact) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return writeSecured(Utf8::bytesOf(escaped), path, fileManager, "Velto could not secure its update handoff.", true);
}

std::expected<std::vector<uint8_t>, VeltoUpdateFailure> readOwnedRegularFile(const std::string& path,
                                                                             int64_t maximumBytes) {
    const auto malformed = std::unexpected(
        VeltoUpdateFailure(VeltoUpdateFailure::Kind::installation, "The updater's private file is missing or malformed."));
    // Must come before the cast to `size_t` below, where a negative limit would wrap to a huge
    // one.
    if (maximumBytes < 1) return malformed;
    // Without blocking: a FIFO at the path must not wait for a writer, and a
    // terminal must not become the controlling one.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return malformed;
    // Closes the descriptor on every return path below.
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    struct stat status {};
    // Checks the open descriptor rather than the path, so the answers concern the very file that
    // is read, even if the path is replaced meanwhile.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        status.st_nlink != 1 || !isPrivateMode(status.st_mode) || status.st_size < 1 || status.st_size > maximumBytes)
        return malformed;
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    const auto cap = static_cast<std::size_t>(maximumBytes);
    std::vector<uint8_t> buffer(std::min<std::size_t>(cap + 1, 16384));
    // Reads up to one byte past the limit so that growth shows. With a limit of 25, a file that
    // has grown to 26 bytes ends the loop at 26, and the size comparison below refuses it.
    while (bytes.size() <= cap) {
        const std::size_t wanted = std::min(cap + 1 - bytes.size(), buffer.size());
        const ssize_t count = ::read(descriptor, buffer.data(), wanted);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return malformed;
        if (count == 0) break;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + count);
    }
    // Refuses a file that shrank or grew between `fstat` and the last read.
    if (bytes.size() != static_cast<std::size_t>(status.st_size)) return malformed;
    return bytes;
}

// A file that cannot be read keeps its update failure, but contents that are no JSON object become
// a decoding error, for which `failure()` returns null.
Result<nlohmann::json> readJSON(const std::string& path, int64_t maximumBytes) {
    const auto bytes = readOwnedRegularFile(path, maximumBytes);
    if (!bytes) return std::unexpected(VeltoUpdateStorageError{bytes.error()});
    auto object = VeltoUpdateJson::parseObject(Utf8::textOf(*bytes));
    if (!object) return std::unexpected(VeltoUpdateStorageError{VeltoUpdateDecodingError{"not a JSON object"}});
    return std::move(*object);
}

Result<void> makeStagingMarker(const std::string& folder, FileManager& fileManager) {
    if (auto made = makePrivateDirectory(folder, fileManager); !made) return made;
    // A marker that cannot be secured is left in place; `ownsStagingDirectory` checks its owner,
    // links and mode again.
    return writeSecured(Utf8::bytesOf(stagingMarkerData), folder + "/" + std::string(stagingMarkerName), fileManager,
                        "Velto could not mark its private update directory.", false);
}

bool ownsStagingDirectory(const std::string& folder) {
    if (!isOwnedDirectory(folder)) return false;
    // The marker's own length is the read limit, so a longer file fails there and a shorter or
    // different one fails the comparison.
    const auto marker =
        readOwnedRegularFile(folder + "/" + std::string(stagingMarkerName), static_cast<int64_t>(stagingMarkerData.size()));
    return marker && Utf8::textOf(*marker) == stagingMarkerData;
}

void removeOwnedStagingDirectory(const std::string& folder, FileManager& fileManager) {
    // This test guards a removal of the whole folder, so it must stay directly before it. The
    // caller is not told whether anything was removed.
    if (ownsStagingDirectory(folder)) (void)fileManager.removeItem(folder);
}

} // namespace velto::VeltoUpdateStorage
