/*
 * Reads a downloaded archive whole into memory through one descriptor and checks its signature
 * with libsodium. File type and size come first, then the lengths of signature and key, so that
 * memory is reserved only for a file of the announced size within the limit. Trouble with the file
 * gives an archive failure, a bad key or signature a signature failure.
 */
#include "desktop/updatecore/VeltoUpdateArchiveSignature.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <sodium.h>

#include "desktop/updatecore/VeltoUpdateLimits.hpp"

namespace velto::VeltoUpdateArchiveSignature {

namespace {

std::unexpected<VeltoUpdateFailure> archive(const char* sentence) {
    return std::unexpected(VeltoUpdateFailure(VeltoUpdateFailure::Kind::archive, sentence));
}

std::unexpected<VeltoUpdateFailure> signatureFailure(const char* sentence) {
    return std::unexpected(VeltoUpdateFailure(VeltoUpdateFailure::Kind::signature, sentence));
}

bool sodiumReady() {
    // sodium_init returns 1 when the library was already set up, so only a negative value is a
    // failure; the static runs it once.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Reads exactly `size` bytes; a read error or an early end is false. The
// file is read, not mapped: a mapped file that another process truncates
// would raise SIGBUS.
bool readWhole(int descriptor, uint8_t* bytes, std::size_t size) {
    std::size_t collected = 0;
    while (collected < size) {
        const ssize_t count = ::read(descriptor, bytes + collected, size - collected);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        collected += static_cast<std::size_t>(count);
    }
    return true;
}

} // namespace

std::expected<void, VeltoUpdateFailure> verify(const std::string& archivePath, uint64_t expectedSize,
                                               std::span<const uint8_t> signature,
                                               std::span<const uint8_t> publicKey) {
    // O_NOFOLLOW refuses a link as the last path component, and O_NONBLOCK keeps the open from
    // waiting on a FIFO, which the S_ISREG test then turns away.
    const int descriptor = ::open(archivePath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return archive("The downloaded update archive is unavailable.");
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return archive("The downloaded update archive is unavailable.");
    if (!S_ISREG(status.st_mode) || static_cast<uint64_t>(status.st_size) != expectedSize ||
        expectedSize > VeltoUpdateLimits::archiveBytes)
        return archive("The downloaded update archive has the wrong size.");
    // libsodium takes bare pointers and reads 64 and 32 bytes from them, so the lengths must be
    // right before any call.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return signatureFailure("The update signing material is malformed.");
    // Fresh pages, not zeroed first: the read fills every byte.
    const auto size = static_cast<std::size_t>(expectedSize);
    // A failed allocation gives null and so an archive failure instead of an exception.
    const std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
    if (!bytes || !readWhole(descriptor, bytes.get(), size))
        return archive("The downloaded update archive could not be read.");
    // Refuses a key that is no proper curve point before it is used to verify.
    if (!sodiumReady() || crypto_core_ed25519_is_valid_point(publicKey.data()) != 1)
        return signatureFailure("The embedded update public key is invalid.");
    if (crypto_sign_verify_detached(signature.data(), bytes.get(), size, publicKey.data()) != 0)
        return signatureFailure("The update archive failed Ed25519 verification.");
    return {};
}

} // namespace velto::VeltoUpdateArchiveSignature
