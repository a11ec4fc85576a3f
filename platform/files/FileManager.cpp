/*
 * Carries out file operations through POSIX calls and hands a failing call's errno back as the
 * error of a `std::expected`. `removeItem` empties folders through the recursive `removeContents`,
 * and `replaceItem` is built from `exchangeItems`, with `moveItem` as the fallback. Those two are
 * virtual, so a subclass that overrides them also changes what `replaceItem` does.
 */
#include "platform/files/FileManager.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/Folders.hpp"
#include "platform/files/PrivateFiles.hpp"

namespace velto {

namespace {

// Has to come right after the failing call, before another one can change errno.
std::expected<void, int> lastError() { return std::unexpected(errno); }

// Removes everything inside the open folder `descriptor`, which it closes.
std::expected<void, int> removeContents(int descriptor) {
    // On success the stream owns `descriptor` and closedir closes it; on failure it is still open
    // and is closed by hand.
    DIR* folder = ::fdopendir(descriptor);
    if (folder == nullptr) {
        const int error = errno;
        ::close(descriptor);
        return std::unexpected(error);
    }
    std::expected<void, int> result;
    while (result) {
        // readdir answers null both at the end and on an error. Only errno tells them apart, so it
        // is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            if (errno != 0) result = lastError();
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status {};
        // With AT_SYMLINK_NOFOLLOW a link to a folder does not count as a folder, so it goes to
        // unlinkat instead of being entered.
        if (::fstatat(descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            result = lastError();
        } else if (!S_ISDIR(status.st_mode)) {
            if (::unlinkat(descriptor, name.c_str(), 0) != 0) result = lastError();
        } else {
            // O_NOFOLLOW makes this fail if the folder was swapped for a link after fstatat looked
            // at it.
            const int inner = ::openat(descriptor, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // The recursive call takes over `inner` and closes it on either outcome. The emptied
            // folder is removed only after that call succeeded, and the first error ends the loop.
            if (inner < 0) {
                result = lastError();
            } else if (result = removeContents(inner); result && ::unlinkat(descriptor, name.c_str(), AT_REMOVEDIR) != 0) {
                result = lastError();
            }
        }
    }
    ::closedir(folder);
    return result;
}

} // namespace

std::expected<struct stat, int> FileManager::attributes(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::unexpected(errno);
    return status;
}

bool FileManager::fileExists(const std::string& path) {
    struct stat status {};
    // A dangling link answers false, and so does a path that cannot be examined, such as one
    // inside a folder without search permission.
    return ::stat(path.c_str(), &status) == 0;
}

std::expected<void, int> FileManager::createDirectory(const std::string& path, mode_t mode, bool intermediates) {
    if (!intermediates) return ::mkdir(path.c_str(), mode) == 0 ? std::expected<void, int>() : lastError();
    // Lengthens the prefix by one component each round: "/a/b" makes "/a", then find answers npos
    // and substr takes the whole path. Starting at 1 skips the leading slash.
    for (std::size_t position = path.find('/', 1);; position = path.find('/', position + 1)) {
        const std::string prefix = path.substr(0, position);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), mode) != 0) {
            const int error = errno;
            struct stat status {};
            if (error != EEXIST) return std::unexpected(error);
            // An existing folder, or a link to one, is accepted. Anything else is EEXIST at the
            // last component and ENOTDIR before it, where it would have to hold the rest of the
            // path.
            if (::stat(prefix.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
                return std::unexpected(position == std::string::npos ? EEXIST : ENOTDIR);
        }
        if (position == std::string::npos) return {};
    }
}

std::expected<void, int> FileManager::changeMode(const std::string& path, mode_t mode) {
    return ::chmod(path.c_str(), mode) == 0 ? std::expected<void, int>() : lastError();
}

std::expected<void, int> FileManager::removeItem(const std::string& path) {
    struct stat status {};
    // The item itself decides, so a link to a folder is unlinked and its target stays untouched.
    if (::lstat(path.c_str(), &status) != 0) return lastError();
    if (!S_ISDIR(status.st_mode)) return ::unlink(path.c_str()) == 0 ? std::expected<void, int>() : lastError();
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return lastError();
    if (auto removed = removeContents(descriptor); !removed) return removed;
    return ::rmdir(path.c_str()) == 0 ? std::expected<void, int>() : lastError();
}

std::expected<void, int> FileManager::moveItem(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? std::expected<void, int>() : lastError();
}

std::expected<void, int> FileManager::exchangeItems(const std::string& first, const std::string& second) {
    return ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0
               ? std::expected<void, int>()
               : lastError();
}

std::expected<void, int> FileManager::replaceItem(const std::string& original, const std::string& replacement,
                                                  const std::string& backup) {
    // If the old item cannot be moved on to `backup`, a second exchange restores both paths. Its
    // own result is ignored, so the caller gets the error of the failed move.
    if (auto exchanged = exchangeItems(replacement, original); exchanged) {
        // The original item now stands at the replacement's path.
        if (auto moved = moveItem(replacement, backup); !moved) {
            (void)exchangeItems(replacement, original);
            return moved;
        }
        return {};
    } else if (exchanged.error() != EINVAL) {
        // Only EINVAL goes on to the plain renames; with another error nothing has been moved.
        return exchanged;
    }
    // Between these two renames nothing stands at `original`, which is why the exchange is tried
    // first.
    if (auto moved = moveItem(original, backup); !moved) return moved;
    if (auto moved = moveItem(replacement, original); !moved) {
        (void)moveItem(backup, original);
        return moved;
    }
    return {};
}

// access judges by the real user and group, not the effective ones.
bool FileManager::isWritable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

bool FileManager::isExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

std::expected<std::string, int> FileManager::applicationSupportFolder(bool create) {
    const auto folder = Folders::data();
    if (!folder) return std::unexpected(ENOENT);
    if (create) {
        // Only the error number is passed on; the step that failed is dropped.
        if (auto created = PrivateFiles::createFolders(*folder); !created)
            return std::unexpected(created.error().errorNumber);
    }
    return *folder;
}

std::string FileManager::temporaryFolder() { return Folders::temporary(); }

const std::shared_ptr<FileManager>& FileManager::standard() {
    static const std::shared_ptr<FileManager> manager = std::make_shared<FileManager>();
    return manager;
}

} // namespace velto
