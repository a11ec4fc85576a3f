/*
 * Checks the edit path, which applies plans of byte edits to a source and keeps selection, undo
 * history, inputting range and authored line breaks in step with them. A plan is validated as a
 * whole, applied, recorded for undo and then reported to a mutation callback. Undo and redo run
 * through the same source and callback. The tests cover refusals, source failures, bounded
 * histories and the ways in which ranges follow edits. A random run finally compares the path with
 * a plain string.
 */
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/editing/EditorEditPath.hpp"
#include "editor/tests/editing/EditingTestSupport.hpp"

namespace velto {
namespace {

using testing::edit;
using testing::EditingDocument;

// The structural default keeps successive plans as separate undo steps, which the tests that count
// undo depth rely on.
EditPlan plan(std::vector<ByteEdit> edits, EditorSelection after,
              UndoCoalescingClass coalescing = UndoCoalescingClass::structural,
              EditorEditPresentationIntent intent = EditorEditPresentationIntent::none) {
    return EditPlan{std::move(edits), after, coalescing, intent};
}

// Records every committed mutation.
struct Recorder {
    std::vector<EditorCommittedMutation> mutations;
    // The callback holds this recorder's address, so the recorder must neither move nor be
    // destroyed while the path can still commit.
    void attach(EditorEditPath& path) {
        path.setDidCommitMutation([this](const EditorCommittedMutation& mutation) { mutations.push_back(mutation); });
    }
};

TEST(EditorEditPathTests, RefusedPlansChangeNothing) {
    struct Case {
        const char* label;
        std::vector<ByteEdit> edits;
        EditPathError expected;
    };
    // Edits are checked one after another, each for bounds before order. With ten bytes, {3, 11}
    // reports the bounds although it also overlaps {2, 4}. In the last case the second edit
    // already breaks the descending order, so the third edit's bad end is never reported.
    const std::vector<Case> cases = {
        {"no edits", {}, EditPathError::emptyPlan},
        {"past the end", {edit(8, 11, "x")}, EditPathError::outOfBounds},
        {"second edit out of bounds and overlapping", {edit(2, 4, "x"), edit(3, 11, "")}, EditPathError::outOfBounds},
        {"ascending", {edit(1, 2, "x"), edit(5, 6, "y")}, EditPathError::editsNotDescendingOrOverlapping},
        {"overlapping", {edit(4, 6, "x"), edit(3, 5, "y")}, EditPathError::editsNotDescendingOrOverlapping},
        {"earlier fault wins", {edit(1, 2, "x"), edit(3, 4, "y"), edit(2, 20, "")},
         EditPathError::editsNotDescendingOrOverlapping},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EditingDocument document("0123456789");
        Recorder recorder;
        recorder.attach(document.editPath());
        int shifts = 0;
        // Stands in for a cache whose ranges follow the text. A refused plan must not send it a
        // shift, or its ranges would move although the bytes did not.
        struct Counter : RangeKeyedCache {
            int* count;
            explicit Counter(int* count) : count(count) {}
            void apply(const EditShift&) override { ++*count; }
        };
        auto counter = std::make_shared<Counter>(&shifts);
        document.registry->registerCache(counter);
        // Differs both from the initial caret and from the plan's caret at 0, so a selection
        // changed by mistake would show.
        document.editPath().moveSelection(EditorSelection(2, 3));

        auto result = document.editPath().apply(plan(test.edits, EditorSelection::caret(0)));
        ASSERT_FALSE(result.has_value());
        ASSERT_NE(result.error().planError(), nullptr);
        EXPECT_EQ(*result.error().planError(), test.expected);
        EXPECT_EQ(document.text(), "0123456789");
        EXPECT_EQ(document.source->generation(), 0u);
        EXPECT_EQ(document.editPath().selection(), EditorSelection(2, 3));
        EXPECT_EQ(document.editPath().history().undoDepth(), 0);
        EXPECT_EQ(shifts, 0);
        EXPECT_TRUE(recorder.mutations.empty());
    }
}

TEST(EditorEditPathTests, AcceptsTouchingEditsAndSharedInsertionPoints) {
    EditingDocument document("0123456789");
    // Edits apply in list order from the highest offset down: "b" goes in at 5, then "a" at the
    // same place and so in front of it, then 3 to 5 is removed. The result reads "ab" although "b"
    // is listed first. Touching at 5 does not count as overlapping.
    ASSERT_TRUE(document.editPath().apply(plan({edit(5, 5, "b"), edit(5, 5, "a"), edit(3, 5, "")},
                                              EditorSelection::caret(3))));
    EXPECT_EQ(document.text(), "012ab56789");
    ASSERT_TRUE(document.editPath().undo().value());
    EXPECT_EQ(document.text(), "0123456789");
}

TEST(EditorEditPathTests, FailureMessageNamesTheCaseAndItsLabelledValues) {
    struct Case {
        EditPathFailure failure;
        const char* reason;
    };
    // Plan errors print a bare name, while limit errors add labelled values in the order they were
    // given. The two errors that carry a system error number print it without a label.
    const std::vector<Case> cases = {
        {EditPathError::emptyPlan, "emptyPlan"},
        {EditPathError::editsNotDescendingOrOverlapping, "editsNotDescendingOrOverlapping"},
        {EditPathError::outOfBounds, "outOfBounds"},
        {VeltoPieceTableError::documentLimit(13, 12), "documentLimit(actualBytes: 13, maximumBytes: 12)"},
        {VeltoPieceTableError::pieceLimit(8192), "pieceLimit(maximumPieces: 8192)"},
        {VeltoPieceTableError::appendStoreLimit(9, 8), "appendStoreLimit(actualBytes: 9, maximumBytes: 8)"},
        {VeltoPieceTableError::temporaryFile(28), "temporaryFile(28)"},
        {VeltoPieceTableError::io(5), "io(5)"},
        {VeltoPieceTableError::outputTooSmall(64, 16), "outputTooSmall(requiredBytes: 64, capacityBytes: 16)"},
        {VeltoPieceTableError::invalidRange(), "invalidRange"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(test.failure.printedForm(), test.reason);
        EXPECT_EQ(test.failure.message(),
                  std::string("That edit could not be applied (") + test.reason + "), so nothing was changed.");
    }
}

TEST(EditorEditPathTests, UndoRestoresBytesAndRedoReportsStructuralPlan) {
    EditingDocument document("alpha beta gamma");
    Recorder recorder;
    recorder.attach(document.editPath());
    EditorEditPath& path = document.editPath();
    // A backward selection, so that undo must bring back the direction as well as the two offsets.
    path.moveSelection(EditorSelection(11, 6));

    // The offsets are those of the text before the plan, for all three edits; going from the
    // highest down keeps the lower ones valid. The typing class is chosen so that redo, which
    // reports structural, can be told apart.
    EditPlan three = plan({edit(11, 16, "G"), edit(6, 6, "new "), edit(0, 5, "")}, EditorSelection(1, 2),
                          UndoCoalescingClass::typing, EditorEditPresentationIntent::none);
    ASSERT_TRUE(path.apply(three));
    EXPECT_EQ(document.text(), " new beta G");
    EXPECT_EQ(path.selection(), EditorSelection(1, 2));
    ASSERT_EQ(recorder.mutations.size(), 1u);
    ASSERT_NE(recorder.mutations[0].applied(), nullptr);
    EXPECT_EQ(recorder.mutations[0].applied()->plan, three);

    ASSERT_TRUE(path.undo().value());
    EXPECT_EQ(document.text(), "alpha beta gamma");
    EXPECT_EQ(path.selection(), EditorSelection(11, 6));
    ASSERT_EQ(recorder.mutations.size(), 2u);
    // Undo is reported as its own kind of mutation, because the restored text comes from parked
    // runs instead of a plan with replacement bytes.
    const auto* undone = recorder.mutations[1].appliedParked();
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(undone->selection, EditorSelection(11, 6));
    ASSERT_EQ(undone->edits.size(), 3u);
    // The inverse edits name where the new bytes lie, highest first.
    EXPECT_EQ(undone->edits[0].replacedRange, (ByteRange{10, 11}));
    EXPECT_EQ(undone->edits[1].replacedRange, (ByteRange{1, 5}));
    EXPECT_EQ(undone->edits[2].replacedRange, (ByteRange{0, 0}));

    ASSERT_TRUE(path.redo().value());
    EXPECT_EQ(document.text(), " new beta G");
    EXPECT_EQ(path.selection(), EditorSelection(1, 2));
    ASSERT_EQ(recorder.mutations.size(), 3u);
    ASSERT_NE(recorder.mutations[2].applied(), nullptr);
    // The edits equal the original ones, but the plan as a whole does not, since its class has
    // become structural.
    EXPECT_EQ(recorder.mutations[2].applied()->plan.edits, three.edits);
    EXPECT_EQ(recorder.mutations[2].applied()->plan.coalescing, UndoCoalescingClass::structural);
    // With nothing left to redo the call succeeds and returns false; an error is kept for a source
    // that failed.
    EXPECT_FALSE(path.redo().value());
}

TEST(EditorEditPathTests, FreshPathHasNothingToUndo) {
    EditingDocument document("text");
    Recorder recorder;
    recorder.attach(document.editPath());
    // Identity 0 belongs to the untouched document. Undoing everything leads back to it, so it can
    // be compared to tell whether the text is in its first state.
    EXPECT_EQ(document.editPath().stateIdentity(), 0u);
    EXPECT_FALSE(document.editPath().undo().value());
    EXPECT_FALSE(document.editPath().redo().value());
    EXPECT_TRUE(recorder.mutations.empty());
}

TEST(EditorEditPathTests, StateIdentityFollowsUndoAndRedo) {
    EditingDocument document("");
    EditorEditPath& path = document.editPath();
    ASSERT_TRUE(path.apply(plan({edit(0, 0, "a")}, EditorSelection::caret(1))));
    uint64_t afterFirst = path.stateIdentity();
    ASSERT_TRUE(path.apply(plan({edit(1, 1, "b")}, EditorSelection::caret(2))));
    uint64_t afterSecond = path.stateIdentity();
    // The identity names a state and not a number of operations: undo brings back the earlier
    // value instead of making a new one, and redo does the same.
    EXPECT_NE(afterFirst, afterSecond);
    ASSERT_TRUE(path.undo().value());
    EXPECT_EQ(path.stateIdentity(), afterFirst);
    ASSERT_TRUE(path.undo().value());
    EXPECT_EQ(path.stateIdentity(), 0u);
    ASSERT_TRUE(path.redo().value());
    EXPECT_EQ(path.stateIdentity(), afterFirst);
}

TEST(EditorEditPathTests, InputtingRangeFollowsPlans) {
    struct Case {
        const char* label;
        std::vector<ByteEdit> edits;
        uint64_t caretAfter;
        std::optional<ByteRange> expected;
    };
    // The inputting range starts as {10, 12}. Text inserted at either edge belongs to it, while
    // three bytes inserted at 4 move it to {13, 15}. It ends when a deletion crosses its start or
    // empties it, when a line feed is inserted anywhere, even at 20, or when the focus lands
    // outside. A focus exactly at its end still counts as inside, as 14 does in {10, 14}.
    const std::vector<Case> cases = {
        {"insert at the end grows it", {edit(12, 12, "xy")}, 14, ByteRange{10, 14}},
        {"insert at the start grows it", {edit(10, 10, "xy")}, 12, ByteRange{10, 14}},
        {"insert before moves it", {edit(4, 4, "abc")}, 14, ByteRange{13, 15}},
        {"delete inside shrinks it", {edit(11, 12, "")}, 11, ByteRange{10, 11}},
        {"delete over its start ends it", {edit(9, 11, "")}, 9, std::nullopt},
        {"delete all of it ends it", {edit(10, 12, "")}, 10, std::nullopt},
        {"edit after it leaves it", {edit(20, 21, "zz")}, 11, ByteRange{10, 12}},
        {"line feed ends it", {edit(20, 20, "\n")}, 11, std::nullopt},
        {"focus outside ends it", {edit(20, 21, "z")}, 13, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EditingDocument document("0123456789ABCDEFGHIJKLMNOP");
        EditorEditPath& path = document.editPath();
        path.beginInputting({10, 12});
        ASSERT_TRUE(path.apply(plan(test.edits, EditorSelection::caret(test.caretAfter))));
        EXPECT_EQ(path.inputting(), test.expected);
    }
}

TEST(EditorEditPathTests, InputtingStartedEmptyGrowsOnlyWhereTyped) {
    EditingDocument typedThere("0123456789");
    // An empty range has only one point where typing can extend it. An insertion at 3 lies before
    // that point and leaves the caret at 4, outside the range, so inputting ends instead of merely
    // moving along.
    typedThere.editPath().beginInputting(ByteRange::empty(5));
    ASSERT_TRUE(typedThere.editPath().apply(plan({edit(5, 5, "#")}, EditorSelection::caret(6))));
    EXPECT_EQ(typedThere.editPath().inputting(), (ByteRange{5, 6}));

    EditingDocument typedElsewhere("0123456789");
    typedElsewhere.editPath().beginInputting(ByteRange::empty(5));
    ASSERT_TRUE(typedElsewhere.editPath().apply(plan({edit(3, 3, "#")}, EditorSelection::caret(4))));
    EXPECT_EQ(typedElsewhere.editPath().inputting(), std::nullopt);
}

TEST(EditorEditPathTests, UndoAndRedoEndInputting) {
    EditingDocument document("0123456789");
    EditorEditPath& path = document.editPath();
    ASSERT_TRUE(path.apply(plan({edit(5, 5, "*")}, EditorSelection::caret(6))));
    path.beginInputting({5, 6});
    ASSERT_TRUE(path.undo().value());
    EXPECT_EQ(path.inputting(), std::nullopt);
    // Started again on the undone text, so that redo has a range to end; the redone "*" goes in
    // exactly at 5 and would otherwise extend it.
    path.beginInputting({5, 5});
    ASSERT_TRUE(path.redo().value());
    EXPECT_EQ(path.inputting(), std::nullopt);
}

TEST(EditorEditPathTests, MoveSelectionClampsAndReportsTheEndOfInputting) {
    EditingDocument document("0123456789");
    EditorEditPath& path = document.editPath();
    // The result tells whether the move ended inputting, not whether the selection was accepted.
    // Offsets past the end are brought back to the length, here 10.
    EXPECT_FALSE(path.moveSelection(EditorSelection(40, 50)));
    EXPECT_EQ(path.selection(), EditorSelection(10, 10));

    path.beginInputting({3, 5});
    EXPECT_FALSE(path.moveSelection(EditorSelection::caret(5)));
    EXPECT_TRUE(path.inputting().has_value());
    // Only the focus leaves the range {3, 5}, while the anchor at 4 is still inside; that is
    // enough to end inputting.
    EXPECT_TRUE(path.moveSelection(EditorSelection(4, 6)));
    EXPECT_EQ(path.inputting(), std::nullopt);
}

// An end between a carriage return and its line feed goes before the
// carriage return, so that typing there never splits the line break.
TEST(EditorEditPathTests, MoveSelectionNeverSplitsACarriageReturnAndLineFeed) {
    // The CR LF pairs lie at 2 and 3 and at 6 and 7, so offsets 3 and 7 fall inside a pair and
    // move back by one. Anchor and focus are corrected separately. Offset 9 follows a carriage
    // return with no line feed after it and stays, as does 11, the end of the text.
    EditingDocument document("ab\r\ncd\r\n\rx\n");
    EditorEditPath& path = document.editPath();
    const struct {
        EditorSelection moved;
        EditorSelection stored;
    } cases[] = {
        {EditorSelection::caret(3), EditorSelection::caret(2)},
        {EditorSelection(3, 7), EditorSelection(2, 6)},
        {EditorSelection::caret(2), EditorSelection::caret(2)},
        {EditorSelection::caret(4), EditorSelection::caret(4)},
        {EditorSelection::caret(9), EditorSelection::caret(9)}, // a lone carriage return before x
        {EditorSelection::caret(11), EditorSelection::caret(11)},
    };
    for (const auto& test : cases) {
        path.moveSelection(test.moved);
        EXPECT_EQ(path.selection(), test.stored) << test.moved.anchor << "," << test.moved.focus;
    }
}

TEST(EditorEditPathTests, AuthoredLineBreaksAreRecordedAndFollowEdits) {
    EditingDocument document("one two three");
    EditorEditPath& path = document.editPath();
    // Two edits, each inserting line feeds: offsets are those of the text after.
    ASSERT_TRUE(path.apply(plan({edit(7, 8, "\n"), edit(3, 4, "\n\n")}, EditorSelection::caret(5),
                                UndoCoalescingClass::structural, EditorEditPresentationIntent::authoredLineBreaks)));
    EXPECT_EQ(document.text(), "one\n\ntwo\nthree");
    // The higher edit's line feed was written at 7, but the lower edit makes the text one byte
    // longer, so it ends at 8.
    EXPECT_EQ(path.authoredLineBreaks().offsets({0, 100}), (std::vector<uint64_t>{3, 4, 8}));
    // The queried range is half-open: the break at 4 is found and the one at 8 is not.
    EXPECT_EQ(path.authoredLineBreaks().offsets({4, 8}), (std::vector<uint64_t>{4}));

    // Typing before moves them; a plain plan records nothing.
    ASSERT_TRUE(path.apply(plan({edit(0, 0, "\nxx")}, EditorSelection::caret(3))));
    EXPECT_EQ(path.authoredLineBreaks().offsets({0, 100}), (std::vector<uint64_t>{6, 7, 11}));
    // Replacing one drops it.
    ASSERT_TRUE(path.apply(plan({edit(10, 12, "-")}, EditorSelection::caret(11))));
    EXPECT_EQ(path.authoredLineBreaks().offsets({0, 100}), (std::vector<uint64_t>{6, 7}));
    // Undo only shifts; redo of an authored step records again.
    ASSERT_TRUE(path.undo().value());
    ASSERT_TRUE(path.undo().value());
    ASSERT_TRUE(path.undo().value());
    // Undoing the replacement brings its line feed back to the text but not to the record, and
    // undoing the first step removes the other two.
    EXPECT_EQ(path.authoredLineBreaks().offsets({0, 100}), std::vector<uint64_t>{});
    ASSERT_TRUE(path.redo().value());
    EXPECT_EQ(path.authoredLineBreaks().offsets({0, 100}), (std::vector<uint64_t>{3, 4, 8}));
}

TEST(EditorEditPathTests, AuthoredLineBreaksKeepTheNewest512) {
    EditingDocument document("");
    EditorEditPath& path = document.editPath();
    for (uint64_t index = 0; index < 600; ++index) {
        ASSERT_TRUE(path.apply(plan({edit(index, index, "\n")}, EditorSelection::caret(index + 1),
                                    UndoCoalescingClass::structural,
                                    EditorEditPresentationIntent::authoredLineBreaks)));
    }
    // Of 600 breaks the first 88 are dropped, since 600 - 512 = 88. Each break was added behind
    // the others, so the oldest also have the lowest offsets and the kept ranges begin at 88.
    EXPECT_EQ(path.authoredLineBreaks().ranges().size(), 512u);
    EXPECT_EQ(path.authoredLineBreaks().evictionCount(), 88);
    EXPECT_EQ(path.authoredLineBreaks().ranges().front(), (ByteRange{88, 89}));
    EXPECT_EQ(path.authoredLineBreaks().ranges().back(), (ByteRange{599, 600}));
}

// Beyond 512 steps the oldest are released; undo stops at the oldest kept state.
TEST(EditorEditPathTests, UndoStopsWhereTheHistoryWasCut) {
    EditingDocument document("");
    EditorEditPath& path = document.editPath();
    std::string expected;
    for (int index = 0; index < 600; ++index) {
        // The text before step 88 is the result of steps 0 to 87, whose undo entries are the ones
        // released. It is thus the oldest state that undo can still reach.
        if (index == 88) expected = document.text();
        const std::string letter(1, static_cast<char>('a' + index % 26));
        ASSERT_TRUE(path.apply(plan({edit(0, 0, letter)}, EditorSelection::caret(0))));
    }
    EXPECT_EQ(path.history().evictionCount(), 88);
    int undone = 0;
    while (path.undo().value()) ++undone;
    // Exactly the kept steps are undone before undo returns false; running into the cut is not an
    // error.
    EXPECT_EQ(undone, 512);
    EXPECT_EQ(document.text(), expected);
    EXPECT_EQ(path.history().redoDepth(), 512);
}

// A source error leaves the edit path, its history and the cursor as they
// were, so the step can be tried again.
TEST(EditorEditPathTests, FailedSourceOperationsChangeNothing) {
    // The test keeps this pointer so that it can make writes fail after the document has been set
    // up and edited normally.
    auto calls = std::make_shared<testing::FailingCalls>();
    EditingDocument document("hello world", {}, calls);
    EditorEditPath& path = document.editPath();
    Recorder recorder;
    recorder.attach(path);
    ASSERT_TRUE(path.apply(plan({edit(5, 11, "!")}, EditorSelection::caret(6))));
    ASSERT_TRUE(path.apply(plan({edit(0, 1, "J")}, EditorSelection::caret(1))));
    const uint64_t identity = path.stateIdentity();

    calls->failWrites = true;
    auto refused = path.apply(plan({edit(6, 6, "?")}, EditorSelection::caret(7)));
    ASSERT_FALSE(refused.has_value());
    // A valid plan refused by the store gives a source error, so the caller can tell it from a
    // plan that was wrong in itself.
    ASSERT_NE(refused.error().sourceError(), nullptr);
    EXPECT_EQ(refused.error().sourceError()->code, VeltoPieceTableError::Code::io);

    // Undo fails under the same condition and hands back the source's error directly, without the
    // wrapper that apply uses, because it has no plan to refuse.
    auto undone = path.undo();
    ASSERT_FALSE(undone.has_value());
    EXPECT_EQ(undone.error().code, VeltoPieceTableError::Code::io);
    EXPECT_EQ(document.text(), "Jello!");
    EXPECT_EQ(path.selection(), EditorSelection::caret(1));
    // The step must stay on the undo side. Moving it to redo before the source succeeded would
    // lose the way back to "hello world".
    EXPECT_EQ(path.history().undoDepth(), 2);
    EXPECT_EQ(path.stateIdentity(), identity);
    // Only the two successful plans were reported; a listener told of a failed step would fall out
    // of step with the text.
    EXPECT_EQ(recorder.mutations.size(), 2u);

    calls->failWrites = false;
    // The same two undos now succeed, which shows that the failed attempt left its parked text
    // usable.
    ASSERT_TRUE(path.undo().value());
    ASSERT_TRUE(path.undo().value());
    EXPECT_EQ(document.text(), "hello world");
    EXPECT_EQ(path.history().redoDepth(), 2);

    calls->failWrites = true;
    auto redone = path.redo();
    // Redo is held to the same rule: the caret stays at 0 and both steps remain available for
    // another attempt.
    ASSERT_FALSE(redone.has_value());
    EXPECT_EQ(document.text(), "hello world");
    EXPECT_EQ(path.selection(), EditorSelection::caret(0));
    EXPECT_EQ(path.history().redoDepth(), 2);

    calls->failWrites = false;
    ASSERT_TRUE(path.redo().value());
    ASSERT_TRUE(path.redo().value());
    EXPECT_EQ(document.text(), "Jello!");
    EXPECT_EQ(path.stateIdentity(), identity);
}

// Without one parked run per edit an undo step could not restore the removed
// text: the change stands but is not recorded, and the history is cleared.
TEST(EditorEditPathTests, MissingParkedRunsClearTheHistoryInsteadOfRecording) {
    EditingDocument document("abcdef");
    EditorEditPath& path = document.editPath();
    Recorder recorder;
    recorder.attach(path);
    ASSERT_TRUE(path.apply(plan({edit(0, 0, "x")}, EditorSelection::caret(1))));
    const uint64_t before = path.stateIdentity();
    // Removes the parked runs between the source's change and its recording. The observer is set
    // after the first plan, so that one is recorded normally and there is a history to clear.
    path.setBatchObserverForTesting([](AppliedBatch& batch) { batch.removed.clear(); });
#ifndef NDEBUG
    (void)before;
    // The statement runs in a child process that the assertion ends, so the document in this
    // process is not changed.
    EXPECT_DEATH((void)path.apply(plan({edit(3, 7, "")}, EditorSelection::caret(3))), "park one run per edit");
#else
    ASSERT_TRUE(path.apply(plan({edit(3, 7, "")}, EditorSelection::caret(3))));
    EXPECT_EQ(document.text(), "xab");
    EXPECT_EQ(path.selection(), EditorSelection::caret(3));
    // The text did change, so listeners must hear of it even though it cannot be undone.
    EXPECT_EQ(recorder.mutations.size(), 2u);
    // The older step must go as well: its offsets belong to the text before the unrecorded
    // deletion, and undoing it now would edit the wrong bytes.
    EXPECT_EQ(path.history().undoDepth(), 0);
    EXPECT_EQ(path.history().redoDepth(), 0);
    // The new text is neither the previous state nor the first one, so its identity must equal
    // neither.
    EXPECT_NE(path.stateIdentity(), before);
    EXPECT_NE(path.stateIdentity(), 0u);
    EXPECT_FALSE(path.undo().value());
    EXPECT_EQ(document.text(), "xab");
#endif
}

// Random plans against a std::string model, then everything undone and redone.
TEST(EditorEditPathTests, RandomPlansUndoAndRedoAgainstAModel) {
    uint64_t seed = 20240601;
    if (const char* given = std::getenv("VELTO_EDITING_SEED")) seed = std::strtoull(given, nullptr, 10);
    // Puts the seed into failure messages, so that a failing run can be repeated by setting the
    // environment variable to it.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);

    std::string model = "The quick brown fox\njumps over\nthe lazy dog.\n";
    EditingDocument document(model);
    EditorEditPath& path = document.editPath();
    // Entry n is the text at undo depth n, beginning with the untouched text at depth 0.
    std::vector<std::string> states{model};
    // 200 steps stay below the 512 that the history keeps, so no state is released and the depth
    // remains a valid index into the states.
    for (int step = 0; step < 200; ++step) {
        // Build 1 to 4 edits at descending positions.
        std::vector<uint64_t> cuts;
        int count = 1 + static_cast<int>(random() % 4);
        // Two cuts per edit, with the end of the text allowed, so insertions there occur too.
        // Sorted from high to low and taken in pairs, they give ranges that may touch but not
        // overlap: 9, 7, 7, 2 becomes {7, 9} and {2, 7}.
        for (int index = 0; index < 2 * count; ++index) cuts.push_back(random() % (model.size() + 1));
        std::sort(cuts.begin(), cuts.end(), std::greater<>());
        std::vector<ByteEdit> edits;
        std::string next = model;
        for (int index = 0; index < count; ++index) {
            uint64_t upper = cuts[2 * index];
            uint64_t lower = cuts[2 * index + 1];
            std::string replacement(random() % 4, static_cast<char>('a' + random() % 26));
            if (random() % 5 == 0) replacement += '\n';
            edits.push_back(edit(lower, upper, replacement));
            // Works in the same descending order as the path, so that the lower cuts still fit the
            // partly edited string.
            next.replace(lower, upper - lower, replacement);
        }
        auto coalescing = static_cast<UndoCoalescingClass>(random() % 4);
        ASSERT_TRUE(path.apply(plan(edits, EditorSelection::caret(0), coalescing,
                                    EditorEditPresentationIntent::authoredLineBreaks)));
        model = next;
        ASSERT_EQ(document.text(), model) << "step " << step;
        // Before the plan the depth was one less than the number of states. If it has now reached
        // that number, a new step was added; otherwise the plan was merged and the top state has
        // to be replaced, or later indexes would be off.
        if (path.history().undoDepth() == static_cast<int64_t>(states.size())) {
            states.push_back(model);
        } else {
            states.back() = model; // merged into the top step
        }
        for (const ByteRange& entry : path.authoredLineBreaks().ranges()) {
            // A recorded break that no longer points at a line feed would mean that it was shifted
            // wrongly or outlived its byte.
            ASSERT_EQ(model[entry.lowerBound], '\n');
        }
        path.history().checkInvariants();
        path.authoredLineBreaks().checkInvariants();
    }
    while (path.history().undoDepth() > 0) {
        ASSERT_TRUE(path.undo().value());
        // The depth has already dropped by one here, so it names the state just restored.
        // Comparing after each step finds the first undo that goes wrong, not only a wrong end
        // result.
        ASSERT_EQ(document.text(), states[static_cast<std::size_t>(path.history().undoDepth())]);
    }
    while (path.history().redoDepth() > 0) {
        ASSERT_TRUE(path.redo().value());
        // The undo depth is the index for redo as well, since it grows again with each redone
        // step.
        ASSERT_EQ(document.text(), states[static_cast<std::size_t>(path.history().undoDepth())]);
    }
}

} // namespace
} // namespace velto
