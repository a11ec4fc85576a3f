/*
 * Holds the teardown of an open journal and the access to its shared Core. The failure text, the
 * failure handler and the pending count are read under stateLock; the path, identity, hash and
 * open outcome are read without it. Tasks for the writer queue may still use the descriptor, so
 * the queue ends before the descriptor is closed.
 */
#include "desktop/recovery/VeltoMacEditRecovery.hpp"

#include "desktop/recovery/VeltoMacEditRecoveryCore.hpp"

namespace velto {

VeltoMacEditRecovery::VeltoMacEditRecovery(std::shared_ptr<Core> core, std::unique_ptr<SerialQueue> writerQueue)
    : core_(std::move(core)), writerQueue_(std::move(writerQueue)) {}

VeltoMacEditRecovery::~VeltoMacEditRecovery() {
    // Work already queued runs first; the descriptor closes with the state.
    writerQueue_.reset();
    if (core_->descriptor >= 0) {
        core_->calls->close(core_->descriptor);
        core_->descriptor = -1;
    }
}

const std::string& VeltoMacEditRecovery::filePath() const { return core_->filePath; }
VeltoRecoveryBaseIdentity VeltoMacEditRecovery::baseIdentity() const { return core_->baseIdentity; }
uint64_t VeltoMacEditRecovery::pathHash() const { return core_->pathHash; }
const VeltoRecoveryOpenOutcome& VeltoMacEditRecovery::openOutcome() const { return core_->openOutcome; }

std::optional<std::string> VeltoMacEditRecovery::failureDescription() const {
    std::lock_guard lock(core_->stateLock);
    return core_->terminalFailure;
}

VeltoMacEditRecovery::FailureCallback VeltoMacEditRecovery::onFailure() const {
    std::lock_guard lock(core_->stateLock);
    // Answers a copy, so the caller can run the handler without holding stateLock.
    return core_->failureHandler;
}

void VeltoMacEditRecovery::setOnFailure(FailureCallback callback) {
    std::lock_guard lock(core_->stateLock);
    core_->failureHandler = std::move(callback);
    // Storing and announcing under one hold of the lock leaves no gap in which a failure could
    // fall between the two.
    core_->announceLocked();
}

int64_t VeltoMacEditRecovery::pendingTransactionCount() const {
    std::lock_guard lock(core_->stateLock);
    return core_->pendingCount;
}

void VeltoMacEditRecovery::asyncOnWriterQueueForTesting(std::function<void()> task) {
    writerQueue_->async(std::move(task));
}

} // namespace velto
