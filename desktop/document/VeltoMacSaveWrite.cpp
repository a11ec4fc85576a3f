/*
 * Performs one guarded write of a frozen text and hands its result across threads. run() and
 * finish() both try claim(), which moves the stage from queued to running under the lock, so a
 * single caller performs the write. A caller of finish() that comes second sleeps until perform()
 * has stored the result and wakes it.
 */
#include "desktop/document/VeltoMacSaveWrite.hpp"

#include <cerrno>

#include "desktop/document/VeltoMacDocumentErrors.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"

namespace velto {

void VeltoMacSaveWrite::run() {
    if (claim()) perform();
}

const VeltoMacSaveWrite::Result& VeltoMacSaveWrite::finish() {
    if (claim()) perform();
    std::unique_lock guard(lock_);
    finished_.wait(guard, [this] { return stage_ == Stage::finished; });
    // The reference outlives the lock: result_ is set once, before the finished stage, and stays
    // unchanged as long as this object lives.
    return *result_;
}

bool VeltoMacSaveWrite::isFinished() const {
    std::lock_guard guard(lock_);
    return stage_ == Stage::finished;
}

bool VeltoMacSaveWrite::claim() {
    std::lock_guard guard(lock_);
    if (stage_ != Stage::queued) return false;
    stage_ = Stage::running;
    return true;
}

// Streams the frozen text, refusing when the bytes behind the unedited text
// could not all be read (the original file shrank under its mapping): a save
// never writes zeros or a partial text.
void VeltoMacSaveWrite::perform() {
    DocumentFileSystemCalls& calls = request_.calls ? *request_.calls : *DocumentFileSystemCalls::standard();
    const VeltoMacSavedTextSnapshot& text = request_.text;
    VeltoGuardedSaveExchange exchange;
    auto written = VeltoMacGuardedSave::write(
        request_.path, request_.expecting, request_.replacementConfirmed, VeltoMacGuardedSave::defaultPermissions, true,
        [&text, &calls](int32_t descriptor) -> std::expected<void, VeltoSaveContentsError> {
            const auto streamed = text.writeTo(descriptor, calls);
            if (streamed) return {};
            if (streamed.error().readingText) {
                return std::unexpected(
                    VeltoSaveContentsError{EIO, VeltoMacDocumentSourceReadError::errorDescription()});
            }
            const int failure = streamed.error().errorNumber;
            return std::unexpected(VeltoSaveContentsError{failure, VeltoPieceTableError::io(failure).message()});
        },
        request_.beforeExchange, calls, &exchange);
    Result result = written ? Result(VeltoMacSaveWritten{exchange.afterExchange, false})
                            : Result(std::unexpected(written.error()));
    if (result) {
        const VeltoRecoveryBaseIdentity& before = exchange.beforeExchange;
        const VeltoRecoveryBaseIdentity& after = exchange.afterExchange;
        // Two signs of outside interference: the identities before and after the exchange differ,
        // or the size is wrong. A text of 100 bytes that reads back as 104 counts as touched even
        // if the identities agree.
        result->touchedDuringExchange = !before.hasSameContentIdentity(after) || after.byteCount != text.byteCount();
    }
    {
        std::lock_guard guard(lock_);
        result_ = std::move(result);
        stage_ = Stage::finished;
    }
    finished_.notify_all();
}

} // namespace velto
