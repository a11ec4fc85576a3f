/*
 * Chooses the folder for the recovery journals, creates the levels that are missing and checks its
 * owner before answering its path. The chosen path is standardized first, so the folders are made
 * and opened under the same text. The folder is then reopened through openOwnedRecoveryFolder,
 * which hands its caller a descriptor to close.
 */
#include "desktop/recovery/RecoveryFolder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "desktop/recovery/StandardizedPath.hpp"

namespace velto {

namespace {

constexpr mode_t folderMode = 0700;

// mkdir -p with mode 0700 for every folder it makes.
std::expected<void, VeltoEditRecoveryError> makeFolders(const std::string& path, RecoverySystemCalls& calls) {
    // For "/a/b" the prefixes are "/a" and "/a/b": the search starts at 1 to skip the root slash,
    // and npos both selects the whole path and ends the loop.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (calls.mkdir(prefix.c_str(), folderMode) != 0 && errno != EEXIST) {
            return std::unexpected(VeltoEditRecoveryError::io(errno));
        }
        if (slash == std::string::npos) return {};
    }
}

} // namespace

std::expected<int, VeltoEditRecoveryError> openOwnedRecoveryFolder(const std::string& path, RecoverySystemCalls& calls) {
    const int folder = calls.open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        const int error = errno;
        // A link or a plain file as the last component gives ELOOP or ENOTDIR; both become EACCES,
        // the same answer as for another user's folder.
        return std::unexpected(VeltoEditRecoveryError::io(error == ELOOP || error == ENOTDIR ? EACCES : error));
    }
    struct stat status {};
    if (calls.fstat(folder, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        calls.close(folder);
        return std::unexpected(VeltoEditRecoveryError::io(EACCES));
    }
    return folder;
}

std::expected<std::string, VeltoEditRecoveryError>
prepareRecoveryFolder(const std::optional<std::string>& recoveryRoot, const Folders::Sources& folders,
                      RecoverySystemCalls& calls) {
    std::string path;
    if (recoveryRoot) {
        path = *recoveryRoot;
    } else if (auto variable = folders.environment("VELTO_RECOVERY_ROOT"); variable && !variable->empty()) {
        path = *variable;
    } else if (auto state = Folders::state(folders)) {
        path = *state + "/Velto/Recovery";
    } else {
        return std::unexpected(VeltoEditRecoveryError::io(ENOENT));
    }
    // An empty recoveryRoot ends here instead of falling back to the environment; standardized, it
    // would become the working folder.
    if (path.empty()) return std::unexpected(VeltoEditRecoveryError::io(ENOENT));
    path = standardizePath(path);
    if (auto made = makeFolders(path, calls); !made) return std::unexpected(made.error());

    auto folder = openOwnedRecoveryFolder(path, calls);
    if (!folder) return std::unexpected(folder.error());
    const int changed = calls.fchmod(*folder, folderMode);
    // Saved before close, which may overwrite errno.
    const int error = errno;
    calls.close(*folder);
    if (changed != 0) return std::unexpected(VeltoEditRecoveryError::io(error));
    // Linux keeps no backup-exclusion mark, so there is nothing more to set.
    return path;
}

} // namespace velto
