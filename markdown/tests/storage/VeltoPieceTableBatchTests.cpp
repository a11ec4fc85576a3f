/*
 * Exercises batched edits of the piece table: which lists are refused, which parked runs come
 * back, how undo unwinds a batch and how limits apply to its totals. The ranges of a batch are in
 * the coordinates of the text before it. Because they run from the back of the text to the front,
 * applying them one by one gives the same text, and the plain-string expectations are built that
 * way. A refused batch must leave both the text and the append store as they were.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "markdown/storage/VeltoPieceTable.hpp"
#include "markdown/tests/storage/StorageTestSupport.hpp"

namespace velto {
namespace {

using testing::bytesOf;
using testing::stringOf;
using testing::TemporaryFolder;
using testing::textOf;
using testing::vectorOf;

class PieceTableBatchTest : public ::testing::Test {
protected:
    // The counter gives each table a file of its own, so a test can hold several at once. A failed
    // creation is recorded and answered with null.
    std::shared_ptr<VeltoPieceTable> make(std::string_view text, VeltoPieceTableLimits limits = {}) {
        auto table = VeltoPieceTable::create(folder.map("batch-" + std::to_string(files++) + ".md", text), limits);
        EXPECT_TRUE(table.has_value());
        return table ? *table : nullptr;
    }

    TemporaryFolder folder;
    int files = 0;
};

TEST_F(PieceTableBatchTest, EditsMustDescendWithoutOverlapping) {
    struct Case {
        const char* label;
        std::vector<VeltoPieceEdit> edits;
        bool accepted; // refused with invalidRange otherwise
    };
    // Touching edits pass because 5..10 ends where 10..12 begins. Of two insertions at 3 the later
    // one lands in front: 'a' goes in first, then 'b' at the same offset, giving 012ba345.
    const Case cases[] = {
        {"ascending", {{{5, 6}, {'a'}}, {{10, 12}, {'b'}}}, false},
        {"overlapping", {{{8, 12}, {'a'}}, {{5, 9}, {'b'}}}, false},
        {"touching", {{{10, 12}, {'a'}}, {{5, 10}, {'b'}}}, true},
        {"two insertions at one place", {{{3, 3}, {'a'}}, {{3, 3}, {'b'}}}, true},
        {"second reaches past the end", {{{5, 6}, {'a'}}, {{2, 40}, {'b'}}}, false},
        {"first reaches past the end", {{{19, 21}, {'a'}}, {{2, 3}, {'b'}}}, false},
        {"inverted range", {{{9, 8}, {'a'}}, {{2, 3}, {'b'}}}, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        auto table = make("0123456789abcdefghij");
        auto runs = table->replaceBatch(row.edits);
        if (!row.accepted) {
            // Fatal, because error() on the next line needs a refused result.
            ASSERT_FALSE(runs.has_value());
            EXPECT_EQ(runs.error(), VeltoPieceTableError::invalidRange());
            EXPECT_EQ(textOf(*table), "0123456789abcdefghij");
            EXPECT_EQ(table->appendByteCount(), 0);
        } else {
            ASSERT_TRUE(runs.has_value());
            std::string model = "0123456789abcdefghij";
            // An edit changes nothing before its own start, so the ranges still to come remain
            // valid in the partly edited string.
            for (const VeltoPieceEdit& edit : row.edits) {
                model.replace(edit.range.lowerBound, edit.range.count(), stringOf(edit.replacement));
            }
            EXPECT_EQ(textOf(*table), model);
        }
    }
}

TEST_F(PieceTableBatchTest, BatchOfOneIsTheSingleReplacement) {
    auto single = make("0123456789");
    auto batched = make("0123456789");
    auto run = single->replace({2, 5}, bytesOf("xy"));
    std::vector<VeltoPieceEdit> edits{{{2, 5}, vectorOf("xy")}};
    auto runs = batched->replaceBatch(edits);
    ASSERT_TRUE(run.has_value());
    ASSERT_TRUE(runs.has_value());
    // Both tables start from the same text, so the run has to match in its store position as well
    // as its length.
    EXPECT_EQ(*runs, std::vector<ParkedRun>{*run});
    EXPECT_EQ(textOf(*batched), textOf(*single));
    EXPECT_EQ(batched->pieceCount(), single->pieceCount());
    EXPECT_EQ(batched->actionCount(), 1);
    EXPECT_TRUE(batched->undo().value_or(false));
    EXPECT_EQ(textOf(*batched), "0123456789");
    // An empty batch succeeds and answers no runs.
    EXPECT_TRUE(batched->replaceBatch(std::span<const VeltoPieceEdit>{})->empty());
}

TEST_F(PieceTableBatchTest, InsertionsAnswerEmptyRunsAndFewPieces) {
    auto table = make("0123456789");
    std::vector<VeltoPieceEdit> edits{{{8, 8}, vectorOf("AB")}, {{2, 2}, vectorOf("CDE")}};
    auto runs = table->replaceBatch(edits);
    ASSERT_TRUE(runs.has_value());
    // An insertion removes nothing, so there is nothing to park, yet it still gets its place in
    // the answer so that runs and edits share indexes.
    EXPECT_EQ(*runs, (std::vector<ParkedRun>{ParkedRun::empty(), ParkedRun::empty()}));
    EXPECT_EQ(table->byteCount(), 15);
    // Two insertions cut the original into three stretches, which makes five pieces with the two
    // inserted ones.
    EXPECT_LE(table->pieceCount(), 5);
    EXPECT_EQ(textOf(*table), "01CDE234567AB89");
}

TEST_F(PieceTableBatchTest, UndoRestoresTheBatchEditByEdit) {
    auto table = make("alpha beta gamma delta");
    std::vector<VeltoPieceEdit> edits{{{17, 22}, vectorOf("DELTA!")}, {{6, 10}, vectorOf("B")}, {{0, 0}, vectorOf(">> ")}};
    auto runs = table->replaceBatch(edits);
    ASSERT_TRUE(runs.has_value());
    EXPECT_EQ(stringOf(*table->readParkedBytes((*runs)[0])), "delta");
    EXPECT_EQ(stringOf(*table->readParkedBytes((*runs)[1])), "beta");
    EXPECT_TRUE((*runs)[2].isEmpty());
    EXPECT_EQ(textOf(*table), ">> alpha B gamma DELTA!");
    EXPECT_EQ(table->actionCount(), 3);
    // The edits were recorded back to front, so undo takes back the insertion at 0 first and the
    // change at 17 last.
    const char* steps[] = {"alpha B gamma DELTA!", "alpha beta gamma DELTA!", "alpha beta gamma delta"};
    for (const char* expected : steps) {
        ASSERT_TRUE(table->undo().value_or(false));
        EXPECT_EQ(textOf(*table), expected);
    }
    // The default of true makes an error fail here too: at the end of the ring undo must succeed
    // and answer false.
    EXPECT_FALSE(table->undo().value_or(true));
    for (int step = 0; step < 3; ++step) ASSERT_TRUE(table->redo().value_or(false));
    EXPECT_EQ(textOf(*table), ">> alpha B gamma DELTA!");
}

TEST_F(PieceTableBatchTest, OverlongPieceListIsFlattenedIntoOnePiece) {
    VeltoPieceTableLimits limits;
    // Five replacements in the 20 bytes leave six kept stretches and five new ones, 11 pieces
    // against a limit of 4.
    limits.maximumPieces = 4;
    auto table = make("0123456789abcdefghij", limits);
    std::vector<VeltoPieceEdit> edits;
    std::string model = "0123456789abcdefghij";
    for (uint64_t at : {18, 14, 10, 6, 2}) {
        edits.push_back({{at, at + 1}, vectorOf("<>")});
        model.replace(at, 1, "<>");
    }
    auto runs = table->replaceBatch(edits);
    ASSERT_TRUE(runs.has_value());
    EXPECT_EQ(table->pieceCount(), 1);
    EXPECT_EQ(textOf(*table), model);
    // Each edit keeps its own record; stepping the ring does not compact, so
    // once the list is full again a step is refused and changes nothing.
    auto undone = table->undo();
    ASSERT_TRUE(undone.has_value());
    // The edit at 2 was applied last, so it is undone first. That cuts the single piece into
    // three: the text before it, the restored byte and the rest.
    EXPECT_EQ(textOf(*table), "012345<>789<>bcd<>fgh<>j");
    auto refused = table->undo();
    ASSERT_FALSE(refused.has_value());
    // Restoring the byte at 6 would split the last piece in the same way and make five pieces.
    EXPECT_EQ(refused.error(), VeltoPieceTableError::pieceLimit(4));
    EXPECT_EQ(textOf(*table), "012345<>789<>bcd<>fgh<>j");
    ASSERT_TRUE(table->compact().has_value());
    // Four of the five edits are left to undo, and compacting after each step makes room for the
    // next.
    for (int step = 0; step < 4; ++step) {
        ASSERT_TRUE(table->undo().value_or(false));
        ASSERT_TRUE(table->compact().has_value());
    }
    EXPECT_EQ(textOf(*table), "0123456789abcdefghij");
}

TEST_F(PieceTableBatchTest, LimitsAreComparedWithTheBatchTotals) {
    VeltoPieceTableLimits limits;
    limits.maximumDocumentBytes = 12;
    limits.maximumAppendBytes = 6;
    limits.maximumGrowthBytes = 0;
    auto table = make("0123456789", limits);
    std::vector<VeltoPieceEdit> growing{{{8, 8}, vectorOf("ab")}, {{2, 2}, vectorOf("c")}};
    // 10 bytes plus 2 plus 1 make 13. The first insertion alone would reach 12 and fit, so the
    // check has to use the sum.
    EXPECT_EQ(table->replaceBatch(growing).error(), VeltoPieceTableError::documentLimit(13, 12));
    std::vector<VeltoPieceEdit> storeHungry{{{6, 9}, vectorOf("a")}, {{0, 3}, vectorOf("b")}};
    // Removed bytes count along with inserted ones: (3 + 1) + (3 + 1) = 8. Either edit alone needs
    // 4 and would fit into 6.
    EXPECT_EQ(table->replaceBatch(storeHungry).error(), VeltoPieceTableError::appendStoreLimit(8, 6));
    EXPECT_EQ(textOf(*table), "0123456789");
    EXPECT_EQ(table->appendByteCount(), 0);
}

TEST_F(PieceTableBatchTest, ParkedBatchRestoresAnEarlierBatch) {
    auto table = make("one two three four");
    std::vector<VeltoPieceEdit> edits{{{14, 18}, vectorOf("4")}, {{4, 7}, vectorOf("2")}};
    auto runs = table->replaceBatch(edits);
    ASSERT_TRUE(runs.has_value());
    ASSERT_EQ(textOf(*table), "one 2 three 4");
    // The inverse in the coordinates after the batch, still descending.
    std::vector<VeltoPieceParkedEdit> inverse{{{12, 13}, (*runs)[0]}, {{4, 5}, (*runs)[1]}};
    auto inverseRuns = table->replaceParkedBatch(inverse);
    ASSERT_TRUE(inverseRuns.has_value());
    EXPECT_EQ(textOf(*table), "one two three four");
    // A parked batch leaves no record of its own and empties the ring, so the first batch can no
    // longer be undone either.
    EXPECT_FALSE(table->canRedo());
    EXPECT_FALSE(table->canUndo());
    EXPECT_EQ(stringOf(*table->readParkedBytes((*inverseRuns)[0])), "4");
    EXPECT_EQ(stringOf(*table->readParkedBytes((*inverseRuns)[1])), "2");

    // The run begins where the store ends, so its one byte lies just outside.
    std::vector<VeltoPieceParkedEdit> outsideStore{{{4, 5}, ParkedRun{static_cast<uint64_t>(table->appendByteCount()), 1}}};
    EXPECT_EQ(table->replaceParkedBatch(outsideStore).error(), VeltoPieceTableError::invalidRange());
}

} // namespace
} // namespace velto
