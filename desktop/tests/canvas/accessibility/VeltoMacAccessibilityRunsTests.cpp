/*
 * Checks the walk that visits the shown inline runs of a range, and the helpers that prepare its
 * concealed ranges. The walk is compared with a plainer reference, which first cuts the concealed
 * ranges out and then queries the run table for each remaining piece. Both have to give the same
 * runs in the same order, whether the range is long, short, empty or cut off inside markup.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include "desktop/canvas/accessibility/VeltoMacAccessibilityRuns.hpp"
#include "desktop/text/VeltoMacInlineText.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;

class AccessibilityRunsTest : public testing::CanvasTest {};

// Dense inline markup, substitutions and links, in paragraphs longer than
// the walk's batches.
std::string denseDocument() {
    std::string text;
    for (int block = 0; block < 60; ++block) {
        const std::string n = std::to_string(block);
        text += "Para " + n + " **strong *nested* run** and `code` &amp; :smile: then [a link](https://e.com/" + n +
                ") and ~~struck~~ text, ";
        text += "a long stretch of plain words to carry the paragraph well past a kilobyte of bytes " + n + ". ";
        // Three blocks are joined into one paragraph before a blank line ends it, which makes 20
        // paragraphs of 60 blocks.
        if (block % 3 == 2) text += "\n\n";
    }
    return text + "\n";
}

// Collects what the walk hands to its callback, in the order of the calls, so that it can be
// compared as a vector.
std::vector<EditorInlineRun> walked(ByteRange range, std::span<const ByteRange> concealed,
                                    const EditorInlineRunTable& table, const MarkdownSource& source) {
    std::vector<EditorInlineRun> runs;
    VeltoMacAccessibilityRuns::forEach(range, concealed, table, source,
                                       [&](const EditorInlineRun& run) { runs.push_back(run); });
    return runs;
}

// The reference result: one table query for each piece between concealed ranges. It is slower but
// has no state carried from piece to piece.
std::vector<EditorInlineRun> pieceByPiece(ByteRange range, std::span<const ByteRange> concealed,
                                          const EditorInlineRunTable& table, const MarkdownSource& source) {
    std::vector<EditorInlineRun> runs;
    for (const ByteRange& piece : VeltoMacInlineText::uncoveredRanges(range, concealed))
        for (const EditorInlineRun& run : table.runs(piece, source)) runs.push_back(run);
    return runs;
}

TEST_F(AccessibilityRunsTest, TheWalkGivesTheRunsOfAPieceByPieceQuery) {
    CanvasServices services;
    // The window is very tall so that the layout covers many paragraphs at once.
    CanvasWindow view(services, {800, 20000});
    const std::string text = denseDocument();
    view.open(text, VeltoMacCanvasView::Mode::rendered);
    const auto& canvas = *view.canvas;
    const MarkdownSource& source = *canvas.editPath()->source();
    const auto concealed = VeltoMacAccessibilityRuns::sortedConcealed(canvas.concealedRanges());
    // With few concealed ranges or attributes the two methods could agree without the walk being
    // put to the test.
    ASSERT_GT(concealed.size(), 100u);
    ASSERT_GT(canvas.runTable().attributes().size(), 100u);
    const std::vector<ByteRange> none;
    struct Case {
        const char* name;
        ByteRange range;
        std::span<const ByteRange> concealed;
    };
    // The ranges end where the layout does, which need not be the end of the document.
    const uint64_t end = canvas.layoutResult()->coveredRange.upperBound;
    const Case cases[] = {
        {"concealed markup", {0, end}, concealed},
        {"one long piece", {0, end}, none},
        {"starting and ending inside markup", {3, end - 7}, concealed},
        {"a short range", {100, 180}, concealed},
        {"an empty range", {50, 50}, concealed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same source and table go to both sides, so a difference can only come from the way
        // the range is walked.
        EXPECT_EQ(walked(c.range, c.concealed, canvas.runTable(), source),
                  pieceByPiece(c.range, c.concealed, canvas.runTable(), source));
    }
}

TEST_F(AccessibilityRunsTest, ConcealedRangesAreSortedAndMergedOnlyWhenNeeded) {
    using Ranges = std::vector<ByteRange>;
    // Ranges already in order that only touch, such as 1 to 3 and 3 to 5, come back unmerged.
    EXPECT_EQ(VeltoMacAccessibilityRuns::sortedConcealed(Ranges{{1, 3}, {3, 5}, {8, 9}}),
              (Ranges{{1, 3}, {3, 5}, {8, 9}}));
    // Out of order, the list is sorted, and 1 to 4 and 3 to 5 become 1 to 5.
    EXPECT_EQ(VeltoMacAccessibilityRuns::sortedConcealed(Ranges{{8, 9}, {1, 4}, {3, 5}}), (Ranges{{1, 5}, {8, 9}}));
    const Ranges sorted{{1, 3}, {5, 7}, {9, 12}};
    // The upper bound is exclusive: 6 to 10 meets 5 to 7 and 9 to 12, while 3 to 5 only touches
    // its neighbours and meets none.
    EXPECT_EQ(VeltoMacAccessibilityRuns::overlapping(sorted, {6, 10}).size(), 2u);
    EXPECT_EQ(VeltoMacAccessibilityRuns::overlapping(sorted, {3, 5}).size(), 0u);
    EXPECT_EQ(VeltoMacAccessibilityRuns::overlapping(sorted, {0, 100}).size(), 3u);
}

} // namespace
} // namespace velto
