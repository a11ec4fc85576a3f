/*
 * Saves through a temporary file in the target's own folder, working by descriptor and plain name,
 * so the whole save stays in the folder opened first. The order carries the guarantee: write, copy
 * metadata, sync the file, compare the disk with the expected state, exchange the names, check
 * what was displaced, remove it, sync the folder. SaveFiles holds both descriptors and the
 * temporary name throughout.
 */
#include "desktop/documents/VeltoMacGuardedSave.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>

#include <array>
#include <optional>
#include <cerrno>
#include <string>

#include "desktop/documents/FileMetadataCopy.hpp"

namespace velto::VeltoMacGuardedSave {

namespace {

using Unexpected = std::unexpected<VeltoGuardedSaveError>;

Unexpected posixFailure(int error) { return Unexpected(VeltoGuardedSaveError::posixFailure(error)); }

// The folder and temporary file of one save.
class SaveFiles {
public:
    explicit SaveFiles(DocumentFileSystemCalls& calls) : calls_(calls) {}
    // Closes only: a return after the temporary file was created leaves it on disk unless cleanUp
    // ran first.
    ~SaveFiles() { close(); }
    SaveFiles(const SaveFiles&) = delete;
    SaveFiles& operator=(const SaveFiles&) = delete;

    int folder = -1;
    int temporary = -1;
    std::string temporaryName;

    // Removes the temporary name (result ignored) and closes both descriptors.
    void cleanUp() {
        // The name stays empty until this save has created the file, so an earlier failure cannot
        // remove a file of another save. The removal needs the folder descriptor and so comes
        // before close.
        if (folder >= 0 && !temporaryName.empty()) calls_.unlinkat(folder, temporaryName.c_str(), 0);
        close();
    }
    // Closes both descriptors and removes nothing.
    void close() {
        if (temporary >= 0) calls_.close(temporary);
        if (folder >= 0) calls_.close(folder);
        temporary = -1;
        folder = -1;
    }

private:
    DocumentFileSystemCalls& calls_;
};

struct Target {
    std::string folder;
    std::string name;
};

// An absolute path whose last component is a nameable file.
std::optional<Target> splitTarget(std::string_view path) {
    // A NUL would cut the path short at c_str(), and the save would reach another file than the
    // one named.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return std::nullopt;
    const std::size_t slash = path.rfind('/');
    const std::string_view name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    // "/notes/a.md" gives "/notes" and "a.md"; "/a.md" has its slash at 0 and gives "/", where the
    // substring would be empty. "/notes/" was refused above for its empty name.
    return Target{slash == 0 ? std::string("/") : std::string(path.substr(0, slash)), std::string(name)};
}

VeltoExternalFileChangeError changeError(bool replacementConfirmed) {
    return replacementConfirmed ? VeltoExternalFileChangeError::changedAgainBeforeReplace
                                : VeltoExternalFileChangeError::changedBeforeSave;
}

} // namespace

std::string temporaryName() {
    std::array<uint8_t, 16> bytes{};
    // getrandom may be interrupted or return fewer bytes than asked; the loop asks again for the
    // rest.
    for (std::size_t got = 0; got < bytes.size();) {
        const ssize_t read = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (read > 0) got += static_cast<std::size_t>(read);
    }
    // Only the high bits are fixed: 0x9C becomes 0x4C here, and 0x7F becomes 0xBF in byte 8.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80); // variant 1
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string name(temporaryPrefix);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 group the 32 digits as 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10) name += '-';
        name += hex[bytes[i] >> 4];
        name += hex[bytes[i] & 0x0F];
    }
    name += temporarySuffix;
    return name;
}

