/*
 * Runs the whole path of an outside change: a local insertion, an append to the file on disk, the
 * document's own check, and the merge that follows. Time and background work are stepped by hand,
 * so the merge happens only when the test lets it. The outcome is read from the document's text,
 * the canvas's marker count and the window title.
 */
#include <fcntl.h>
#include <unistd.h>

#include "desktop/tests/window/WindowTestSupport.hpp"

namespace velto {
namespace {

// Another program's change merged into a window: the canvas takes the new
// edit path, and a collision shows as a conflict marker.
class LiveEditMergeTest : public testing::WindowTest {
protected:
    std::string documentText(const VeltoMacDocument& document) const {
        const auto& source = *document.editPath()->source();
        const auto all = source.readBytes({0, source.byteCount()});
        return {all.begin(), all.end()};
    }

    // Opens without O_CREAT, so a missing file fails the test instead of being made anew. The file
    // is extended in place, not replaced by another.
    void append(const std::string& path, std::string_view more) {
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(::write(descriptor, more.data(), more.size()), static_cast<ssize_t>(more.size()));
        ::close(descriptor);
    }
};

TEST_F(LiveEditMergeTest, TheCanvasShowsTheMergedTextAndItsConflicts) {
    // The base text is 13 bytes and the disk's "tail\n" is added at 13. An insertion at 0 is clear
    // of it, so both changes are kept. An insertion at 13 meets it at the same place, so the
    // user's text stays and the disk's becomes a conflict.
    const struct {
        uint64_t at;
        std::string merged;
        std::size_t markers;
        std::string title;
    } rows[] = {
        {0, "mine alpha\n\nomega\ntail\n", 0, "notes.md \u2014 Edited"},
        {13, "alpha\n\nomega\nmine ", 1, "notes.md \u2014 1 Conflict \u2014 Edited"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at);
        VeltoMacDocument* document = openText("notes.md", "alpha\n\nomega\n");
        ASSERT_NE(document, nullptr);
        ASSERT_TRUE(document->followsLiveEdits());
        VeltoMacCanvasView* canvas = document->canvas();
        ASSERT_TRUE(canvas->applyEditPlan(testing::insertion(row.at, "mine ")));
        scheduler->advance(1.0);
        append(*document->documentPath(), "tail\n");
        document->inspectExternalFileChangeNow(true);
        // Timers and background work can each set off the other, so the two are run by turns.
        for (int turn = 0; turn < 4; ++turn) {
            scheduler->advance(1.0);
            runBackground();
        }
        EXPECT_EQ(documentText(*document), row.merged);
        EXPECT_EQ(canvas->editPath(), document->editPath());
        EXPECT_EQ(canvas->liveEditConflictMarkerCountForTesting(), row.markers);
        EXPECT_EQ(document->firstWindow()->windowTitle().toStdString(), row.title);
        EXPECT_TRUE(scripted.alerts.empty());
        // Typing goes on into the merged text.
        ASSERT_TRUE(canvas->applyEditPlan(testing::insertion(0, ">")));
        // Proves that the canvas edits the merged path: an insertion through the canvas shows up
        // in the document's text.
        EXPECT_EQ(documentText(*document), ">" + row.merged);
        document->close();
    }
}

} // namespace
} // namespace velto
