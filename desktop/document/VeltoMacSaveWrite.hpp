#pragma once

#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "desktop/document/VeltoMacSavedTextSnapshot.hpp"
#include "desktop/documents/VeltoExternalDiskState.hpp"
#include "desktop/documents/VeltoGuardedSaveError.hpp"
#include "desktop/documents/VeltoMacGuardedSave.hpp"
#include "desktop/documents/VeltoRecoveryBaseIdentity.hpp"

namespace velto {

// What a guarded write put in place: the new file's identity right after the
// exchange, and whether another program touched the file between the
// writer's two readings of it.
struct VeltoMacSaveWritten {
    VeltoRecoveryBaseIdentity identity;
    bool touchedDuringExchange = false;
    friend bool operator==(const VeltoMacSaveWritten&, const VeltoMacSaveWritten&) = default;
};

// One guarded save's write of a frozen text, performed exactly once: by the
// save queue, or by a main-thread caller that must see it finished before it
// acts (close, quit, reload). Touches no document state.
class VeltoMacSaveWrite {
public:
    struct Request {
        std::string path;
        VeltoExternalDiskState expecting = VeltoExternalDiskState::missing();
        bool replacementConfirmed = false;
        VeltoMacSavedTextSnapshot text;
        // Runs between the writer's final check and its exchange.
        std::function<void()> beforeExchange;
        // The standard calls when null.
        std::shared_ptr<DocumentFileSystemCalls> calls;
    };
    using Result = std::expected<VeltoMacSaveWritten, VeltoGuardedSaveError>;

    explicit VeltoMacSaveWrite(Request request) : request_(std::move(request)) {}
    VeltoMacSaveWrite(const VeltoMacSaveWrite&) = delete;
    VeltoMacSaveWrite& operator=(const VeltoMacSaveWrite&) = delete;

    // Performs the write unless another caller already started it.
    void run();
    // The result; performs the write on this thread when no one has started
    // it, else waits until it is finished.
    const Result& finish();
    bool isFinished() const;
    const VeltoMacSavedTextSnapshot& text() const { return request_.text; }
    const std::string& path() const { return request_.path; }

private:
    enum class Stage : uint8_t { queued, running, finished };

    mutable std::mutex lock_;
    std::condition_variable finished_;
    Stage stage_ = Stage::queued;
    Request request_;
    std::optional<Result> result_;

    bool claim();
    void perform();
};

} // namespace velto
