#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>

#include "desktop/document/VeltoMacDocument.hpp"
#include "desktop/tests/documents/DocumentFileTestSupport.hpp"
#include "desktop/tests/framework/FrameworkTestSupport.hpp"
#include "platform/dispatch/ManualScheduler.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {

// Reaches the document's state for tables of cases.
class VeltoMacDocumentTestAccess {
public:
    explicit VeltoMacDocumentTestAccess(VeltoMacDocument& document) : document_(document) {}
    VeltoMacDocument::UTF8AdmissionStatus& utf8() { return document_.utf8AdmissionStatus_; }
    std::optional<std::string>& pauseMessage() { return document_.liveEditPauseMessage_; }
    bool& sheetSuppressed() { return document_.liveEditConflictSheetSuppressed_; }
    std::optional<VeltoExternalDiskState>& externalConflict() { return document_.externalFileConflict_; }
    std::optional<std::string>& monitoringFailure() { return document_.externalChangeMonitoringFailure_; }
    std::optional<std::string>& recoveryFailure() { return document_.recoveryFailure_; }
    VeltoRecoveryOpenOutcome& outcome() { return document_.recoveryOutcome_; }
    bool& recovered() { return document_.recoveredUnsavedEdits_; }
    bool& followsLiveEdits() { return document_.followsLiveEdits_; }
    double& lastLocalEditUptime() { return document_.lastLocalEditUptime_; }
    std::vector<EditorLiveConflict>& conflicts() { return document_.liveEditConflicts_; }
    std::optional<VeltoExternalDiskState>& savedState() { return document_.savedExternalDiskState_; }
    bool& protectedSave() { return document_.protectedSaveInProgress_; }
    EditorLiveChangeTracker& tracker() { return document_.liveEditTracker_; }
    std::optional<VeltoExternalDiskState>& attemptState() { return document_.liveEditAttemptState_; }

private:
    VeltoMacDocument& document_;
};

namespace testing {

// A sparse file of `size` bytes of zeros (valid UTF-8) with 0xFF at `fault`.
inline void writeSparse(const std::string& path, int64_t size, std::optional<int64_t> fault) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::ftruncate(descriptor, size), 0);
    if (fault) {
        const uint8_t invalid = 0xFF;
        ASSERT_EQ(::pwrite(descriptor, &invalid, 1, *fault), 1);
    }
    ::close(descriptor);
}

// Documents over a manual main queue and clock, private defaults and a
// private journal folder, with background work held until run.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        std::filesystem::create_directories(journals);
    }
    // A folder event that came after the last turn would otherwise keep the
    // scheduler alive through the task it holds.
    void TearDown() override { scheduler->discardPending(); }

    VeltoMacDocumentEnvironment environment() {
        VeltoMacDocumentEnvironment environment;
        environment.defaults = &defaults;
        environment.mainQueue = MainQueue(scheduler);
        environment.clock = [scheduler = scheduler] { return static_cast<uint64_t>(scheduler->now() * 1e9); };
        environment.runInBackground = [this](std::function<void()> work) { background.push_back(std::move(work)); };
        // Writes run at once unless a test holds them to act during a write.
        environment.runSaveWrite = [this](std::function<void()> work) {
            if (!holdsSaveWrites) return work();
            saveWrites.push_back(std::move(work));
        };
        environment.isWritable = [this](const std::string& path) { return !readOnlyPaths.contains(path); };
        environment.recovery.scheduler = scheduler;
        environment.fileSystemCalls = fileSystemCalls;
        environment.recovery.folders.environment = [this](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "VELTO_RECOVERY_ROOT") return recoveryRoot;
            return std::nullopt;
        };
        return environment;
    }

    std::unique_ptr<VeltoMacDocument> makeDocument() {
        auto document = std::make_unique<VeltoMacDocument>(environment());
        document->setInteraction(scripted.interaction);
        return document;
    }

    // Gives the document a bare window so titles can be read.
    QMainWindow& addWindow(VeltoMacDocument& document) {
        document.addWindowController(std::make_unique<WindowController>(std::make_unique<QMainWindow>()));
        return *document.firstWindow();
    }

    // Runs background work and the main-queue turns it posts until neither
    // has anything left that is due now.
    void runBackground() {
        do {
            while (!background.empty()) runNextBackground();
            scheduler->runDue();
        } while (!background.empty());
    }
    // One stage of background work, for tests that act between stages.
    void runNextBackground() {
        auto work = std::move(background.front());
        background.pop_front();
        work();
    }

    // The files of the journal folder ending in `suffix`.
    std::vector<std::string> journalFiles(std::string_view suffix = ".vltj") const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(journals)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name.ends_with(suffix)) names.push_back(name);
        }
        return names;
    }
    // The copies of the disk versions journals hold edits for.
    std::vector<std::string> baseCopies() const { return journalFiles(".vltb"); }

    TestFolder folder;
    std::string journals = folder / "journals";
    std::string recoveryRoot = journals;
    UserDefaults defaults{UserDefaults::Options{folder / "defaults", nullptr, nullptr}};
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::deque<std::function<void()>> background;
    // Save writes held for the test to run (`holdsSaveWrites`).
    bool holdsSaveWrites = false;
    std::deque<std::function<void()>> saveWrites;
    std::set<std::string> readOnlyPaths;
    // The calls behind the private copy of an opened file; the real ones when null.
    std::shared_ptr<DocumentFileSystemCalls> fileSystemCalls;
    ScriptedInteraction scripted;
};

// The document's whole text.
inline std::string documentText(const VeltoMacDocument& document) {
    const auto& source = *document.editPath()->source();
    const auto window = source.bytes({0, source.byteCount()});
    return std::string(window.bytes.begin(), window.bytes.end());
}

inline EditPlan insertion(uint64_t at, std::string_view text) {
    return EditPlan{{ByteEdit{ByteRange{at, at}, std::vector<uint8_t>(text.begin(), text.end())}},
                    EditorSelection::caret(at + text.size()), UndoCoalescingClass::typing,
                    EditorEditPresentationIntent::none};
}

} // namespace testing
} // namespace velto