std::expected<void, VeltoGuardedSaveError>
write(std::string_view fileSystemPath, const VeltoExternalDiskState& expecting, bool replacementConfirmed,
      uint16_t permissions, bool copiesMetadata, const ContentsWriter& contents,
      const std::function<void()>& beforeExchange, DocumentFileSystemCalls& calls, VeltoGuardedSaveExchange* exchanged) {
    const auto target = splitTarget(fileSystemPath);
    if (!target) return Unexpected(VeltoGuardedSaveError::invalidFileName());
    const bool replacesFile = expecting.kind() == VeltoExternalDiskState::Kind::file;
    const VeltoGuardedSaveError changed = VeltoGuardedSaveError::changed(changeError(replacementConfirmed));

    SaveFiles files(calls);
    files.folder = calls.open(target->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (files.folder < 0) return posixFailure(errno);

    // A file that takes the replaced file's mode stays owner-only until then.
    const mode_t mode = copiesMetadata && replacesFile ? 0600 : permissions;
    // O_EXCL fails on an existing name, so the descriptor can only be of a file this save made.
    // EEXIST alone earns another name; other errors end the save.
    for (int attempt = 0; attempt < temporaryNameAttempts && files.temporary < 0; ++attempt) {
        std::string name = temporaryName();
        files.temporary =
            calls.openat(files.folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (files.temporary >= 0) {
            files.temporaryName = std::move(name);
        } else if (errno != EEXIST) {
            return posixFailure(errno);
        }
    }
    if (files.temporary < 0) return posixFailure(EEXIST);

    if (auto written = contents(files.temporary); !written) {
        files.cleanUp();
        return Unexpected(VeltoGuardedSaveError::contentsFailure(written.error()));
    }

    // Taken after the contents are written and before metadata is copied, so the times put back by
    // futimens below are those of the new contents.
    struct stat temporaryStatus {};
    if (calls.fstat(files.temporary, &temporaryStatus) != 0) {
        // Kept first, because the calls in cleanUp can overwrite errno.
        const int failure = errno;
        files.cleanUp();
        return posixFailure(failure);
    }

    if (replacesFile && copiesMetadata) {
        const int old =
            calls.openat(files.folder, target->name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        int failure = old < 0 ? errno : FileMetadataCopy::copy(calls, old, files.temporary, temporaryStatus);
        if (failure == 0) {
            const struct timespec times[2] = {temporaryStatus.st_atim, temporaryStatus.st_mtim};
            if (calls.futimens(files.temporary, times) != 0) failure = errno;
        }
        if (old >= 0) calls.close(old);
        if (failure != 0) {
            files.cleanUp();
            return posixFailure(failure);
        }
    }

    // The contents must be on disk before the rename: otherwise a crash could leave the target's
    // name on a file whose data was never stored.
    if (calls.fsync(files.temporary) != 0) {
        const int failure = errno;
        files.cleanUp();
        return posixFailure(failure);
    }

    // Looks only after the slow writing and syncing, to keep the gap before the rename short. A
    // file replaced within that gap is left to the check of the displaced file.
    if (VeltoExternalDiskState::inspectAt(files.folder, target->name, calls) != expecting) {
        files.cleanUp();
        return Unexpected(changed);
    }

    if (beforeExchange) beforeExchange();

    unsigned int exchange = 0;
    // RENAME_EXCHANGE needs both names to exist and RENAME_NOREPLACE needs the target's to be
    // free, so the kernel itself rechecks presence at the moment of the rename.
    switch (expecting.kind()) {
    case VeltoExternalDiskState::Kind::file: exchange = RENAME_EXCHANGE; break;
    case VeltoExternalDiskState::Kind::missing: exchange = RENAME_NOREPLACE; break;
    // The comparison above passes when the disk still shows such a state, so the refusal has to be
    // made here.
    case VeltoExternalDiskState::Kind::unavailable:
    case VeltoExternalDiskState::Kind::unsafe:
        files.cleanUp();
        return Unexpected(VeltoGuardedSaveError::changed(VeltoExternalFileChangeError::replacementCannotBeAuthorized));
    }
    std::optional<VeltoRecoveryBaseIdentity> beforeExchangeIdentity;
    if (exchanged) {
        auto identity = VeltoRecoveryBaseIdentity::inspect(files.temporary, calls);
        if (!identity) {
            // Only an io error carries a system error number; a descriptor that is not of a
            // regular file is reported as EIO.
            const int failure = identity.error().code == VeltoEditRecoveryError::Code::io ? identity.error().errorNumber : EIO;
            files.cleanUp();
            return posixFailure(failure);
        }
        beforeExchangeIdentity = *identity;
    }
    // Both names are plain components of the folder: the rename follows no link.
    if (calls.renameat2(files.folder, files.temporaryName.c_str(), files.folder, target->name.c_str(), exchange) != 0) {
        const int failure = errno;
        files.cleanUp();
        // EEXIST means something appeared at a path expected to be missing, ENOENT that a name to
        // be exchanged is gone: lost races, not system failures.
        if (failure == EEXIST || failure == ENOENT) return Unexpected(changed);
        return posixFailure(failure);
    }
    // Read at once: the shorter the gap, the less another program can slip in.
    std::optional<VeltoRecoveryBaseIdentity> afterExchangeIdentity;
    if (exchanged) {
        if (auto identity = VeltoRecoveryBaseIdentity::inspect(files.temporary, calls)) afterExchangeIdentity = *identity;
    }

    if (replacesFile) {
        // The temporary name now holds the displaced file: it must be the one the checks saw.
        const auto displaced = VeltoExternalDiskState::inspectAt(files.folder, files.temporaryName, calls);
        // Status-change time is left out because the rename itself may update it; a full
        // comparison could then reject the right file.
        if (displaced.kind() != VeltoExternalDiskState::Kind::file ||
            !displaced.identity().hasSameContentIdentity(expecting.identity())) {
            // Swaps the names back, so the displaced file returns to the target and cleanUp
            // removes the new one. If the swap fails, the temporary name may hold the only copy of
            // the displaced version, so close leaves it there.
            if (calls.renameat2(files.folder, files.temporaryName.c_str(), files.folder, target->name.c_str(),
                                RENAME_EXCHANGE) != 0) {
                const int failure = errno;
                files.close();
                return posixFailure(failure);
            }
            calls.fsync(files.folder);
            files.cleanUp();
            return Unexpected(changed);
        }
        if (calls.unlinkat(files.folder, files.temporaryName.c_str(), 0) != 0) {
            const int failure = errno;
            files.cleanUp(); // one more removal, result ignored
            return posixFailure(failure);
        }
        files.temporaryName.clear();
    }

    const int synced = calls.fsync(files.folder);
    // Read before close, which can overwrite it; it has a meaning only when the sync failed.
    const int failure = errno;
    files.close();
    if (synced != 0) return posixFailure(failure);
    // An identity that could not be read after the exchange counts as touched.
    if (exchanged) {
        // The earlier identity is set whenever `exchanged` was given, so the dereference holds.
        // Real nanoseconds lie in 0 to 999999999, so -1 makes the two identities differ even
        // though the rest is copied.
        VeltoRecoveryBaseIdentity after = afterExchangeIdentity.value_or(*beforeExchangeIdentity);
        if (!afterExchangeIdentity) after.modificationNanoseconds = -1;
        *exchanged = VeltoGuardedSaveExchange{*beforeExchangeIdentity, after};
    }
    return {};
}

} // namespace velto::VeltoMacGuardedSave
