#pragma once

#include <expected>
#include <optional>
#include <string>

#include "desktop/documents/VeltoEditRecoveryError.hpp"
#include "desktop/recovery/RecoverySystemCalls.hpp"
#include "platform/files/Folders.hpp"

namespace velto {

// The folder of the recovery journals: `recoveryRoot` when given, else
// $VELTO_RECOVERY_ROOT when set and not empty, else "Velto/Recovery" in the
// state folder. Missing folders are made with mode 0700. The folder itself
// is opened without following a link and must be a folder of the effective
// user (else io(EACCES)); its mode is then set to 0700 through the same
// descriptor. Answers the standardized path.
std::expected<std::string, VeltoEditRecoveryError>
prepareRecoveryFolder(const std::optional<std::string>& recoveryRoot, const Folders::Sources& folders,
                      RecoverySystemCalls& calls);

// Opens a folder of the effective user for fsync or folder-relative work:
// read-only, no link, io(EACCES) for a link or another owner's folder.
std::expected<int, VeltoEditRecoveryError> openOwnedRecoveryFolder(const std::string& path, RecoverySystemCalls& calls);

} // namespace velto
