#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velto {

// What attaching a journal found and replayed.
struct VeltoRecoveryOpenOutcome {
    int64_t replayedTransactions = 0;
    int64_t discardedTailBytes = 0;
    int64_t conflictingJournalCount = 0;
    // The flag of the last replayed frame; false when none was replayed.
    bool finalStateMatchesBase = false;
    std::optional<std::string> warning;

    // The replayed text differs from the file on disk: the document shows
    // itself as edited and restored from its journal.
    bool recoveredEdits() const { return replayedTransactions >= 1 && !finalStateMatchesBase; }

    friend bool operator==(const VeltoRecoveryOpenOutcome&, const VeltoRecoveryOpenOutcome&) = default;
};

} // namespace velto
