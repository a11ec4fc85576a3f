/*
 * Encodes the image before touching the path, so an image that cannot be encoded leaves an
 * existing file as it was.
 */
#include "thumbnailer/VeltoThumbnailOutput.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "thumbnailer/VeltoThumbnailPNG.hpp"

namespace velto {

std::expected<void, int> writeThumbnailPNG(const QImage& image, const std::string& path) {
    const auto encoded = encodeThumbnailPNG(image);
    if (!encoded) return std::unexpected(EIO);
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) return std::unexpected(errno);
    const uint8_t* bytes = encoded->data();
    std::size_t left = encoded->size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, bytes, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // Saved first, since the calls below may overwrite errno; a write of zero bytes sets
            // none, hence EIO.
            const int error = written < 0 ? errno : EIO;
            // Leave no partial image behind for a cache to keep.
            (void)::ftruncate(descriptor, 0);
            ::close(descriptor);
            return std::unexpected(error);
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    // Linux has released the descriptor even when close() reports EINTR, so that counts as success
    // and is not retried.
    if (::close(descriptor) != 0 && errno != EINTR) return std::unexpected(errno);
    return {};
}

} // namespace velto
