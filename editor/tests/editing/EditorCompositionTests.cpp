/*
 * Checks text composition, where marked text is held apart from the document until it is
 * committed. The first marking takes its place from the selection, later markings replace the text
 * but keep that place, and a commit turns the result into one edit through the shared edit path.
 * Cancelling drops the marked text without an edit. The tests also pin down what a refusal leaves
 * behind: a rejected marking keeps the previous one, while a rejected commit ends the composition.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/editing/EditorComposition.hpp"
#include "editor/tests/editing/EditingTestSupport.hpp"

namespace velto {
namespace {

using testing::bytes;
using testing::EditingDocument;

TEST(EditorCompositionTests, CommitInsertsTheLastMarkedTextAsOneStep) {
    EditingDocument document("0123456789abcdef");
    document.editPath().moveSelection(EditorSelection::caret(10));
    EditorComposition composition(document.sharedEditPath());
    ASSERT_TRUE(composition.setMarkedText(bytes("abc"), {0, 3}));
    // The composition keeps its place while the selection moves.
    document.editPath().moveSelection(EditorSelection::caret(2));
    ASSERT_TRUE(composition.setMarkedText(bytes("ABCDEF"), {6, 6}));
    // Still the caret position of the first marking; the move to 2 in between does not count.
    EXPECT_EQ(composition.marked()->replacedRange, (ByteRange{10, 10}));
    // Marked text has not reached the source yet, so the bytes are unchanged.
    EXPECT_EQ(document.text(), "0123456789abcdef");

    ASSERT_TRUE(composition.commit());
    EXPECT_FALSE(composition.isComposing());
    EXPECT_EQ(document.text(), "0123456789ABCDEFabcdef");
    // The caret lands behind the inserted text, 10 + 6 bytes, and not at 2, where it was moved
    // during the composition.
    EXPECT_EQ(document.editPath().selection(), EditorSelection::caret(16));
    // Two markings and one commit make one undo step, so a single undo removes the whole composed
    // text.
    EXPECT_EQ(document.editPath().history().undoDepth(), 1);
    auto snapshot = document.editPath().history().replaySnapshot(0);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->records.front().coalescingClass, UndoCoalescingClass::composition);
}

TEST(EditorCompositionTests, CommitReplacesTheSelection) {
    struct Case {
        const char* label;
        std::string marked;
        std::string expected;
        uint64_t caret;
    };
    const std::vector<Case> cases = {
        {"two bytes over four", "xy", "0123xy89", 6},
        {"empty text deletes the selection", "", "012389", 4},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EditingDocument document("0123456789");
        // Anchor 8 and focus 4 make a backward selection; the commit must still replace the
        // ordered range from 4 to 8. With "xy" the caret ends at 4 + 2 = 6.
        document.editPath().moveSelection(EditorSelection(8, 4));
        EditorComposition composition(document.sharedEditPath());
        ASSERT_TRUE(composition.setMarkedText(bytes(test.marked), {0, 0}));
        // Holds for empty marked text too: the composition is open because text was set, not
        // because it has bytes, and committing it deletes the selection.
        EXPECT_TRUE(composition.isComposing());
        ASSERT_TRUE(composition.commit());
        EXPECT_EQ(document.text(), test.expected);
        EXPECT_EQ(document.editPath().selection(), EditorSelection::caret(test.caret));
    }
}

TEST(EditorCompositionTests, RefusedMarkedTextKeepsThePrevious) {
    struct Case {
        const char* label;
        std::size_t size;
        MarkedText::IndexRange selected;
        std::optional<CompositionError> expected;
    };
    const int64_t limit = EditorComposition::maximumMarkedBytes;
    // The selected range is measured in bytes of the marked text itself, not in document offsets.
    // Its end may equal the size, so {2, 4} fits four bytes and {2, 5} does not. The capacity
    // error carries the attempted size and then the limit.
    const std::vector<Case> cases = {
        {"at the limit", static_cast<std::size_t>(limit), {0, 0}, std::nullopt},
        {"one over the limit", static_cast<std::size_t>(limit + 1), {0, 0},
         CompositionError::overCapacity(limit + 1, limit)},
        {"selection ending at the end", 4, {2, 4}, std::nullopt},
        {"selection one past the end", 4, {2, 5}, CompositionError::invalidSelectedRange()},
        {"selection starting below zero", 4, {-1, 2}, CompositionError::invalidSelectedRange()},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EditingDocument document("text");
        EditorComposition composition(document.sharedEditPath());
        // A valid marking comes first, so that a refusal has something to keep.
        ASSERT_TRUE(composition.setMarkedText(bytes("ok"), {0, 2}));
        auto result = composition.setMarkedText(std::vector<uint8_t>(test.size, 'a'), test.selected);
        if (test.expected) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), *test.expected);
            // The refused bytes must not replace the earlier ones, even where only the selected
            // range was wrong.
            EXPECT_EQ(composition.marked()->bytes, bytes("ok"));
        } else {
            EXPECT_TRUE(result.has_value());
            EXPECT_EQ(composition.marked()->bytes.size(), test.size);
        }
    }
}

TEST(EditorCompositionTests, CancelLeavesTheDocumentAlone) {
    EditingDocument document("0123456789");
    document.editPath().moveSelection(EditorSelection(2, 5));
    EditorComposition composition(document.sharedEditPath());
    ASSERT_TRUE(composition.setMarkedText(bytes("a"), {1, 1}));
    ASSERT_TRUE(composition.setMarkedText(bytes("ab"), {2, 2}));
    composition.cancel();
    EXPECT_FALSE(composition.isComposing());
    EXPECT_EQ(document.text(), "0123456789");
    // The selection was never changed by the markings, so there is nothing to restore on
    // cancelling.
    EXPECT_EQ(document.editPath().selection(), EditorSelection(2, 5));
    EXPECT_EQ(document.editPath().history().undoDepth(), 0);
    // A generation of 0 shows that no edit was made at all, which is stronger than an edit that
    // was taken back.
    EXPECT_EQ(document.source->generation(), 0u);
    // Nothing marked: commit does nothing.
    EXPECT_TRUE(composition.commit());
    EXPECT_EQ(document.source->generation(), 0u);
}

TEST(EditorCompositionTests, RefusedCommitEndsTheComposition) {
    EditingDocument document("0123456789");
    document.editPath().moveSelection(EditorSelection(6, 9));
    EditorComposition composition(document.sharedEditPath());
    ASSERT_TRUE(composition.setMarkedText(bytes("x"), {0, 1}));
    // The text shrinks under the composition, so its range is past the end.
    ASSERT_TRUE(document.editPath().apply(EditPlan{{testing::edit(0, 5, "")}, EditorSelection::caret(0),
                                                  UndoCoalescingClass::deletion, EditorEditPresentationIntent::none}));
    auto result = composition.commit();
    ASSERT_FALSE(result.has_value());
    // A plan error, as opposed to a source error, means that the edit path refused the range
    // before touching the source.
    ASSERT_NE(result.error().planError(), nullptr);
    EXPECT_EQ(*result.error().planError(), EditPathError::outOfBounds);
    // After a failure the marked text is given up, so a second commit would have nothing to apply.
    EXPECT_FALSE(composition.isComposing());
    EXPECT_EQ(document.text(), "56789");
}

} // namespace
} // namespace velto
