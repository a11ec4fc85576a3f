/*
 * Reads a whole regular file into memory within a size limit, checking type and size on the open
 * descriptor, so replacing the path afterwards can't change which file was checked.
 */
#include "desktop/updatecore/VeltoBoundedFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velto::VeltoBoundedFile {

std::expected<std::vector<uint8_t>, Error> read(const std::string& path, int64_t maximumBytes) {
    // O_NOCTTY keeps a terminal device at the path from becoming the controlling terminal.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return std::unexpected(errno == ENOENT ? Error::missing : Error::unreadable);
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return std::unexpected(Error::unreadable);
    if (status.st_size < 1 || status.st_size > maximumBytes) return std::unexpected(Error::size);
    // One byte more than announced shows a file that grew while being read.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::unexpected(Error::unreadable);
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    // For an announced size of 10 the buffer holds 11: a file that shrank gives 9, one that grew
    // gives 11, and either is an error.
    if (filled != static_cast<std::size_t>(status.st_size)) return std::unexpected(Error::unreadable);
    bytes.resize(filled);
    return bytes;
}

} // namespace velto::VeltoBoundedFile
