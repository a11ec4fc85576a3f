/*
 * Writes files so that a reader finds the old content or the new, not a part, and reads back only
 * regular files owned by the effective user. `writeAtomically` fills a temporary file beside the
 * destination, syncs it, renames it and syncs the folder. `readPrivate` opens first and then
 * inspects the descriptor, so its checks and its reads concern the same file. File system calls go
 * through `calls`.
 */
#include "platform/files/PrivateFiles.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace velto::PrivateFiles {

namespace {

std::unexpected<PrivateFileError> failure(PrivateFileStep step, int errorNumber) {
    return std::unexpected(PrivateFileError{step, errorNumber});
}

// Twelve digits out of 36 give about 4.7e18 suffixes, so clashes are rare; O_EXCL in
// `writeAtomically` catches those that happen.
std::string randomSuffix() {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    std::string suffix;
    for (int index = 0; index < 12; ++index) {
        suffix += digits[device() % 36];
    }
    return suffix;
}

} // namespace

std::expected<void, PrivateFileError> createFolders(const std::string& path, FileSystemCalls& calls) {
    if (path.empty()) {
        return {};
    }
    std::size_t position = 0;
    while (position != std::string::npos) {
        // For "/var/x/" the prefixes are "/var", "/var/x" and the whole path. The trailing slash
        // only repeats the last folder, which EEXIST lets pass.
        position = path.find('/', position + 1);
        std::string prefix = path.substr(0, position);
        if (prefix.empty()) {
            continue;
        }
        // An existing folder keeps its mode; 0700 applies only to those made here.
        if (calls.mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return failure(PrivateFileStep::createDirectory, errno);
        }
    }
    return {};
}

std::expected<void, PrivateFileError> writeAtomically(const std::string& folder, const std::string& name,
                                                      std::span<const uint8_t> bytes,
                                                      const std::string& temporaryPrefix, FileSystemCalls& calls,
                                                      mode_t mode) {
    if (auto created = createFolders(folder, calls); !created) {
        return created;
    }
    std::string temporary;
    int descriptor = -1;
    // Only a name already taken is worth another try; other errors end the loop at once.
    for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt) {
        temporary = folder + "/" + temporaryPrefix + randomSuffix();
        // O_EXCL refuses a name that exists, even as a link, so the bytes go into a file made by
        // this call.
        descriptor = calls.open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (descriptor < 0 && errno != EEXIST) {
            break;
        }
    }
    if (descriptor < 0) {
        return failure(PrivateFileStep::beginWriting, errno);
    }
    // errno is passed as an argument, so it is read before close and unlink can change it. `open`
    // is false once close has been called, even if that failed, because the descriptor must not be
    // closed twice.
    auto abandon = [&](PrivateFileStep step, int errorNumber, bool open) {
        if (open) {
            calls.close(descriptor);
        }
        calls.unlink(temporary.c_str());
        return failure(step, errorNumber);
    };

    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may take only part: if 4 of 10 bytes go out, the next round sends 6 from offset
        // 4.
        ssize_t count = calls.write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            // A count of 0 sets no errno, so EIO stands for it.
            return abandon(PrivateFileStep::write, count == 0 ? EIO : errno, true);
        }
        written += static_cast<std::size_t>(count);
    }
    // The content has to reach storage before the rename, or a crash could leave the final name on
    // incomplete data.
    if (calls.fsync(descriptor) != 0) {
        return abandon(PrivateFileStep::synchronize, errno, true);
    }
    if (calls.close(descriptor) != 0) {
        return abandon(PrivateFileStep::close, errno, false);
    }
    std::string destination = folder + "/" + name;
    if (calls.rename(temporary.c_str(), destination.c_str()) != 0) {
        return abandon(PrivateFileStep::publish, errno, false);
    }
    // The new file is already in place here. A failure from now on means its name may not survive
    // a crash; the rename is not undone.
    int folderDescriptor = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderDescriptor < 0) {
        return failure(PrivateFileStep::openDirectory, errno);
    }
    if (calls.fsync(folderDescriptor) != 0) {
        int errorNumber = errno;
        calls.close(folderDescriptor);
        return failure(PrivateFileStep::synchronizeDirectory, errorNumber);
    }
    calls.close(folderDescriptor);
    return {};
}

std::expected<std::vector<uint8_t>, PrivateFileError> readPrivate(const std::string& path, std::size_t cap,
                                                                  FileSystemCalls& calls) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, which the regular file
    // check then refuses.
    int descriptor = calls.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return failure(PrivateFileStep::open, errno);
    }
    auto refuse = [&](PrivateFileStep step, int errorNumber) {
        calls.close(descriptor);
        return failure(step, errorNumber);
    };
    struct stat status {};
    if (calls.fstat(descriptor, &status) != 0) {
        return refuse(PrivateFileStep::inspect, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return refuse(PrivateFileStep::notRegularFile, 0);
    }
    // More than one means the file has other hard links; 0 means it was unlinked after the open.
    if (status.st_nlink != 1) {
        return refuse(PrivateFileStep::linked, 0);
    }
    if (status.st_uid != ::geteuid()) {
        return refuse(PrivateFileStep::notOwned, 0);
    }
    if (status.st_size < 0 || static_cast<uint64_t>(status.st_size) > cap) {
        return refuse(PrivateFileStep::tooLarge, 0);
    }
    // The extra byte reveals a file that grew after fstat: with a cap of 100, a total of 100 is
    // accepted and 101 is too large.
    std::vector<uint8_t> bytes(cap + 1);
    std::size_t total = 0;
    while (total < bytes.size()) {
        ssize_t count = calls.read(descriptor, bytes.data() + total, bytes.size() - total);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return refuse(PrivateFileStep::read, errno);
        }
        if (count == 0) {
            break;
        }
        total += static_cast<std::size_t>(count);
    }
    calls.close(descriptor);
    if (total > cap) {
        return failure(PrivateFileStep::tooLarge, 0);
    }
    bytes.resize(total);
    return bytes;
}

} // namespace velto::PrivateFiles
