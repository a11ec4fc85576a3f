#pragma once

#include <expected>
#include <memory>
#include <string_view>

#include "desktop/documents/DocumentFileSystemCalls.hpp"
#include "desktop/documents/VeltoMacLiveEditSnapshotError.hpp"
#include "desktop/documents/VeltoRecoveryBaseIdentity.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto {

// The baseline of live edits: a private, read-only copy of exactly the
// expected version of a file, which stays valid however the file is rewritten
// afterwards. Synchronous and free of shared state; any thread.
namespace VeltoMacLiveEditSnapshot {

// Clones the file at `fileSystemPath` (a full copy where the file systems
// cannot clone) into an owner-only temporary file, maps that and removes its
// name, so the copy lives as long as the mapping. Two inspections of the path
// bracket the copy: unless both show `expecting`, and the copy holds its byte
// count, the capture fails with `changedDuringSnapshot`. A copy that fails
// gives `cloneUnavailable` with its error number. No temporary file is left
// on failure.
std::expected<std::shared_ptr<VeltoMappedDocument>, VeltoLiveEditSnapshotFailure>
capture(std::string_view fileSystemPath, const VeltoRecoveryBaseIdentity& expecting,
        DocumentFileSystemCalls& calls = *DocumentFileSystemCalls::standard());

} // namespace VeltoMacLiveEditSnapshot

} // namespace velto
