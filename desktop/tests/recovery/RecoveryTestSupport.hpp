#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/recovery/VeltoMacEditRecovery.hpp"
#include "desktop/tests/documents/DocumentFileTestSupport.hpp"
#include "editor/tests/editing/EditingTestSupport.hpp"
#include "platform/dispatch/ManualScheduler.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto::testing {

inline EditPlan plan(std::vector<ByteEdit> edits, uint64_t caret,
                     UndoCoalescingClass coalescing = UndoCoalescingClass::typing) {
    return EditPlan{std::move(edits), EditorSelection::caret(caret), coalescing, EditorEditPresentationIntent::none};
}

// A fixed default seed, printed by the caller, overridable from `variable`.
inline uint64_t seedFrom(const char* variable, uint64_t fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

inline off_t fileSize(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

// The real calls, counting fsyncs and failing writes on request: after
// `skip` writes pass, the next `times` fail with `error` (0 as the error:
// the write answers 0 bytes; a positive `shortBy` cuts each passing write).
class JournalCalls : public RecoverySystemCalls {
public:
    int fsyncs = 0;
    int writeError = 0;
    int writeSkip = 0;
    int writeTimes = 0;
    bool interruptEveryOtherWrite = false;
    std::size_t shortWritesOf = 0;  // passing writes carry at most this many bytes when non-zero

    int fsyncError = 0;
    // Told the sequence of each frame whose trailer write returned in full.
    std::function<void(uint64_t sequence)> frameWritten;

    int fsync(int descriptor) override {
        ++fsyncs;
        if (fsyncError != 0) {
            errno = fsyncError;
            return -1;
        }
        return RecoverySystemCalls::fsync(descriptor);
    }
    ssize_t write(int descriptor, const void* buffer, std::size_t count) override {
        if (interruptEveryOtherWrite && (interrupted_ = !interrupted_)) {
            errno = EINTR;
            return -1;
        }
        if (writeTimes > 0) {
            if (writeSkip > 0) {
                --writeSkip;
            } else {
                --writeTimes;
                if (writeError == 0) return 0;
                errno = writeError;
                return -1;
            }
        }
        if (shortWritesOf > 0) count = std::min(count, shortWritesOf);
        const ssize_t written = RecoverySystemCalls::write(descriptor, buffer, count);
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        if (frameWritten && written == 24 && std::memcmp(bytes, "VLTOJRE1", 8) == 0) {
            uint64_t sequence = 0;
            for (int index = 0; index < 8; ++index) sequence |= uint64_t{bytes[8 + index]} << (8 * index);
            frameWritten(sequence);
        }
        return written;
    }

private:
    bool interrupted_ = false;
};

// A folder for journals, a manual clock and an environment over both.
class JournalFixture : public ::testing::Test {
protected:
    TestFolder folder;
    std::string root = folder / "journals";
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::shared_ptr<JournalCalls> calls = std::make_shared<JournalCalls>();
    std::string documentPath = folder / "notes.md";
    VeltoRecoveryBaseIdentity identity{0x801, 4242, 11, 1'700'000'000, 5, 1'700'000'001, 7};

    VeltoRecoveryEnvironment environment() {
        VeltoRecoveryEnvironment result;
        result.calls = calls;
        result.scheduler = clock;
        result.folders.environment = [](const char*) { return std::nullopt; };
        return result;
    }

    std::expected<std::unique_ptr<VeltoMacEditRecovery>, VeltoEditRecoveryError>
    attach(EditingDocument& document, const VeltoRecoveryBaseIdentity& base, bool replay = true,
           std::vector<std::string> ignoring = {}) {
        return VeltoMacEditRecovery::attach(documentPath, base, document.editPath(), root, replay, ignoring,
                                            environment());
    }

    // Attaches over `text`, records `plans` and flushes them; the journal stays on disk.
    std::string journalWith(std::string_view text, const std::vector<EditPlan>& plans,
                            const VeltoRecoveryBaseIdentity& base, bool lastMatchesBase = false) {
        EditingDocument document(text);
        auto journal = attach(document, base);
        EXPECT_TRUE(journal.has_value());
        if (!journal) return {};
        for (std::size_t index = 0; index < plans.size(); ++index) {
            EXPECT_TRUE(document.editPath().apply(plans[index]).has_value());
            EXPECT_TRUE((*journal)->record(EditorCommittedMutation::apply(plans[index]),
                                           lastMatchesBase && index + 1 == plans.size()));
        }
        EXPECT_TRUE((*journal)->flushDurably());
        return (*journal)->filePath();
    }
};

} // namespace velto::testing
