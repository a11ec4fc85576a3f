#include <filesystem>
#include <future>

#include "desktop/recovery/VeltoRecoveryBaseCopy.hpp"
#include "desktop/tests/document/DocumentTestSupport.hpp"

namespace velto {
namespace {

using testing::DocumentTest;

// The text of the one base copy in the journal folder.
std::string baseCopyText(const std::string& journals) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(journals)) {
        if (entry.path().extension() == ".vltb") return testing::readFile(entry.path());
    }
    return "<none>";
}

// The copy of the disk version a journal's edits apply to is the journal
// writer's work: the first edit after an open returns without writing the
// whole file, and the copy is there once the journal is flushed.
TEST_F(DocumentTest, TheFirstEditLeavesTheBaseCopyToTheJournalWriter) {
    const std::string path = folder / "a.md";
    testing::writeFile(path, "# Notes\n");
    auto document = makeDocument();
    ASSERT_TRUE(document->read(path, "text/markdown"));
    ASSERT_NE(document->editRecovery(), nullptr);
    ASSERT_NE(document->liveEditBaseline(), nullptr);

    std::promise<void> release;
    document->editRecovery()->asyncOnWriterQueueForTesting(
        [held = release.get_future().share()] { held.wait(); });
    ASSERT_TRUE(document->editPath()->apply(testing::insertion(8, "typed")));
    EXPECT_TRUE(baseCopies().empty());
    release.set_value();

    ASSERT_TRUE(document->flushEditRecovery());
    ASSERT_EQ(baseCopies().size(), 1u);
    EXPECT_EQ(baseCopyText(journals), "# Notes\n");
    document->close();
    EXPECT_TRUE(baseCopies().empty());
}

// After a save the saved text is still being copied when the first edit
// comes: the journal's writer waits for that copy and keeps it as the base.
TEST_F(DocumentTest, AnEditBeforeTheSavedBaselineArrivesKeepsTheSavedTextAsTheBase) {
    const std::string path = folder / "a.md";
    testing::writeFile(path, "# Notes\n");
    auto document = makeDocument();
    ASSERT_TRUE(document->read(path, "text/markdown"));
    document->setFileURL(path);
    ASSERT_TRUE(document->followsLiveEdits());
    const std::string oldBase =
        std::filesystem::path(VeltoRecoveryBaseCopy::pathFor(document->editRecovery()->filePath())).filename();
    ASSERT_TRUE(document->editPath()->apply(testing::insertion(8, "saved")));
    bool saved = false;
    document->save(path, "text/markdown", Document::SaveOperation::save,
                   [&](std::optional<DocumentError> error) { saved = !error; });
    ASSERT_TRUE(saved);
    ASSERT_TRUE(document->liveEditBaselinePending());

    ASSERT_TRUE(document->editPath()->apply(testing::insertion(0, "typed ")));
    // Only the old journal's copy, which goes with its retirement.
    EXPECT_TRUE(std::ranges::all_of(baseCopies(), [&](const std::string& name) { return name == oldBase; }));
    runBackground();
    EXPECT_FALSE(document->liveEditBaselinePending());
    ASSERT_TRUE(document->flushEditRecovery());
    ASSERT_EQ(baseCopies().size(), 1u);
    EXPECT_EQ(baseCopyText(journals), "# Notes\nsaved");
    document->close();
    EXPECT_TRUE(baseCopies().empty());
}

} // namespace
} // namespace velto
