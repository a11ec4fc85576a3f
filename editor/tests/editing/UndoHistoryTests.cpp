/*
 * Checks how an undo history merges, drops, evicts and replays its steps, using records built by
 * hand instead of a real document. One builder makes typing steps whose edits and carets can join
 * up, the other makes steps of a chosen payload size. The tests push such records, in most cases
 * move back with recordForUndo(), and compare depth, payload bytes and state identity. An identity
 * has to be read while its state is current, because it serves later as the serial for a replay
 * snapshot.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/editing/UndoHistory.hpp"
#include "editor/tests/editing/EditingTestSupport.hpp"

namespace velto {
namespace {

using testing::edit;

// A typing step inserting `text` at `at`, caret before and after.
UndoRecord typed(uint64_t at, const std::string& text, std::optional<EditorSelection> before = std::nullopt) {
    // The inverse removes the inserted range and puts nothing back: typed(4, "a") is undone over
    // {4, 5} and leaves the caret at 5. Without `before` the caret starts at the insertion point,
    // as it does for a continuing keystroke.
    return UndoRecord({ParkedEdit{{at, at + text.size()}, ParkedRun::empty()}}, {edit(at, at, text)},
                      before.value_or(EditorSelection::caret(at)), EditorSelection::caret(at + text.size()),
                      UndoCoalescingClass::typing, EditorEditPresentationIntent::none);
}

// There is a single insertion and no inverse edit, so payload totals in the tests are plain sums
// of `insertedBytes`.
UndoRecord step(UndoCoalescingClass coalescing, std::size_t insertedBytes = 1) {
    return UndoRecord({}, {ByteEdit{{0, 0}, std::vector<uint8_t>(insertedBytes, 'x')}}, EditorSelection::caret(0),
                      EditorSelection::caret(insertedBytes), coalescing, EditorEditPresentationIntent::none);
}

TEST(UndoHistoryTests, TypingMergesOnlyWhenItContinues) {
    struct Case {
        const char* label;
        std::vector<UndoRecord> pushes;
        bool breakBeforeLast;
        int64_t expectedRecords;
    };
    // A keystroke merges when it both starts from the caret the last one left and inserts there.
    // The second row inserts at 5 but starts from the selection (5, 6); the third starts from
    // caret 5 but inserts at 9. Both stay separate steps.
    const std::vector<Case> cases = {
        {"keystrokes following the caret", {typed(4, "a"), typed(5, "b"), typed(6, "c")}, false, 1},
        {"caret moved away and back", {typed(4, "a"), typed(5, "b", EditorSelection(5, 6))}, false, 2},
        {"typing elsewhere", {typed(4, "a"), typed(9, "b", EditorSelection::caret(5))}, false, 2},
        {"break between keystrokes", {typed(4, "a"), typed(5, "b")}, true, 2},
        {"deletion between runs of typing",
         {typed(4, "a"), UndoRecord({}, {edit(4, 5, "")}, EditorSelection::caret(5), EditorSelection::caret(4),
                                    UndoCoalescingClass::deletion, EditorEditPresentationIntent::none),
          typed(4, "b")},
         false, 3},
        {"replacing a selection",
         {typed(4, "a"), UndoRecord({}, {edit(5, 7, "b")}, EditorSelection::caret(5), EditorSelection::caret(6),
                                    UndoCoalescingClass::typing, EditorEditPresentationIntent::none)},
         false, 2},
        {"structural after typing", {typed(4, "a"), step(UndoCoalescingClass::structural)}, false, 2},
        {"compositions never merge",
         {UndoRecord({}, {edit(4, 4, "a")}, EditorSelection::caret(4), EditorSelection::caret(5),
                     UndoCoalescingClass::composition, EditorEditPresentationIntent::none),
          UndoRecord({}, {edit(5, 5, "b")}, EditorSelection::caret(5), EditorSelection::caret(6),
                     UndoCoalescingClass::composition, EditorEditPresentationIntent::none)},
         false, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        UndoHistory history;
        for (std::size_t index = 0; index < test.pushes.size(); ++index) {
            if (test.breakBeforeLast && index + 1 == test.pushes.size()) history.breakCoalescing();
            history.push(test.pushes[index]);
        }
        EXPECT_EQ(history.undoDepth(), test.expectedRecords);
        // This holds for the row with a break too: the push after a break uses it up.
        EXPECT_FALSE(history.preventsNextCoalescing());
    }
}

TEST(UndoHistoryTests, MergedTypingIsOneStepWithOneInsertion) {
    UndoHistory history;
    history.push(typed(4, "a"));
    uint64_t first = history.stateIdentity();
    history.push(typed(5, "b"));
    history.push(typed(6, "c"));
    // A merge changes the top record, so the identity must move as well, or a serial taken after
    // "a" would also name the state holding "abc".
    EXPECT_NE(history.stateIdentity(), first);
    EXPECT_EQ(history.payloadBytes(), 3);

    auto record = history.recordForUndo();
    ASSERT_TRUE(record);
    // The inserts at 4, 5 and 6 become one at 4, and the inverse range grows from {4, 5} to {4,
    // 7}. The selection before comes from the first keystroke, the one after from the last.
    EXPECT_EQ(record->forwardEdits, (std::vector<ByteEdit>{edit(4, 4, "abc")}));
    EXPECT_EQ(record->inverseEdits, (std::vector<ParkedEdit>{ParkedEdit{{4, 7}, ParkedRun::empty()}}));
    EXPECT_EQ(record->selectionBefore, EditorSelection::caret(4));
    EXPECT_EQ(record->selectionAfter, EditorSelection::caret(7));
    EXPECT_EQ(history.stateIdentity(), 0u);
}

// A kept serial survives later typing when the baseline breaks coalescing.
TEST(UndoHistoryTests, BreakingCoalescingKeepsABaselineSerial) {
    UndoHistory history;
    history.push(typed(0, "a"));
    history.breakCoalescing();
    // After the break nothing can merge into "a", so this serial goes on naming the state with
    // just that letter.
    uint64_t saved = history.stateIdentity();
    history.push(typed(1, "b"));
    history.push(typed(2, "c"));
    ASSERT_TRUE(history.replaySnapshot(saved).has_value());
    EXPECT_EQ(history.replaySnapshot(saved)->records.size(), 1u);
    history.recordForUndo();
    EXPECT_EQ(history.stateIdentity(), saved);
}

TEST(UndoHistoryTests, PushDropsTheRedoTail) {
    UndoHistory history;
    history.push(step(UndoCoalescingClass::structural, 1));
    history.push(step(UndoCoalescingClass::structural, 10));
    history.push(step(UndoCoalescingClass::structural, 100));
    history.recordForUndo();
    history.recordForUndo();
    history.push(step(UndoCoalescingClass::structural, 1000));
    EXPECT_EQ(history.undoDepth(), 2);
    EXPECT_EQ(history.redoDepth(), 0);
    // 1 + 1000: the two undone steps of 10 and 100 bytes give their payload back when they are
    // dropped.
    EXPECT_EQ(history.payloadBytes(), 1001);
}

TEST(UndoHistoryTests, EvictsBeyond512Steps) {
    UndoHistory history;
    std::vector<uint64_t> serials;
    for (int index = 0; index < 513; ++index) {
        history.push(step(UndoCoalescingClass::structural));
        serials.push_back(history.stateIdentity());
    }
    EXPECT_EQ(history.undoDepth(), 512);
    EXPECT_EQ(history.evictionCount(), 1);
    while (history.recordForUndo()) {
    }
    // The evicted first step can no longer be undone, so the floor is the state right after it,
    // not 0.
    EXPECT_EQ(history.stateIdentity(), serials.front());
    EXPECT_TRUE(history.replaySnapshot(serials.front()).has_value());
    EXPECT_EQ(history.replaySnapshot(serials.front())->records.size(), 512u);
}

TEST(UndoHistoryTests, EvictsBeyond32MiBButKeepsALargeSingleStep) {
    UndoHistory history;
    const std::size_t large = UndoHistory::maximumPayloadBytes + 1;
    history.push(step(UndoCoalescingClass::structural, large));
    EXPECT_EQ(history.undoDepth(), 1);
    EXPECT_EQ(history.payloadBytes(), static_cast<int64_t>(large));
    history.push(step(UndoCoalescingClass::structural, 5));
    EXPECT_EQ(history.undoDepth(), 1);
    EXPECT_EQ(history.payloadBytes(), 5);
    EXPECT_EQ(history.evictionCount(), 1);

    // Eviction of applied steps also pulls the cursor down.
    UndoHistory undone;
    undone.push(step(UndoCoalescingClass::structural, 20 << 20));
    undone.push(step(UndoCoalescingClass::structural, 1));
    undone.recordForUndo();
    // The cursor stands at 1, so this push first drops the undone 1-byte step and then brings the
    // total to 40 MiB. Evicting the oldest step must take the cursor from 2 to 1 to match the one
    // record left.
    undone.push(step(UndoCoalescingClass::structural, 20 << 20));
    EXPECT_EQ(undone.undoDepth(), 1);
    EXPECT_EQ(undone.redoDepth(), 0);
}

TEST(UndoHistoryTests, ReplaySnapshots) {
    UndoHistory history;
    std::vector<uint64_t> serials;
    for (int index = 0; index < 5; ++index) {
        history.push(step(UndoCoalescingClass::structural, static_cast<std::size_t>(index + 1)));
        serials.push_back(history.stateIdentity());
    }
    history.recordForUndo();
    history.recordForUndo();

    struct Case {
        const char* label;
        uint64_t serial;
        std::optional<std::pair<std::size_t, int64_t>> expected; // records, applied
    };
    // Three of the five steps are applied here. A snapshot holds the records after the serial's
    // state, undone ones included, and counts those applied: serials[0] leaves four records, of
    // which two are applied. serials[3] lies ahead of the cursor and gets no snapshot.
    const std::vector<Case> cases = {
        {"from the floor", 0, std::pair<std::size_t, int64_t>{5, 3}},
        {"from the current state", serials[2], std::pair<std::size_t, int64_t>{2, 0}},
        {"from an earlier state", serials[0], std::pair<std::size_t, int64_t>{4, 2}},
        {"from an undone state", serials[3], std::nullopt},
        {"from an unknown serial", 999, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        auto snapshot = history.replaySnapshot(test.serial);
        ASSERT_EQ(snapshot.has_value(), test.expected.has_value());
        if (!snapshot) continue;
        EXPECT_EQ(snapshot->records.size(), test.expected->first);
        EXPECT_EQ(snapshot->appliedCount, test.expected->second);
        EXPECT_EQ(snapshot->records.back().forwardEdits.front().replacement.size(), 5u);
    }
}

TEST(UndoHistoryTests, RemoveAllGivesAFreshIdentity) {
    UndoHistory history;
    history.push(step(UndoCoalescingClass::structural));
    history.push(step(UndoCoalescingClass::structural));
    uint64_t before = history.stateIdentity();
    history.removeAll();
    EXPECT_EQ(history.undoDepth(), 0);
    EXPECT_EQ(history.payloadBytes(), 0);
    // The identity climbs instead of returning to 0, so a serial saved before the clearing cannot
    // name the emptied history.
    EXPECT_GT(history.stateIdentity(), before);
    EXPECT_TRUE(history.replaySnapshot(history.stateIdentity()).has_value());
}

} // namespace
} // namespace velto
