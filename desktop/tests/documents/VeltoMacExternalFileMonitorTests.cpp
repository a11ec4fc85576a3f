/*
 * Watches real files through the monitor and checks what it reports after a rename, a deletion, a
 * permission change and a cancel. A Recorder starts a monitor and collects its states, while
 * pumpUntil runs the Qt event loop until the expected state has arrived. Each test starts its
 * recorder before changing the file, since the change is what should cause the report. Silence is
 * tested by ordering: a later event of another file shows that the earlier ones have been handled.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include "desktop/documents/VeltoMacExternalFileMonitor.hpp"
#include "desktop/tests/documents/DocumentFileTestSupport.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto {
namespace {

using testing::TestFolder;
using testing::writeFile;
using Kind = VeltoExternalDiskState::Kind;

class VeltoMacExternalFileMonitorTest : public ::testing::Test {
protected:
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // are static. The instance check avoids creating a second application in the same process.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "velto_desktop_documents_tests";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
    }

    // Runs the main queue until `done` holds or ten seconds pass.
    static bool pumpUntil(const std::function<bool()>& done) {
        QDeadlineTimer deadline(std::chrono::seconds(10));
        // The condition is tested before the deadline, so one that already holds returns at once.
        // After a timeout the caller gets false and its assertion fails, where an endless wait
        // would hang the run.
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // A monitor that records its reports. Reports posted before a cancel may
    // still arrive after the recorder is gone, so they go to shared storage.
    struct Recorder {
        std::shared_ptr<std::vector<VeltoExternalDiskState>> received =
            std::make_shared<std::vector<VeltoExternalDiskState>>();
        std::vector<VeltoExternalDiskState>& reports = *received;
        // Declared after the storage its callback captures, so it is built last and destroyed
        // first. The callback holds its own share of the vector, not a pointer to the recorder.
        std::unique_ptr<VeltoMacExternalFileMonitor> monitor;

        explicit Recorder(const std::string& path)
            : monitor(VeltoMacExternalFileMonitor::start(
                  path, [received = received](const VeltoExternalDiskState& state) { received->push_back(state); })) {}
        // Searches the whole history, because one change may give several reports and the matching
        // one need not be the last.
        bool anyReport(const std::function<bool(const VeltoExternalDiskState&)>& matches) const {
            for (const auto& report : reports) {
                if (matches(report)) return true;
            }
            return false;
        }
    };
};

TEST_F(VeltoMacExternalFileMonitorTest, ReportsARenameIntoPlaceWithTheNewFile) {
    TestFolder folder;
    const std::string path = folder / "note.md";
    writeFile(path, "first");
    const auto before = VeltoExternalDiskState::inspect(path);
    Recorder recorder(path);
    ASSERT_NE(recorder.monitor, nullptr);

    // Written beside the target so that the rename stays within one file system and replaces the
    // name in one step.
    writeFile(folder / ".note.md.saving", "second");
    ASSERT_EQ(::rename((folder / ".note.md.saving").c_str(), path.c_str()), 0);
    EXPECT_TRUE(pumpUntil([&] {
        return recorder.anyReport([&](const VeltoExternalDiskState& state) {
            // A regular file alone is not enough, since the old one was regular too. The new inode
            // shows that the replacement was seen.
            return state.kind() == Kind::file && state.identity().inode != before.identity().inode;
        });
    }));
}

TEST_F(VeltoMacExternalFileMonitorTest, ReportsTheDeletionOfAFileThatIsStillMapped) {
    TestFolder folder;
    const std::string path = folder / "note.md";
    writeFile(path, "mapped");
    auto mapped = VeltoMappedDocument::open(path, INT64_MAX);
    ASSERT_TRUE(mapped.has_value());
    Recorder recorder(path);
    ASSERT_NE(recorder.monitor, nullptr);

    // Removes the name, but the mapping keeps the inode alive until the end of the test. The
    // report therefore cannot depend on the inode being freed.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_TRUE(pumpUntil([&] {
        return recorder.anyReport([](const VeltoExternalDiskState& state) { return state.kind() == Kind::missing; });
    }));
}

TEST_F(VeltoMacExternalFileMonitorTest, ReportsAPermissionChangeAsANewStatusChangeTimeOnly) {
    TestFolder folder;
    const std::string path = folder / "note.md";
    writeFile(path, "text");
    // Sets a fixed old modification time before the baseline is taken. The chmod below leaves it
    // alone, so the content identity has to match.
    const struct timespec past[2] = {{1'000'000, 0}, {1'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    const auto before = VeltoExternalDiskState::inspect(path);
    Recorder recorder(path);
    ASSERT_NE(recorder.monitor, nullptr);

    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // Fatal on timeout, because calling back() on an empty vector is undefined.
    ASSERT_TRUE(pumpUntil([&] { return !recorder.reports.empty(); }));
    const auto& report = recorder.reports.back();
    ASSERT_EQ(report.kind(), Kind::file);
    EXPECT_TRUE(report.identity().hasSameContentIdentity(before.identity()));
    auto expected = before.identity();
    // Copies the reported status-change time into the baseline. The comparison then fails if any
    // other field of the identity differs.
    expected.statusChangeSeconds = report.identity().statusChangeSeconds;
    expected.statusChangeNanoseconds = report.identity().statusChangeNanoseconds;
    EXPECT_EQ(report.identity(), expected);
}

TEST_F(VeltoMacExternalFileMonitorTest, LinksAndMissingPathsGetNoMonitor) {
    TestFolder folder;
    writeFile(folder / "note.md", "text");
    ASSERT_EQ(::symlink((folder / "note.md").c_str(), (folder / "link.md").c_str()), 0);
    // The link points to an existing file, so a null result there means that the link itself was
    // refused.
    for (const std::string& path : {folder / "link.md", folder / "missing.md"}) {
        EXPECT_EQ(VeltoMacExternalFileMonitor::start(path, [](const VeltoExternalDiskState&) {}), nullptr) << path;
    }
}

TEST_F(VeltoMacExternalFileMonitorTest, CancelledMonitorsFallSilentWhileOthersOfTheFileReport) {
    TestFolder folder;
    const std::string path = folder / "note.md";
    writeFile(path, "text");
    Recorder cancelled(path);
    Recorder kept(path);
    ASSERT_NE(cancelled.monitor, nullptr);
    ASSERT_NE(kept.monitor, nullptr);

    cancelled.monitor->cancel();
    // A second cancel must be harmless, so the call is repeated on purpose.
    cancelled.monitor->cancel();
    // Keeps the inode, so both monitors are still on the same file when the change arrives.
    testing::rewriteInPlace(path, "changed");
    ASSERT_TRUE(pumpUntil([&] { return !kept.reports.empty(); }));

    // One reader thread sees all events in order: once a later event of
    // another file is reported, the first file's events were dispatched.
    writeFile(folder / "other.md", "other");
    Recorder later(folder / "other.md");
    ASSERT_NE(later.monitor, nullptr);
    testing::rewriteInPlace(folder / "other.md", "changed");
    ASSERT_TRUE(pumpUntil([&] { return !later.reports.empty(); }));
    EXPECT_TRUE(cancelled.reports.empty());

    // Dropping a monitor cancels it too.
    kept.monitor.reset();
    // Reports received before the reset stay in the vector, so the check compares counts and does
    // not expect it to be empty.
    const std::size_t keptReports = kept.reports.size();
    testing::rewriteInPlace(path, "again");
    // Changed after the first file, so its report marks the point by which an event for the
    // dropped monitor would have been dispatched.
    testing::rewriteInPlace(folder / "other.md", "again");
    // Read before the queue runs again, so the wait needs a report beyond those already recorded.
    const std::size_t laterReports = later.reports.size();
    ASSERT_TRUE(pumpUntil([&] { return later.reports.size() > laterReports; }));
    EXPECT_EQ(kept.reports.size(), keptReports);
}

} // namespace
} // namespace velto
