/*
 * Committed edits enter a bounded ring on the caller's thread and leave it on a serial writer
 * queue, which appends them as frames to the recovery journal and flushes them after a delay.
 * `record` checks and queues a mutation, `drain` shapes and appends it, and `durableFlush` makes
 * it durable. `stateLock` guards the ring and the flags both sides read, and it is released during
 * file work. The first failure is final: it empties the ring, has the writer cut back and close
 * the file, and then reaches the handler on the main queue. `keepBase` must be called before the
 * edits that need the copy, because queue order alone puts the copy ahead of their frames.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <limits>

#include "desktop/recovery/RecoveryFolder.hpp"
#include "desktop/recovery/VeltoMacEditRecovery.hpp"
#include "desktop/recovery/VeltoMacEditRecoveryCore.hpp"
#include "desktop/recovery/VeltoRecoveryBaseCopy.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto {

namespace {

using Format = VeltoRecoveryJournalFormat;
using Core = VeltoMacEditRecovery::Core;

constexpr int64_t ringSize = static_cast<int64_t>(Format::maximumPendingTransactions);

std::string unavailable(const std::string& text) { return "Crash recovery is unavailable: " + text + ". Save the document now."; }
std::string unavailableBecause(const std::string& reason) {
    return "Crash recovery is unavailable because " + reason + ". Save the document now.";
}
std::string stopped(const std::string& description) {
    return "Crash recovery stopped: " + description + ". Save the document now.";
}

// The records' replaced ranges and replacement lengths, for validation.
struct RecordSpan {
    ByteRange range;
    uint64_t length;
};

// Computes the exact length of the frame these edits would make, or returns the reason they cannot
// form one. Edits must run from the end of the text to its start, so that applying one leaves the
// offsets of the next unchanged: [10,12) then [4,10) passes, since 10 does not exceed the previous
// lower bound of 10, while [4,10) then [10,12) is refused.
template <typename Edits, typename Length>
std::optional<std::string> validate(const Edits& edits, Length lengthOf, uint64_t& frameLength) {
    if (edits.empty()) return "a recovery transaction contains no edits";
    if (edits.size() > Format::maximumEditsPerTransaction) return "one recovery transaction exceeds 65536 edits";
    uint64_t previousLower = std::numeric_limits<uint64_t>::max();
    frameLength = Format::minimumFrameBytes;
    for (const auto& edit : edits) {
        if (edit.replacedRange.upperBound < edit.replacedRange.lowerBound ||
            edit.replacedRange.upperBound > previousLower) {
            return "a recovery transaction is not descending and non-overlapping";
        }
        previousLower = edit.replacedRange.lowerBound;
        const uint64_t length = lengthOf(edit);
        // The length is compared alone first, so that the sum after it cannot wrap around.
        if (length > Format::maximumTransactionBytes ||
            frameLength + Format::recordHeadBytes + length > Format::maximumTransactionBytes) {
            return "one recovery transaction exceeds 64 MiB";
        }
        frameLength += Format::recordHeadBytes + length;
    }
    return std::nullopt;
}

// Head, each record and its bytes, trailer: plain appending writes. 0 or an
// error number (a write of 0 bytes counts as EIO).
int appendFrame(RecoverySystemCalls& calls, int descriptor, const VeltoRecoveryFrameShape& shape) {
    if (int failure = calls.writeFully(descriptor, encodeRecoveryFrameHead(shape)); failure != 0) return failure;
    for (const ByteEdit& edit : shape.edits) {
        if (int failure = calls.writeFully(descriptor, encodeRecoveryRecordHead(edit)); failure != 0) return failure;
        if (edit.replacement.empty()) continue;
        if (int failure = calls.writeFully(descriptor, edit.replacement); failure != 0) return failure;
    }
    return calls.writeFully(descriptor, encodeRecoveryFrameTrailer(shape));
}

} // namespace

// Walks the occupied slots so that each mutation is released, then leaves head and tail equal
// wherever the walk ends. Three entries from slot 1022 clear 1022, 1023 and 0 and leave both at 1.
// Equal indexes can also mean a full ring, so `pendingCount` is what tells the two apart.
void Core::emptyRing() {
    while (pendingCount > 0) {
        pending[static_cast<std::size_t>(pendingHead)].reset();
        pendingHead = (pendingHead + 1) % ringSize;
        --pendingCount;
    }
    pendingTail = pendingHead;
    pendingPayloadBytes = 0;
}

// Queues the handler at most once. Without a handler the flag stays unset, so a later call can
// still announce the failure.
void Core::announceLocked() {
    if (failureAnnounced || !terminalFailure || !failureHandler) return;
    failureAnnounced = true;
    mainQueue.async([handler = failureHandler, text = *terminalFailure] { handler(text); });
}

// Takes one entry at a time and drops the lock while writing, so `record` can go on queueing.
// `drainScheduled` is cleared under the same lock that saw the ring empty; otherwise an entry
// added in between would have no drain to write it. `flushAll` also calls this directly, so a
// drain queued earlier may find nothing left to do.
void Core::drain() {
    std::unique_lock lock(stateLock);
    while (!closed && !terminalFailure && pendingCount > 0) {
        Pending entry = std::move(*pending[static_cast<std::size_t>(pendingHead)]);
        pending[static_cast<std::size_t>(pendingHead)].reset();
        pendingHead = (pendingHead + 1) % ringSize;
        --pendingCount;
        pendingPayloadBytes -= entry.retainedBytes;
        lock.unlock();

        const RecoveryParkedReader readParked = [this](ParkedRun run) { return source->readParkedBytes(run); };
        auto shape = shapeRecoveryFrame(entry.mutation, entry.finalStateMatchesBase, entry.sequence, readParked);
        std::optional<std::string> failure;
        // The reasons are tried in order, and `appendFrame` runs only when the others do not
        // apply. Clamping `writeOffset` keeps the unsigned subtraction from wrapping. With a limit
        // of 256 MiB and 200 MiB written, a frame of 56 MiB still fits and a larger one ends the
        // journal.
        if (!shape) {
            failure = shape.error();
        } else if (Format::maximumJournalBytes -
                       std::min<uint64_t>(static_cast<uint64_t>(writeOffset), Format::maximumJournalBytes) <
                   shape->totalBytes) {
            failure = "the recovery file reached 256 MiB";
        } else if (descriptor < 0) {
            failure = VeltoEditRecoveryError::io(EBADF).description();
        } else if (int error = appendFrame(*calls, descriptor, *shape); error != 0) {
            failure = VeltoEditRecoveryError::io(error).description();
        }
        if (failure) {
            {
                // This scope ends before `failFromWriter`, which takes the same non-recursive
                // mutex itself.
                std::lock_guard again(stateLock);
                drainScheduled = false;
            }
            failFromWriter(stopped(*failure));
            return;
        }
        writeOffset += static_cast<int64_t>(shape->totalBytes);
        needsDurability = true;
        scheduleDurability();
        lock.lock();
    }
    drainScheduled = false;
}

// Lets one delayed flush cover all frames appended until it runs, instead of one fsync per frame.
void Core::scheduleDurability() {
    {
        std::lock_guard lock(stateLock);
        if (durabilityScheduled || closed || terminalFailure) return;
        durabilityScheduled = true;
    }
    writerQueue->asyncAfter(Format::durabilityDelay, [weak = weak_from_this()] {
        auto core = weak.lock();
        if (!core) return;
        {
            std::lock_guard lock(core->stateLock);
            // Cleared before the flush, so a frame appended later can schedule its own.
            core->durabilityScheduled = false;
            if (core->closed || core->terminalFailure) return;
        }
        core->durableFlush();
    });
}

void Core::durableFlush() {
    if (descriptor < 0 || !needsDurability) return;
    // Linux has no stronger flush than fsync.
    if (calls->fsyncRetrying(descriptor) != 0) {
        failFromWriter("Crash recovery could not be flushed (POSIX " + std::to_string(errno) + ").");
        return;
    }
    needsDurability = false;
}

// Writes what is queued and flushes it at once. A delayed flush still waiting then finds
// `needsDurability` false and does nothing.
void Core::flushAll() {
    drain();
    {
        std::lock_guard lock(stateLock);
        if (closed || terminalFailure) return;
    }
    durableFlush();
}

// Call without `stateLock` held. The failure is set here, so further edits are refused at once,
// but the descriptor belongs to the writer queue, so the cleanup is queued there. The handler is
// told only after the cleanup.
void Core::failFromCaller(const std::string& text) {
    {
        std::lock_guard lock(stateLock);
        if (terminalFailure) return;
        terminalFailure = text;
        emptyRing();
    }
    writerQueue->async([weak = weak_from_this()] {
        auto core = weak.lock();
        if (!core) return;
        core->cleanUpFile();
        std::lock_guard lock(core->stateLock);
        core->announceLocked();
    });
}

void Core::failFromWriter(const std::string& text) {
    {
        std::lock_guard lock(stateLock);
        if (terminalFailure) return;
        terminalFailure = text;
        emptyRing();
    }
    cleanUpFile();
    std::lock_guard lock(stateLock);
    announceLocked();
}

// Cuts the journal back to its header first, so that even a path that cannot be removed leaves no
// frames to replay. Setting `descriptor` to -1 makes a second call, such as a discard after a
// failure, do nothing.
void Core::cleanUpFile() {
    if (descriptor < 0) return;
    if (calls->ftruncate(descriptor, static_cast<off_t>(Format::headerBytes)) == 0) {
        calls->fsyncRetrying(descriptor);
        writeOffset = static_cast<int64_t>(Format::headerBytes);
        needsDurability = false;
    }
    // Remove the path only while it still names this journal.
    struct stat opened {};
    struct stat named {};
    if (calls->fstat(descriptor, &opened) == 0 && calls->lstat(filePath.c_str(), &named) == 0 &&
        S_ISREG(opened.st_mode) && S_ISREG(named.st_mode) && opened.st_nlink == 1 && named.st_nlink == 1 &&
        opened.st_uid == ::geteuid() && opened.st_uid == named.st_uid && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino && calls->unlink(filePath.c_str()) == 0) {
        // The copy goes only once the journal's own name is gone; the folder fsync then makes both
        // removals durable.
        VeltoRecoveryBaseCopy::remove(filePath);
        if (auto folder = openOwnedRecoveryFolder(folderPath, *calls)) {
            calls->fsyncRetrying(*folder);
            calls->close(*folder);
        }
    }
    calls->close(descriptor);
    descriptor = -1;
}

// True means the mutation was queued, not that it is on disk; a later write failure reaches only
// the handler and `flushDurably`. A mutation that cannot be queued ends the whole journal, since
// later frames would not apply to a text that lacks it.
bool VeltoMacEditRecovery::record(const EditorCommittedMutation& mutation, bool finalStateMatchesBase) {
    uint64_t frameLength = 0;
    std::optional<std::string> invalid;
    if (const auto* applied = mutation.applied()) {
        invalid = validate(applied->plan.edits, [](const ByteEdit& edit) { return uint64_t{edit.replacement.size()}; },
                           frameLength);
    } else if (const auto* parked = mutation.appliedParked()) {
        invalid = validate(parked->edits, [](const ParkedEdit& edit) { return edit.replacement.byteLength; }, frameLength);
    }
    if (invalid) {
        core_->failFromCaller(unavailable(*invalid));
        return false;
    }

    std::unique_lock lock(core_->stateLock);
    Core& core = *core_;
    if (core.closed || core.terminalFailure) return false;
    std::optional<std::string> reason;
    if (core.pendingCount >= ringSize) {
        reason = "the recovery queue reached 1024 transactions";
    } else if (static_cast<int64_t>(Format::maximumPendingPayloadBytes) - core.pendingPayloadBytes <
               static_cast<int64_t>(frameLength)) {
        reason = "the recovery queue reached 64 MiB";
    } else if (core.nextSequence == std::numeric_limits<uint64_t>::max()) {
        reason = "the recovery transaction sequence is exhausted";
    }
    if (reason) {
        // `failFromCaller` locks `stateLock` again, so it must be released here.
        lock.unlock();
        core.failFromCaller(unavailableBecause(*reason));
        return false;
    }
    // A number is used up only when an entry is really queued. The sequence therefore runs 1, 2, 3
    // without gaps, which decoding requires.
    core.pending[static_cast<std::size_t>(core.pendingTail)] =
        Core::Pending{core.nextSequence, mutation, finalStateMatchesBase, static_cast<int64_t>(frameLength)};
    core.pendingTail = (core.pendingTail + 1) % ringSize;
    ++core.pendingCount;
    core.pendingPayloadBytes += static_cast<int64_t>(frameLength);
    ++core.nextSequence;
    // A drain already queued or running will reach this entry before it clears the flag.
    if (core.drainScheduled) return true;
    core.drainScheduled = true;
    lock.unlock();
    writerQueue_->async([weak = std::weak_ptr<Core>(core_)] {
        if (auto locked = weak.lock()) locked->drain();
    });
    return true;
}

void VeltoMacEditRecovery::keepBase(std::shared_ptr<const VeltoMappedDocument> base) {
    std::promise<std::shared_ptr<const VeltoMappedDocument>> ready;
    ready.set_value(std::move(base));
    keepBase(ready.get_future().share(), std::nullopt);
}

void VeltoMacEditRecovery::keepBase(PendingBase base, std::optional<uint64_t> expectedBytes) {
    // Queued ahead of the frames recorded after this call: the writer appends
    // none of them before the copy and its name are durable.
    writerQueue_->async([weak = std::weak_ptr<Core>(core_), base = std::move(base), expectedBytes] {
        auto core = weak.lock();
        if (!core) return;
        const std::function<bool()> stopped = [&core] {
            std::lock_guard lock(core->stateLock);
            return core->closed || core->terminalFailure.has_value();
        };
        // A base still being made holds the frames behind it; a discard or
        // a failure ends the wait.
        while (base.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            if (stopped()) return;
        }
        if (stopped()) return;
        std::shared_ptr<const VeltoMappedDocument> bytes;
        try {
            bytes = base.get();
        } catch (const std::future_error&) {
            // Its maker went away without an answer: there is no copy to keep.
        }
        if (!bytes || (expectedBytes && static_cast<uint64_t>(bytes->byteCount()) != *expectedBytes)) return;
        const bool kept =
            VeltoRecoveryBaseCopy::keep(core->filePath, bytes->mappedBytes(), stopped, bytes->descriptor());
        // Bytes mapped from a file that shrank meanwhile may not be the base text, so even a
        // finished copy is removed.
        if (!kept || bytes->wasTruncated()) VeltoRecoveryBaseCopy::remove(core->filePath);
    });
}

// Waits for the writer and reports whether the journal has failed. After `discard` it returns true
// without flushing anything.
bool VeltoMacEditRecovery::flushDurably() {
    writerQueue_->sync([core = core_] { core->flushAll(); });
    std::lock_guard lock(core_->stateLock);
    return !core_->terminalFailure;
}

void VeltoMacEditRecovery::requestDurableFlush() {
    writerQueue_->async([weak = std::weak_ptr<Core>(core_)] {
        if (auto core = weak.lock()) core->flushAll();
    });
}

// Puts a new status-change time into the header when the content identity is unchanged. Frames are
// flushed first, and the file keeps its name, although that name was built from an identity hash.
bool VeltoMacEditRecovery::rebaseBaseIdentity(const VeltoRecoveryBaseIdentity& identity) {
    Core& core = *core_;
    if (!identity.hasSameContentIdentity(core.baseIdentity)) return false;
    if (identity.statusChangeSeconds == core.baseIdentity.statusChangeSeconds &&
        identity.statusChangeNanoseconds == core.baseIdentity.statusChangeNanoseconds) {
        return true;
    }
    if (!flushDurably()) return false;
    bool rewritten = false;
    writerQueue_->sync([&] {
        {
            std::lock_guard lock(core.stateLock);
            // Edits may have been recorded since the flush; the header is then left alone and the
            // call returns false.
            if (core.closed || core.terminalFailure || core.pendingCount > 0) return;
        }
        if (core.descriptor < 0) return;
        // pwrite on an appending descriptor appends on Linux: clear O_APPEND
        // around the positioned write so the header lands at offset 0.
        const int flags = core.calls->fcntl(core.descriptor, F_GETFL, 0);
        if (flags < 0 || core.calls->fcntl(core.descriptor, F_SETFL, flags & ~O_APPEND) != 0) return;
        const int failure =
            core.calls->writeFullyAt(core.descriptor, encodeRecoveryHeader({core.pathHash, identity}), 0);
        const bool restored = core.calls->fcntl(core.descriptor, F_SETFL, flags) == 0;
        if (failure != 0 || !restored || core.calls->fsyncRetrying(core.descriptor) != 0) return;
        rewritten = true;
    });
    if (rewritten) core.baseIdentity = identity;
    return rewritten;
}

// `closed` is set first so that a running drain stops after its current frame. The wait then
// ensures that the cleanup has run when this returns.
void VeltoMacEditRecovery::discard() {
    {
        std::lock_guard lock(core_->stateLock);
        core_->closed = true;
        core_->emptyRing();
    }
    writerQueue_->sync([core = core_] { core->cleanUpFile(); });
}

} // namespace velto
