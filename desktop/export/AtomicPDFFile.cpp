/*
 * Writes a PDF to a temporary sibling of its destination and swaps it into place with a rename
 * inside one held folder descriptor. Bytes go through `device()` into `descriptor_`, and `finish`
 * pushes them to storage. `commit` neither flushes nor syncs those bytes, so `finish` has to come
 * before it. The *at calls work relative to `folder_`, and -1 in either descriptor marks it as
 * closed or moved away. File system calls go through `calls_`, except for the device's own writes
 * and the reading of the mask.
 */
#include "desktop/export/AtomicPDFFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <string_view>
#include <utility>

#include <QFile>
#include <QUuid>

namespace velto {

namespace {

// Bounds retries after a name collision; another error ends the loop at its first occurrence.
constexpr int creationAttempts = 32;
// Assumed when the process's mask cannot be read.
constexpr mode_t usualMask = 022;

// The process's file-creation mask, read without changing it (umask(2)
// would, for a moment, for every thread).
mode_t creationMask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    constexpr std::string_view key = "Umask:";
    while (std::getline(status, line)) {
        if (!line.starts_with(key)) continue;
        // For "Umask:\t0022" the digits start at index 7, and base 8 turns "0022" into 022. A
        // missing, blank or unreadable value ends in `usualMask`.
        const std::size_t digits = line.find_first_not_of(" \t", key.size());
        unsigned mask = 0;
        if (digits == std::string::npos) break;
        const auto [end, error] = std::from_chars(line.data() + digits, line.data() + line.size(), mask, 8);
        if (error != std::errc()) break;
        return static_cast<mode_t>(mask) & 0777;
    }
    return usualMask;
}

std::string freshTemporaryName(const std::string& name) {
    const std::string uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    return "." + name + ".velto-" + uuid + ".tmp";
}

} // namespace

std::expected<AtomicPDFFile, VeltoPDFExportError>
AtomicPDFFile::create(const std::string& destination, std::shared_ptr<DocumentFileSystemCalls> calls) {
    // Trailing slashes go first, so "/a/b.pdf//" becomes "/a/b.pdf". A lone "/" survives the loop
    // and is refused below for its empty name.
    std::string path = destination;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (path.empty() || path.front() != '/' || slash == std::string::npos)
        return std::unexpected(VeltoPDFExportError::invalidDestination());
    const std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::unexpected(VeltoPDFExportError::invalidDestination());
    // For "/b.pdf" the slash is at 0 and the substring would be empty, so the root is named
    // outright.
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);

    // The parent's last component is not followed: a link there fails.
    const int folder = calls->open(parent.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return std::unexpected(VeltoPDFExportError::invalidDestination());
    struct stat status {};
    // A missing destination makes this call fail, which is fine. A link is judged as a link, so
    // one that points to a directory passes here and is itself replaced by the rename.
    if (calls->fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode)) {
        calls->close(folder);
        return std::unexpected(VeltoPDFExportError::destinationIsDirectory());
    }
    int error = EEXIST;
    for (int attempt = 0; attempt < creationAttempts; ++attempt) {
        std::string temporaryName = freshTemporaryName(name);
        // O_EXCL makes the call fail if the name exists in whatever form, so an existing file is
        // never opened or truncated.
        const int descriptor = calls->openat(folder, temporaryName.c_str(),
                                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // From here the returned object owns both descriptors. `calls` is moved only on this path,
        // because the failure path below still needs it.
        if (descriptor >= 0)
            return AtomicPDFFile(std::move(calls), path, name, std::move(temporaryName), folder, descriptor);
        // Saved at once, since closing the folder could overwrite errno before the error is built.
        error = errno;
        if (error != EEXIST) break;
    }
    calls->close(folder);
    return std::unexpected(VeltoPDFExportError::temporaryFileCreationFailed(error));
}

