#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "desktop/documents/VeltoRecoveryBaseIdentity.hpp"

namespace velto {

// Beside a journal that holds edits, the text of the disk version the edits
// apply to: "base-" + the journal's hashes + ".vltb", mode 0600. After a crash
// followed by a change of the file on disk, the journal cannot be replayed
// onto the new text, but it still can onto this copy, so the typed text stays
// reachable. The copy goes with its journal.
namespace VeltoRecoveryBaseCopy {

// The copy's path for a journal's path.
std::string pathFor(const std::string& journalPath);

// Writes `bytes` as the copy of the journal at `journalPath` (temporary file,
// fsync, rename); false when it could not be written.
bool keep(const std::string& journalPath, std::span<const uint8_t> bytes);

// Removes the copy of a journal; a missing copy is fine.
void remove(const std::string& journalPath);

// The text of an older version with its journal's edits applied.
struct RecoveredText {
    std::string journalPath;
    std::string text;
};

// Every journal of `pathHash` in `folder` for a version other than `current`
// that holds at least one complete edit, is not held by another window and
// has a copy of its base of the right size: the text its edits produce.
std::vector<RecoveredText> recoverOlderVersions(const std::string& folder, uint64_t pathHash,
                                                const VeltoRecoveryBaseIdentity& current);

// Removes a journal whose text the user kept elsewhere, and its copy; false
// when another window holds the journal.
bool retire(const std::string& journalPath);

} // namespace VeltoRecoveryBaseCopy
} // namespace velto
