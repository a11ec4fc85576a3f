/*
 * Replays a local undo history onto a changed disk text and checks the text, selection, local
 * changes and undo and redo depths that result. Each test edits a LocalDocument through its edit
 * path, builds the disk text by splicing the baseline, and writes the matching external changes by
 * hand in baseline offsets. The snapshot passed to replay holds the records made since the
 * document was opened, undone ones included. A change list that does not describe the spliced disk
 * text would make the expectations meaningless, so the two have to be edited together.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/liveedit/EditorLiveReplay.hpp"
#include "editor/tests/liveedit/LiveEditTestSupport.hpp"

namespace velto {
namespace {

using EditorLiveEdits::replay;
using testing::change;
using testing::edit;
using testing::EditingDocument;
using testing::mappedText;
using testing::step;
using testing::textOf;
using testing::typed;
using Region = EditorLiveIntegrationRegion;

// Letters that cycle every 26 bytes, so a misplaced splice usually shows up as a break in the
// sequence: offset 0 holds 'a' and offset 27 holds 'b'.
std::string digits(std::size_t count) {
    std::string text(count, '0');
    for (std::size_t index = 0; index < count; ++index) text[index] = static_cast<char>('a' + index % 26);
    return text;
}

// The baseline text with an edit path over it, and its history since opening.
struct LocalDocument {
    // The state identity is read before any edit, which makes the snapshot start at the baseline.
    explicit LocalDocument(std::string text) : baseline(std::move(text)), document(baseline) {
        baseSerial = document.editPath().stateIdentity();
    }
    // Taken anew at each call, so it has to be called after the edits and undos a test wants
    // replayed. The result is dereferenced unchecked and relies on the history still reaching back
    // to baseSerial.
    EditorUndoReplaySnapshot snapshot() { return *document.editPath().history().replaySnapshot(baseSerial); }
    EditorEditPath& path() { return document.editPath(); }

    // Must stay declared before document: members are initialised in declaration order, and
    // document is built from this string.
    std::string baseline;
    EditingDocument document;
    uint64_t baseSerial = 0;
};

// Works on a copy, so the baseline stays usable for later comparisons. Equal bounds insert without
// removing anything.
std::string replaced(std::string text, uint64_t lower, uint64_t upper, std::string_view with) {
    return text.replace(lower, upper - lower, with);
}

TEST(EditorLiveReplayTests, NoRecordsGiveTheNewDiskText) {
    LocalDocument local(digits(200));
    const std::string disk = replaced(local.baseline, 10, 20, "fifteen bytes!!");
    const std::vector<EditorLiveExternalChange> changes = {{{10, 20}, 15}};
    const auto result = replay(local.snapshot(), EditorSelection(12, 150), mappedText(disk), changes);
    ASSERT_TRUE(result) << result.error().printedForm();
    EXPECT_EQ(textOf(*result->editPath->source()), disk);
    // 12 lies 2 bytes into the replaced range and keeps that distance; 150 lies after it and moves
    // by 15 - 10 = 5.
    EXPECT_EQ(result->editPath->selection(), EditorSelection(12, 155));
    EXPECT_TRUE(result->localPlans.empty());
    EXPECT_TRUE(result->localChanges.empty());
    EXPECT_EQ(result->integration.regions, (std::vector<Region>{{{10, 20}, {10, 25}}}));
    EXPECT_EQ(result->editPath->history().undoDepth(), 0);
}

TEST(EditorLiveReplayTests, ALocalEditMovesWithTheExternalChange) {
    LocalDocument local(digits(200));
    typed(local.path(), 100, "X");
    const std::string disk = replaced(local.baseline, 10, 20, "fifteen bytes!!");
    const std::vector<EditorLiveExternalChange> changes = {{{10, 20}, 15}};
    const auto result = replay(local.snapshot(), local.path().selection(), mappedText(disk), changes);
    ASSERT_TRUE(result) << result.error().printedForm();
    ASSERT_EQ(result->localPlans.size(), 1u);
    EXPECT_EQ(result->localPlans[0].edits, std::vector{edit(105, 105, "X")});
    // The base range is counted in the new disk text and not in the old baseline, hence 105 on
    // both sides.
    EXPECT_EQ(result->localChanges, std::vector{change(105, 105, 105, 106)});
    EXPECT_EQ(textOf(*result->editPath->source()), replaced(disk, 105, 105, "X"));
    EXPECT_EQ(result->editPath->selection(), EditorSelection::caret(106));
    EXPECT_EQ(result->resolvedIdenticalActionCount, 0);
}

// The disk's bytes are compared where the combined text holds them: an
// earlier record moved them by two bytes from where the disk file has them.
TEST(EditorLiveReplayTests, ARecordTheDiskAlreadyHoldsIsResolved) {
    LocalDocument local(digits(200));
    typed(local.path(), 20, "ab");
    // Offsets 42 to 46 are baseline 40 to 44, moved by the two bytes typed at 20. That makes this
    // record the same edit as the second external change.
    step(local.path(), {edit(42, 46, "same")}, EditorSelection::caret(46));
    typed(local.path(), 152, "Z");
    // The later range is spliced first, so that offset 5 and offset 40 can both be given in
    // baseline terms.
    const std::string disk = replaced(replaced(local.baseline, 40, 44, "same"), 5, 6, "outside");
    const std::vector<EditorLiveExternalChange> changes = {{{5, 6}, 7}, {{40, 44}, 4}};
    const auto result = replay(local.snapshot(), local.path().selection(), mappedText(disk), changes);
    ASSERT_TRUE(result) << result.error().printedForm();
    EXPECT_EQ(result->resolvedIdenticalActionCount, 1);
    ASSERT_EQ(result->localPlans.size(), 2u);
    // "outside" adds 6 bytes, so "ab" lands at 20 + 6 = 26. "Z" was typed at 152, which is
    // baseline 150: it sits at 156 in the disk text, and at 158 in the combined text after the two
    // bytes of "ab".
    EXPECT_EQ(result->localChanges, (std::vector{change(26, 26, 26, 28), change(156, 156, 158, 159)}));
    // Only the change the local text lacked is left as a region. The resolved record has no undo
    // step either, which leaves two of the three.
    EXPECT_EQ(result->integration.regions, (std::vector<Region>{{{5, 6}, {5, 12}}}));
    EXPECT_EQ(textOf(*result->editPath->source()), replaced(replaced(disk, 156, 156, "Z"), 26, 26, "ab"));
    EXPECT_EQ(result->editPath->history().undoDepth(), 2);
}

TEST(EditorLiveReplayTests, InsertionsAtTheEdgesOfAnExternalChange) {
    const std::vector<EditorLiveExternalChange> changes = {{{30, 40}, 3}};
    {
        LocalDocument local(digits(100));
        typed(local.path(), 30, "at start");
        const auto result =
            replay(local.snapshot(), local.path().selection(), mappedText(replaced(local.baseline, 30, 40, "new")), changes);
        // An insertion at the start of the replaced range counts as claiming it, while one at its
        // end does not and moves to 30 + 3 = 33.
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().isOverlap());
    }
    {
        LocalDocument local(digits(100));
        typed(local.path(), 40, "at end");
        const std::string disk = replaced(local.baseline, 30, 40, "new");
        const auto result = replay(local.snapshot(), local.path().selection(), mappedText(disk), changes);
        ASSERT_TRUE(result) << result.error().printedForm();
        EXPECT_EQ(textOf(*result->editPath->source()), replaced(disk, 33, 33, "at end"));
    }
}

// The disk deleted [30, 40); local edits that start right where the deleted
// bytes ended share no byte with them.
TEST(EditorLiveReplayTests, EditsRightAfterBytesTheDiskDeleted) {
    const std::vector<EditorLiveExternalChange> changes = {{{30, 40}, 0}};
    LocalDocument local(digits(100));
    typed(local.path(), 40, "typed");
    step(local.path(), {edit(45, 47, "replaced")}, EditorSelection::caret(53));
    const std::string current = local.document.text();
    const std::string disk = replaced(local.baseline, 30, 40, "");
    const auto result = replay(local.snapshot(), EditorSelection::caret(41), mappedText(disk), changes);
    ASSERT_TRUE(result) << result.error().printedForm();
    EXPECT_EQ(textOf(*result->editPath->source()), replaced(current, 30, 40, ""));
    EXPECT_EQ(result->integration.regions, (std::vector<Region>{{{30, 40}, {30, 30}}}));
    EXPECT_EQ(result->editPath->selection(), EditorSelection::caret(31));
    // The two edits touch and are reported as one local change: the 2 bytes at disk offset 30,
    // baseline 40 to 42, became 5 + 8 = 13 bytes.
    EXPECT_EQ(result->localChanges, std::vector{change(30, 32, 30, 43)});
}

TEST(EditorLiveReplayTests, RedoableRecordsStayRedoable) {
    LocalDocument local(digits(100));
    typed(local.path(), 10, "a");
    typed(local.path(), 50, "b");
    typed(local.path(), 90, "c");
    // Undoing "c" leaves two applied records and one that can be redone; the snapshot has to carry
    // both kinds.
    ASSERT_TRUE(*local.path().undo());
    const std::string current = local.document.text();
    const std::string disk = replaced(local.baseline, 0, 2, "");
    const std::vector<EditorLiveExternalChange> changes = {{{0, 2}, 0}};
    const auto result = replay(local.snapshot(), local.path().selection(), mappedText(disk), changes);
    ASSERT_TRUE(result) << result.error().printedForm();
    EditorEditPath& merged = *result->editPath;
    EXPECT_EQ(textOf(*merged.source()), replaced(current, 0, 2, ""));
    EXPECT_EQ(merged.history().undoDepth(), 2);
    EXPECT_EQ(merged.history().redoDepth(), 1);
    ASSERT_TRUE(*merged.redo());
    // The redone edit moves as well: it was recorded at 90, and the disk removed two bytes before
    // it.
    EXPECT_EQ(textOf(*merged.source()), replaced(local.document.text(), 0, 2, "").insert(88, "c"));
    ASSERT_TRUE(*merged.undo());
    ASSERT_TRUE(*merged.undo());
    ASSERT_TRUE(*merged.undo());
    // The bottom of the merged history is the new disk text, not the baseline the records were
    // made on.
    EXPECT_EQ(textOf(*merged.source()), disk);
}

// Two keystrokes that continue each other but were kept apart (a baseline
// was taken between them) must not merge when replayed: the undone one would
// come back with the other.
TEST(EditorLiveReplayTests, ReplayedTypingKeepsItsSteps) {
    LocalDocument local(digits(100));
    typed(local.path(), 60, "a");
    // The second insertion starts where the first one ended, so without this call the two could
    // become one record and the undo below would take both back.
    local.path().breakCoalescing();
    typed(local.path(), 61, "b");
    ASSERT_TRUE(*local.path().undo());
    const std::string disk = replaced(local.baseline, 0, 1, "");
    const std::vector<EditorLiveExternalChange> changes = {{{0, 1}, 0}};
    const auto result = replay(local.snapshot(), local.path().selection(), mappedText(disk), changes);
    ASSERT_TRUE(result) << result.error().printedForm();
    EXPECT_EQ(textOf(*result->editPath->source()), replaced(local.document.text(), 0, 1, ""));
    EXPECT_EQ(result->editPath->history().undoDepth(), 1);
    EXPECT_EQ(result->editPath->history().redoDepth(), 1);
}

TEST(EditorLiveReplayTests, RefusesInconsistentInputs) {
    LocalDocument local(digits(100));
    typed(local.path(), 10, "a");
    EditorUndoReplaySnapshot snapshot = local.snapshot();
    const auto disk = mappedText(local.baseline);

    // The history holds a single record, so an applied count of 2 runs past its end and -1 lies
    // before its start.
    snapshot.appliedCount = 2;
    EXPECT_EQ(replay(snapshot, {}, disk, {}).error(), EditorLiveReplayFailure(EditorLiveIntegrationError::invalidReplay));
    snapshot.appliedCount = -1;
    EXPECT_EQ(replay(snapshot, {}, disk, {}).error(), EditorLiveReplayFailure(EditorLiveIntegrationError::invalidReplay));

    // The second range starts before the first one, and the two also share the bytes from 50 to
    // 55.
    const std::vector<EditorLiveExternalChange> unordered = {{{50, 60}, 0}, {{40, 55}, 0}};
    EXPECT_EQ(replay(local.snapshot(), {}, disk, unordered).error(),
              EditorLiveReplayFailure(EditorLiveIntegrationError::invalidReplay));

    EditorUndoReplaySnapshot outside = local.snapshot();
    // The baseline has 100 bytes, so this edit cannot be applied. The failure then carries the
    // edit path's own error and not an integration error.
    outside.records[0].forwardEdits = {edit(500, 500, "x")};
    EXPECT_EQ(replay(outside, {}, disk, {}).error(), EditorLiveReplayFailure(EditPathError::outOfBounds));
}

TEST(EditorLiveReplayTests, ACaretInAReplacedRegionKeepsItsDistance) {
    LocalDocument local(digits(100));
    const std::vector<EditorLiveExternalChange> changes = {{{20, 40}, 5}};
    const auto disk = mappedText(replaced(local.baseline, 20, 40, "fives"));
    const auto near = replay(local.snapshot(), EditorSelection::caret(23), disk, changes);
    ASSERT_TRUE(near);
    EXPECT_EQ(near->editPath->selection(), EditorSelection::caret(23));
    const auto far = replay(local.snapshot(), EditorSelection::caret(35), disk, changes);
    ASSERT_TRUE(far);
    // The caret was 15 bytes into the region, but the new text has only 5, so it stops at the
    // region's end, 20 + 5.
    EXPECT_EQ(far->editPath->selection(), EditorSelection::caret(25));
}

} // namespace
} // namespace velto