AtomicPDFFile::AtomicPDFFile(std::shared_ptr<DocumentFileSystemCalls> calls, std::string destination, std::string name,
                             std::string temporaryName, int folder, int descriptor)
    : calls_(std::move(calls)), destinationURL_(std::move(destination)), name_(std::move(name)),
      temporaryName_(std::move(temporaryName)), folder_(folder), descriptor_(descriptor),
      device_(std::make_unique<QFile>()) {
    // For "/a/b.pdf" the prefix kept is "/a/", with its slash, and the temporary name follows it.
    const std::size_t slash = destinationURL_.rfind('/');
    temporaryURL_ = destinationURL_.substr(0, slash + 1) + temporaryName_;
    // DontCloseHandle leaves the descriptor to this class: closing the device flushes its buffer
    // but does not close the descriptor.
    device_->open(descriptor_, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
}

// The source is left with -1 in both descriptors, so its destructor closes nothing and never
// reaches its emptied `calls_`.
AtomicPDFFile::AtomicPDFFile(AtomicPDFFile&& other) noexcept
    : calls_(std::move(other.calls_)), destinationURL_(std::move(other.destinationURL_)),
      temporaryURL_(std::move(other.temporaryURL_)), name_(std::move(other.name_)),
      temporaryName_(std::move(other.temporaryName_)), folder_(std::exchange(other.folder_, -1)),
      descriptor_(std::exchange(other.descriptor_, -1)), device_(std::move(other.device_)) {}

AtomicPDFFile& AtomicPDFFile::operator=(AtomicPDFFile&& other) noexcept {
    if (this != &other) {
        // Must run before `calls_` is replaced, so that the old descriptors are closed through the
        // calls that opened them. The old temporary file stays on disk.
        close();
        calls_ = std::move(other.calls_);
        destinationURL_ = std::move(other.destinationURL_);
        temporaryURL_ = std::move(other.temporaryURL_);
        name_ = std::move(other.name_);
        temporaryName_ = std::move(other.temporaryName_);
        folder_ = std::exchange(other.folder_, -1);
        descriptor_ = std::exchange(other.descriptor_, -1);
        device_ = std::move(other.device_);
    }
    return *this;
}

AtomicPDFFile::~AtomicPDFFile() { close(); }

void AtomicPDFFile::close() {
    // The device goes first because its buffered bytes still need an open descriptor. Repeated
    // calls do nothing, as each member is reset once it is released.
    if (device_) device_->close();
    device_.reset();
    if (descriptor_ >= 0) calls_->close(std::exchange(descriptor_, -1));
    if (folder_ >= 0) calls_->close(std::exchange(folder_, -1));
}

std::expected<uint64_t, VeltoPDFExportError> AtomicPDFFile::flushedSize() {
    if (descriptor_ < 0) return std::unexpected(VeltoPDFExportError::writeFailed(EBADF));
    if (device_ && device_->isOpen() && !device_->flush()) {
        // A failed flush may leave errno at 0, and EIO then keeps the error from carrying a code
        // that means success.
        const int error = errno != 0 ? errno : EIO;
        return std::unexpected(VeltoPDFExportError::writeFailed(error));
    }
    struct stat status {};
    if (calls_->fstat(descriptor_, &status) != 0) return std::unexpected(VeltoPDFExportError::writeFailed(errno));
    // A negative size would turn into a huge number in the unsigned cast below.
    if (!S_ISREG(status.st_mode) || status.st_size < 0)
        return std::unexpected(VeltoPDFExportError::writeFailed(EINVAL));
    return static_cast<uint64_t>(status.st_size);
}

std::expected<uint64_t, VeltoPDFExportError> AtomicPDFFile::currentSize() { return flushedSize(); }

std::expected<uint64_t, VeltoPDFExportError> AtomicPDFFile::finish() {
    // Flushing comes before fsync, which covers only what the device has already handed to the
    // kernel.
    auto size = flushedSize();
    if (!size) return size;
    if (calls_->fsync(descriptor_) != 0) return std::unexpected(VeltoPDFExportError::writeFailed(errno));
    return size;
}

bool AtomicPDFFile::temporaryNameHoldsFile() {
    struct stat named {};
    struct stat held {};
    if (folder_ < 0 || descriptor_ < 0) return false;
    if (calls_->fstatat(folder_, temporaryName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (calls_->fstat(descriptor_, &held) != 0) return false;
    // Device and inode together identify a file. As links are not followed, even a link to this
    // very file fails the regular-file test.
    return S_ISREG(named.st_mode) && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Has to be asked before the rename, after which `name_` names the new file. Replacing a 0640 file
// gives 0640; with nothing there, or a link, a mask of 022 gives 0644.
mode_t AtomicPDFFile::finishedMode() {
    struct stat replaced {};
    if (calls_->fstatat(folder_, name_.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(replaced.st_mode))
        return replaced.st_mode & 0777;
    return 0666 & ~creationMask();
}

std::expected<void, VeltoPDFExportError> AtomicPDFFile::commit() {
    if (!temporaryNameHoldsFile()) return std::unexpected(VeltoPDFExportError::commitFailed(ESTALE));
    // Private while written; readable as the user's other files once finished.
    if (calls_->fchmod(descriptor_, finishedMode()) != 0) return std::unexpected(VeltoPDFExportError::commitFailed(errno));
    // The mode is already set at this point, so the destination never appears with the private
    // 0600. Flags of 0 let the rename replace an existing file.
    if (calls_->renameat2(folder_, temporaryName_.c_str(), folder_, name_.c_str(), 0) != 0)
        return std::unexpected(VeltoPDFExportError::commitFailed(errno));
    // `folder_` was opened with O_PATH, which fsync does not accept, so the same folder is opened
    // again for reading.
    const int folder = calls_->openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return std::unexpected(VeltoPDFExportError::commitFailed(errno));
    const int synced = calls_->fsync(folder);
    const int error = errno;
    calls_->close(folder);
    if (synced != 0) return std::unexpected(VeltoPDFExportError::commitFailed(error));
    return {};
}

void AtomicPDFFile::discard() {
    // After a successful rename the temporary name is gone, the check fails, and this only closes.
    if (temporaryNameHoldsFile()) calls_->unlinkat(folder_, temporaryName_.c_str(), 0);
    close();
}

} // namespace velto
