#pragma once

#include <cstdint>
#include <functional>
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
// fsync, rename, folder fsync), so the copy and its name are durable when it
// returns true; false when it could not be written or `stop` answered true
// between two slices of the write (then nothing new is left behind).
// With `cloneFrom`, a descriptor of a file holding exactly `bytes`, the copy
// shares that file's blocks where the file system can clone.
bool keep(const std::string& journalPath, std::span<const uint8_t> bytes,
          const std::function<bool()>& stop = {}, int cloneFrom = -1);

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
