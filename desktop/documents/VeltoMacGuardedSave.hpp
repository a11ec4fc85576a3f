#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string_view>

#include "desktop/documents/DocumentFileSystemCalls.hpp"
#include "desktop/documents/VeltoExternalDiskState.hpp"
#include "desktop/documents/VeltoGuardedSaveError.hpp"
#include "desktop/documents/VeltoRecoveryBaseIdentity.hpp"

namespace velto {

// The new file's identity read from the writer's own descriptor just before
// and just after the exchange: a difference other than the status-change time
// means another program touched the file in between.
struct VeltoGuardedSaveExchange {
    VeltoRecoveryBaseIdentity beforeExchange;
    VeltoRecoveryBaseIdentity afterExchange;
    friend bool operator==(const VeltoGuardedSaveExchange&, const VeltoGuardedSaveExchange&) = default;
};

// Writes a whole file so that no version on disk is lost or silently
// overwritten: the new bytes go to an exclusive temporary file beside the
// target, and only while the target is still exactly the expected state are
// the two exchanged in one atomic rename; the displaced file is verified and
// removed. Synchronous and free of shared state; any thread.
namespace VeltoMacGuardedSave {

// Permissions of the files callers write: rw-r--r--.
inline constexpr uint16_t defaultPermissions = 0644;
// Temporary names: prefix + upper-case UUID + suffix, 52 bytes in all.
inline constexpr std::string_view temporaryPrefix = ".velto-save-";
inline constexpr std::string_view temporarySuffix = ".tmp";
// Fresh names tried before a save gives up with EEXIST.
inline constexpr int temporaryNameAttempts = 16;

// Writes the complete new contents into the descriptor of the temporary file.
using ContentsWriter = std::function<std::expected<void, VeltoSaveContentsError>(int32_t descriptor)>;

// Replaces the file at the absolute `fileSystemPath` with what `contents`
// writes, provided the path still shows `expecting` (a `file` is exchanged,
// a `missing` path receives the file only if nothing appeared there;
// `unavailable` and `unsafe` are never replaced). `replacementConfirmed`
// picks which change error a race gives. The temporary file is created with
// `permissions`, or owner-only when it will take the replaced file's metadata
// (`copiesMetadata`: owner, "user." attributes, access ACL and mode, with
// fresh timestamps). `beforeExchange` runs once after the final check, just
// before the exchange. `exchanged`, when given, receives the new file's
// identity around the exchange once it is in place.
//
// On failure the target is unchanged and no temporary file is left, except
// after a failed removal of the displaced file or a failed folder sync (the
// new contents are then in place), and after a failed swap-back (nothing is
// removed, so no version is lost).
std::expected<void, VeltoGuardedSaveError> write(std::string_view fileSystemPath,
                                                 const VeltoExternalDiskState& expecting, bool replacementConfirmed,
                                                 uint16_t permissions, bool copiesMetadata,
                                                 const ContentsWriter& contents,
                                                 const std::function<void()>& beforeExchange = {},
                                                 DocumentFileSystemCalls& calls = *DocumentFileSystemCalls::standard(),
                                                 VeltoGuardedSaveExchange* exchanged = nullptr);

// A fresh temporary name for the target's folder.
std::string temporaryName();

} // namespace VeltoMacGuardedSave

} // namespace velto
