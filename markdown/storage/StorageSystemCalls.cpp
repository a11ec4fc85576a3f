/*
 * Forwards storage's system calls to the platform and builds whole-buffer transfers on top of
 * them. The three looping helpers go through the virtual pread, pwrite and write, so an override
 * sees each partial transfer and can fail it. They turn errno into a returned error number, with 0
 * for success.
 */
#include "markdown/storage/StorageSystemCalls.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace velto {

namespace {

// Largest single transfer asked of the system; keeps every count inside
// ssize_t and off_t arithmetic.
constexpr std::size_t maximumTransfer = std::size_t{1} << 30;

} // namespace

ssize_t StorageSystemCalls::pread(int descriptor, void* buffer, std::size_t count, off_t offset) {
    return ::pread(descriptor, buffer, count, offset);
}

ssize_t StorageSystemCalls::pwrite(int descriptor, const void* buffer, std::size_t count, off_t offset) {
    return ::pwrite(descriptor, buffer, count, offset);
}

ssize_t StorageSystemCalls::write(int descriptor, const void* buffer, std::size_t count) {
    return ::write(descriptor, buffer, count);
}

int StorageSystemCalls::mkostemp(char* pathTemplate, int flags) { return ::mkostemp(pathTemplate, flags); }

int StorageSystemCalls::fsync(int descriptor) { return ::fsync(descriptor); }

int StorageSystemCalls::fchmod(int descriptor, mode_t mode) { return ::fchmod(descriptor, mode); }

int StorageSystemCalls::fcntl(int descriptor, int command, int argument) {
    return ::fcntl(descriptor, command, argument);
}

int StorageSystemCalls::unlink(const char* path) { return ::unlink(path); }

int StorageSystemCalls::close(int descriptor) { return ::close(descriptor); }

void* StorageSystemCalls::mapAnonymous(std::size_t length) {
    // A private anonymous mapping has no file behind it, hence descriptor -1 and offset 0.
    return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

int StorageSystemCalls::unmap(void* address, std::size_t length) { return ::munmap(address, length); }

// Each pass asks for what is still lacking, at `offset + done`. For 100 bytes of which the first
// call gives 60, the second asks for 40 at offset + 60. An empty buffer makes no call and answers
// 0.
int StorageSystemCalls::readFullyAt(int descriptor, std::span<uint8_t> buffer, uint64_t offset) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        std::size_t ask = std::min(buffer.size() - done, maximumTransfer);
        ssize_t got = pread(descriptor, buffer.data() + done, ask, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            // 0 means success to callers, so a failure that left errno at 0 is reported as EIO.
            return errno != 0 ? errno : EIO;
        }
        // Without this exit, end of file would loop forever, since `done` would stop growing.
        if (got == 0) return EIO;
        done += static_cast<std::size_t>(got);
    }
    return 0;
}

// On an error the bytes before `done` are already in the file; the caller learns only the error
// number.
int StorageSystemCalls::writeFullyAt(int descriptor, std::span<const uint8_t> bytes, uint64_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t ask = std::min(bytes.size() - done, maximumTransfer);
        ssize_t put = pwrite(descriptor, bytes.data() + done, ask, static_cast<off_t>(offset + done));
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno != 0 ? errno : EIO;
        }
        if (put == 0) return EIO;
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

// No offset is passed: each write moves the descriptor's own position, so the next pass carries on
// where the last one stopped.
int StorageSystemCalls::writeFully(int descriptor, std::span<const uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t ask = std::min(bytes.size() - done, maximumTransfer);
        ssize_t put = write(descriptor, bytes.data() + done, ask);
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno != 0 ? errno : EIO;
        }
        if (put == 0) return EIO;
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

const std::shared_ptr<StorageSystemCalls>& StorageSystemCalls::standard() {
    // Built on first use; C++ makes this initialization run once even when threads race to it.
    static const std::shared_ptr<StorageSystemCalls> calls = std::make_shared<StorageSystemCalls>();
    return calls;
}

} // namespace velto
