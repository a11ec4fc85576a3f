#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/recovery/VeltoMacEditRecovery.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "platform/dispatch/MainQueue.hpp"
#include "platform/dispatch/SerialQueue.hpp"

namespace velto {

// The state of one journal, shared with the work queued on its writer queue
// (which holds it weakly). Fields marked "lock" are guarded by `stateLock`;
// fields marked "writer" are touched only on the writer queue (or before the
// queue exists).
struct VeltoMacEditRecovery::Core : std::enable_shared_from_this<Core> {
    struct Pending {
        uint64_t sequence = 0;
        EditorCommittedMutation mutation;
        bool finalStateMatchesBase = false;
        int64_t retainedBytes = 0;
    };

    std::string filePath;
    std::string folderPath;
    VeltoRecoveryBaseIdentity baseIdentity;
    uint64_t pathHash = 0;
    VeltoRecoveryOpenOutcome openOutcome;
    std::shared_ptr<PieceTableMarkdownSource> source;
    std::shared_ptr<RecoverySystemCalls> calls;
    MainQueue mainQueue;
    SerialQueue* writerQueue = nullptr;  // owned by the journal; outlives every task

    mutable std::mutex stateLock;
    FailureCallback failureHandler;                    // lock
    std::vector<std::optional<Pending>> pending;       // lock; ring of 1024 slots
    int64_t pendingHead = 0, pendingTail = 0;          // lock
    int64_t pendingCount = 0, pendingPayloadBytes = 0; // lock
    uint64_t nextSequence = 1;                         // lock
    bool drainScheduled = false;                       // lock
    bool durabilityScheduled = false;                  // lock
    bool closed = false;                               // lock
    std::optional<std::string> terminalFailure;        // lock
    bool failureAnnounced = false;                     // lock

    int64_t writeOffset = 0;     // writer
    int descriptor = -1;         // writer
    bool needsDurability = false; // writer

    Core(std::shared_ptr<RecoverySystemCalls> calls, MainQueue mainQueue)
        : calls(std::move(calls)), mainQueue(std::move(mainQueue)),
          pending(static_cast<std::size_t>(Format::maximumPendingTransactions)) {}

    // Writer queue.
    void drain();
    void scheduleDurability();
    void durableFlush();
    void flushAll();
    void failFromWriter(const std::string& text);
    void cleanUpFile();
    // Caller's thread.
    void failFromCaller(const std::string& text);
    // Under `stateLock`.
    void emptyRing();
    void announceLocked();
};

} // namespace velto
