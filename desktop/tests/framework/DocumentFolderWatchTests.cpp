/*
 * Checks what a document reports when its file is renamed, replaced, removed or exchanged by
 * something other than the document. Each row gets a fresh folder and document, acts on the folder
 * through plain file calls, runs the event loop, and then compares the recorded changes and moves.
 * The folder events are delivered by the Qt event loop, so the counts are read after settle().
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "desktop/framework/Document.hpp"
#include "desktop/tests/framework/FrameworkTestSupport.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

// Leaves an empty file at the path, emptying one already there. A failed assertion returns from
// this helper, not from the calling test.
void touch(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
}

// Runs the event loop for a while so queued folder events arrive.
void settle() {
    // Waits the full time instead of stopping at the first event, because the rows check exact
    // counts and some expect no event at all.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class PresentingDocument : public Document {
public:
    int changes = 0;
    std::vector<std::string> moves;
    void presentedItemDidChange() override { ++changes; }
    void presentedItemDidMove(const std::string& newPath) override {
        moves.push_back(newPath);
        Document::presentedItemDidMove(newPath);
    }
};

TEST(DocumentFolderWatchTests, OtherProgramsActingOnTheNameReachThePresenterHooks) {
    testing::application();
    struct Row {
        std::string name;
        std::function<void(const testing::TestFolder&)> act;
        int changes;
        std::optional<std::string> movedTo; // a file name in the folder
    };
    const std::vector<Row> rows = {
        {"renamed inside the folder", [](const auto& folder) { std::filesystem::rename(folder / "a.md", folder / "b.md"); },
         0, "b.md"},
        {"another file moved onto the name",
         [](const auto& folder) {
             touch(folder / "other.md");
             // The name now holds a different file, which counts as one change and not as a move,
             // since a.md was the destination.
             std::filesystem::rename(folder / "other.md", folder / "a.md");
         },
         1, std::nullopt},
        {"removed", [](const auto& folder) { std::filesystem::remove(folder / "a.md"); }, 1, std::nullopt},
        {"removed and created again",
         [](const auto& folder) {
             std::filesystem::remove(folder / "a.md");
             touch(folder / "a.md");
         },
         2, std::nullopt},
        {"moved out of the folder",
         [](const auto& folder) {
             // The subfolder is not the document's folder, so no new name turns up there and the
             // expected outcome is the same as for a removal.
             std::filesystem::create_directories(folder / "elsewhere");
             ::rename((folder / "a.md").c_str(), (folder / "elsewhere/a.md").c_str());
         },
         1, std::nullopt},
        {"the guarded writer's exchange",
         [](const auto& folder) {
             const std::string temporary = folder / ".velto-save-0123.tmp";
             touch(temporary);
             // RENAME_EXCHANGE swaps the two names in one step, so a.md is at no moment missing.
             // The old file ends up under the temporary name and is removed there; the document
             // should report nothing.
             ASSERT_EQ(::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, (folder / "a.md").c_str(), RENAME_EXCHANGE), 0);
             std::filesystem::remove(temporary);
         },
         0, std::nullopt},
        {"other names", [](const auto& folder) {
             touch(folder / "notes.md");
             std::filesystem::rename(folder / "notes.md", folder / "notes2.md");
         },
         0, std::nullopt},
    };
    for (const Row& row : rows) {
        testing::TestFolder folder;
        // Created before the document takes the path, so that its creation is not among the
        // counted events.
        touch(folder / "a.md");
        PresentingDocument document;
        document.setFileURL(folder / "a.md");
        ASSERT_TRUE(document.isPresentingFile()) << row.name;
        row.act(folder);
        settle();
        EXPECT_EQ(document.changes, row.changes) << row.name;
        if (row.movedTo) {
            EXPECT_EQ(document.moves, std::vector<std::string>{folder / *row.movedTo}) << row.name;
            EXPECT_EQ(document.fileURL(), folder / *row.movedTo) << row.name;
            // The watch follows the new name.
            std::filesystem::remove(folder / *row.movedTo);
            settle();
            // For the renamed row this makes 0 + 1 = 1: the removal is seen under b.md.
            EXPECT_EQ(document.changes, row.changes + 1) << row.name;
        } else {
            EXPECT_TRUE(document.moves.empty()) << row.name;
        }
    }
}

} // namespace
} // namespace velto
