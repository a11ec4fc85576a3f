#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "desktop/document/VeltoMacDocumentPreferences.hpp"
#include "desktop/tests/document/DocumentTestSupport.hpp"

namespace velto {
namespace {

using testing::DocumentTest;
using testing::documentText;

// Holds the first write after `arm()` until the test lets it go, or fails it.
class HeldWriteCalls : public DocumentFileSystemCalls {
public:
    ssize_t write(int descriptor, const void* buffer, std::size_t count) override {
        if (armed_.exchange(false)) {
            entered_.set_value();
            if (released_.get_future().get() != 0) {
                errno = ENOSPC;
                return -1;
            }
        }
        return DocumentFileSystemCalls::write(descriptor, buffer, count);
    }

    void arm() { armed_ = true; }
    bool waitUntilHeld() { return entered_.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready; }
    // 0 lets the write go on; an error number fails it.
    void release(int failure = 0) { released_.set_value(failure); }

private:
    std::atomic<bool> armed_{false};
    std::promise<void> entered_;
    std::promise<int> released_;
};

// After a save the text just written becomes the live-edit baseline through
// a copy made on a work queue; the save returns before it.
class SavedBaselineTest : public DocumentTest {
protected:
    std::string path = folder / "a.md";
    std::shared_ptr<HeldWriteCalls> held = std::make_shared<HeldWriteCalls>();

    void SetUp() override {
        DocumentTest::SetUp();
        fileSystemCalls = held;
    }

    std::unique_ptr<VeltoMacDocument> open() {
        VeltoMacDocumentPreferences::setFollowsLiveEditsByDefault(true, defaults);
        testing::writeFile(path, "# Plan\n");
        auto document = makeDocument();
        EXPECT_TRUE(document->read(path, "text/markdown"));
        document->setFileURL(path);
        addWindow(*document).show();
        EXPECT_TRUE(document->followsLiveEdits());
        return document;
    }

    void type(VeltoMacDocument& document, uint64_t at, std::string_view typed) {
        ASSERT_TRUE(document.editPath()->apply(testing::insertion(at, typed)));
        document.handleBytesDidChange();
    }

    std::optional<DocumentError> save(VeltoMacDocument& document) {
        std::optional<DocumentError> result = DocumentError::fileWriteUnknown();
        document.save(path, "text/markdown", Document::SaveOperation::save,
                      [&](std::optional<DocumentError> error) { result = std::move(error); });
        return result;
    }

    // Another program appending, in place.
    void append(std::string_view more) {
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(::write(descriptor, more.data(), more.size()), static_cast<ssize_t>(more.size()));
        ::close(descriptor);
    }

    void settle() {
        for (int turn = 0; turn < 8; ++turn) {
            scheduler->advance(1.0);
            runBackground();
        }
    }

    static std::string bytesOf(const VeltoMappedDocument& mapped) {
        const auto bytes = mapped.mappedBytes();
        return {bytes.begin(), bytes.end()};
    }
};

// The copy runs on its own thread and is held midway: the user types and
// another program appends to the saved file in place meanwhile. The change
// is neither lost nor taken for part of the saved text: it is merged.
TEST_F(SavedBaselineTest, TheSaveReturnsBeforeTheCopyAndAChangeDuringTheCopyIsMerged) {
    auto document = open();
    type(*document, 7, "Mine\n");
    held->arm();
    ASSERT_EQ(save(*document), std::nullopt);
    EXPECT_EQ(testing::readFile(path), "# Plan\nMine\n");
    EXPECT_TRUE(document->liveEditBaselinePending());
    EXPECT_TRUE(document->followsLiveEdits());
    ASSERT_EQ(background.size(), 2u); // the copy, then the old journal's retirement

    std::thread copying([this] { runNextBackground(); });
    ASSERT_TRUE(held->waitUntilHeld());
    scheduler->advance(1.0);
    type(*document, 0, "A ");
    scheduler->advance(1.0);
    append("theirs\n");
    document->inspectExternalFileChangeNow(true);
    scheduler->advance(1.0); // the check waits for the copy
    EXPECT_FALSE(document->liveEditAttemptState());
    EXPECT_FALSE(document->hasExternalFileConflict());
    held->release();
    copying.join();

    settle();
    EXPECT_FALSE(document->liveEditBaselinePending());
    EXPECT_TRUE(document->followsLiveEdits());
    EXPECT_FALSE(document->hasExternalFileConflict());
    EXPECT_TRUE(document->liveEditConflicts().empty());
    EXPECT_EQ(documentText(*document), "A # Plan\nMine\ntheirs\n");
    ASSERT_NE(document->liveEditBaseline(), nullptr);
    EXPECT_EQ(bytesOf(*document->liveEditBaseline()), "# Plan\nMine\ntheirs\n");
    EXPECT_EQ(testing::readFile(path), "# Plan\nMine\ntheirs\n");
    EXPECT_FALSE(save(*document));
    settle();
    EXPECT_EQ(testing::readFile(path), "A # Plan\nMine\ntheirs\n");
    document->close();
}

// A copy that arrives after a later save, or after the document closed,
// changes nothing; the later save's own copy becomes the baseline.
TEST_F(SavedBaselineTest, ACopyOvertakenByALaterSaveIsDropped) {
    auto document = open();
    type(*document, 7, "one\n");
    ASSERT_EQ(save(*document), std::nullopt);
    type(*document, 11, "two\n");
    ASSERT_EQ(save(*document), std::nullopt);
    ASSERT_EQ(background.size(), 4u); // each save's copy and old journal's retirement
    runNextBackground();
    scheduler->runDue();
    EXPECT_TRUE(document->liveEditBaselinePending());
    EXPECT_EQ(document->liveEditBaseline(), nullptr);
    runBackground();
    EXPECT_FALSE(document->liveEditBaselinePending());
    ASSERT_NE(document->liveEditBaseline(), nullptr);
    EXPECT_EQ(bytesOf(*document->liveEditBaseline()), "# Plan\none\ntwo\n");

    type(*document, 0, "x");
    ASSERT_EQ(save(*document), std::nullopt);
    document->close();
    runBackground();
    EXPECT_EQ(document->liveEditBaseline(), nullptr);
}

// A copy that cannot be made stops following with the reason, and a change
// made meanwhile is then reported instead of merged.
TEST_F(SavedBaselineTest, ACopyThatFailsStopsFollowingAndReportsTheChangeMadeMeanwhile) {
    auto document = open();
    type(*document, 7, "Mine\n");
    held->arm();
    ASSERT_EQ(save(*document), std::nullopt);
    std::thread copying([this] { runNextBackground(); });
    ASSERT_TRUE(held->waitUntilHeld());
    append("theirs\n");
    document->inspectExternalFileChangeNow(true);
    held->release(ENOSPC);
    copying.join();
    settle();

    EXPECT_FALSE(document->liveEditBaselinePending());
    EXPECT_FALSE(document->followsLiveEdits());
    EXPECT_FALSE(document->liveEditsRequested());
    EXPECT_EQ(document->liveEditPauseMessage(),
              "Live Edits unavailable after Save \u2014 copy-on-write baseline capture is unavailable (POSIX " +
                  std::to_string(ENOSPC) + ")");
    EXPECT_TRUE(document->hasExternalFileConflict());
    ASSERT_EQ(scripted.alerts.size(), 1u); // answered with Keep Editing
    EXPECT_EQ(scripted.alerts[0].message, "This file changed on disk.");
    EXPECT_EQ(documentText(*document), "# Plan\nMine\n");
    document->close();
}

} // namespace
} // namespace velto
