#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "desktop/documents/VeltoEditRecoveryError.hpp"
#include "desktop/documents/VeltoRecoveryBaseIdentity.hpp"
#include "desktop/recovery/RecoverySystemCalls.hpp"
#include "desktop/recovery/VeltoRecoveryJournalFormat.hpp"
#include "desktop/recovery/VeltoRecoveryOpenOutcome.hpp"
#include "editor/editing/EditorCommittedMutation.hpp"
#include "editor/editing/EditorEditPath.hpp"
#include "platform/dispatch/Scheduler.hpp"
#include "platform/files/Folders.hpp"

namespace velto {

class SerialQueue;
class VeltoMappedDocument;

// Where a journal finds its folder, its system calls and its clock.
struct VeltoRecoveryEnvironment {
    std::shared_ptr<RecoverySystemCalls> calls = RecoverySystemCalls::standard();
    // VELTO_RECOVERY_ROOT, XDG_STATE_HOME and the home folder.
    Folders::Sources folders;
    // The main queue (failure callbacks) and the clock of the durability
    // delay; the Qt event loop's when empty.
    std::shared_ptr<Scheduler> scheduler;
};

// The crash-recovery journal of one open document: one locked, append-only
// file per document path and disk version, holding one frame per committed
// transaction since that version was read or saved.
//
// The caller's thread only validates a transaction and stores it in a ring of
// 1024 slots under `stateLock`; a serial writer queue encodes and appends the
// frames and makes them durable 2.0 seconds later. The first problem that
// would leave the journal incomplete ends recording for good: the file is
// emptied and removed, and `onFailure` hears it once, on the main queue.
class VeltoMacEditRecovery {
public:
    using Format = VeltoRecoveryJournalFormat;
    static constexpr uint64_t maximumEditsPerTransaction = Format::maximumEditsPerTransaction;
    static constexpr uint64_t maximumTransactionBytes = Format::maximumTransactionBytes;
    static constexpr uint64_t maximumPendingTransactions = Format::maximumPendingTransactions;
    static constexpr uint64_t maximumPendingPayloadBytes = Format::maximumPendingPayloadBytes;
    static constexpr uint64_t maximumJournalBytes = Format::maximumJournalBytes;
    static constexpr double durabilityDelay = Format::durabilityDelay;
    using FrameShape = VeltoRecoveryFrameShape;
    using DecodedFrame = VeltoRecoveryDecodedFrame;
    using DecodedFrameResult = VeltoRecoveryDecodedFrameResult;
    using FailureCallback = std::function<void(const std::string& failure)>;

    // Finds, locks and replays the journal of `documentPath` at `baseIdentity`
    // onto `editPath` (which holds the freshly loaded text), sweeps header-only
    // journals of other versions of the path and counts the ones it keeps.
    // `replayExisting` false starts afresh; `ignoringJournalsAt` names journals
    // the caller still owns. Connect the commit callback to `record` only
    // after this returns.
    static std::expected<std::unique_ptr<VeltoMacEditRecovery>, VeltoEditRecoveryError>
    attach(std::string_view documentPath, const VeltoRecoveryBaseIdentity& baseIdentity, EditorEditPath& editPath,
           const std::optional<std::string>& recoveryRoot, bool replayExisting,
           std::span<const std::string> ignoringJournalsAt = {}, VeltoRecoveryEnvironment environment = {});

    // Releasing closes the descriptor and leaves the file for the next launch.
    ~VeltoMacEditRecovery();
    VeltoMacEditRecovery(const VeltoMacEditRecovery&) = delete;
    VeltoMacEditRecovery& operator=(const VeltoMacEditRecovery&) = delete;

    const std::string& filePath() const;
    VeltoRecoveryBaseIdentity baseIdentity() const;
    uint64_t pathHash() const;
    const VeltoRecoveryOpenOutcome& openOutcome() const;

    // Queues a committed transaction; false once recording has ended
    // (discarded or failed) or when this transaction ended it.
    bool record(const EditorCommittedMutation& mutation, bool finalStateMatchesBase);
    // Writes `base`, the whole disk version the journal's edits apply to, as
    // the journal's base copy (VeltoRecoveryBaseCopy) on the writer queue,
    // ahead of every frame recorded after this call; returns at once.
    void keepBase(std::shared_ptr<const VeltoMappedDocument> base);
    // The same for a base still being made elsewhere: the writer waits for it
    // (frames recorded later wait behind it) and keeps it when it holds
    // `expectedBytes`; a base that never comes leaves no copy.
    using PendingBase = std::shared_future<std::shared_ptr<const VeltoMappedDocument>>;
    void keepBase(PendingBase base, std::optional<uint64_t> expectedBytes);
    // Writes everything queued and makes it durable; true unless recording failed.
    bool flushDurably();
    // The same, on the writer queue, without waiting.
    void requestDurableFlush();
    // Adopts a new status-change time of the same file version; false for
    // another version or when the header cannot be rewritten.
    bool rebaseBaseIdentity(const VeltoRecoveryBaseIdentity& identity);
    // Ends the journal and removes its file.
    void discard();

    std::optional<std::string> failureDescription() const;
    FailureCallback onFailure() const;
    // A failure that happened before a callback was installed is delivered
    // to it, once.
    void setOnFailure(FailureCallback callback);
    int64_t pendingTransactionCount() const;

    // Runs `task` on the writer queue (tests hold the writer with it).
    void asyncOnWriterQueueForTesting(std::function<void()> task);

    struct Core;

private:
    VeltoMacEditRecovery(std::shared_ptr<Core> core, std::unique_ptr<SerialQueue> writerQueue);

    // Declared first, destroyed last: the queue finishes its work before the
    // state it works on goes.
    std::shared_ptr<Core> core_;
    std::unique_ptr<SerialQueue> writerQueue_;
};

} // namespace velto
