/*
 * Checks which offsets and parser states a store accepts as checkpoints and how it stays within
 * its maximum count. The tests record directly, without a parser, so offsets and states are exact.
 * A refused record reports nothing, so the count afterwards shows the outcome.
 */
#include <gtest/gtest.h>

#include "markdown/features/ParagraphSyntax.hpp"
#include "markdown/incremental/CheckpointStore.hpp"

namespace velto {
namespace {

ParserState paragraphState(uint64_t stateWord) {
    ParserState state;
    state.openLeaf = ParserState::OpenLeaf{MarkdownKindCategory::paragraph, stateWord, 2, 10};
    return state;
}

TEST(CheckpointStore, WantsRecordKeepsTheSpacing) {
    CheckpointStore empty;
    EXPECT_FALSE(empty.wantsRecord(0)) << "the document start is implicit";
    EXPECT_TRUE(empty.wantsRecord(1));

    CheckpointStore store;
    store.record(10000, ParserState::documentStart(), 1);
    store.record(40000, ParserState::documentStart(), 1);
    ASSERT_EQ(store.count(), 2);
    // The spacing of 8,192 holds on both sides of a checkpoint, limit included: 10,000 + 8,192 =
    // 18,192 and 40,000 - 8,192 = 31,808 are wanted, one byte nearer is not.
    const struct {
        uint64_t offset;
        bool wanted;
    } cases[] = {{10000, false}, {10001, false}, {18191, false}, {18192, true},  {31808, true},
                 {31809, false}, {1808, true},   {1809, false},  {48192, true},  {48191, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(store.wantsRecord(c.offset), c.wanted);
    }
}

TEST(CheckpointStore, RecordsOnlySafeParagraphs) {
    CheckpointStore store;
    // Offset and generation match the next record, so the state word alone decides.
    store.record(9000, paragraphState(ParagraphSyntax::leafStateWord), 3);
    EXPECT_EQ(store.count(), 0);
    store.record(9000, paragraphState(ParagraphSyntax::checkpointSafeLeafStateWord), 3);
    ASSERT_EQ(store.count(), 1);
    EXPECT_EQ(store.valid().front(),
              (CheckpointStore::Checkpoint{9000, paragraphState(ParagraphSyntax::checkpointSafeLeafStateWord), 3}));
    store.record(9001, ParserState::documentStart(), 3);
    EXPECT_EQ(store.count(), 1) << "too close to its neighbour";
}

TEST(CheckpointStore, ThinsWhenFull) {
    CheckpointStore store;
    // Offsets lie exactly one spacing apart, so none is refused, and reaching the maximum does not
    // thin yet.
    for (int64_t index = 1; index <= CheckpointStore::maximumCheckpoints; ++index) {
        store.record(static_cast<uint64_t>(index) * 8192, ParserState::documentStart(), 0);
    }
    ASSERT_EQ(store.count(), CheckpointStore::maximumCheckpoints);
    EXPECT_EQ(store.thinnings(), 0);

    const uint64_t last = static_cast<uint64_t>(CheckpointStore::maximumCheckpoints) * 8192;
    // Thinning comes before the spacing check: the spacing doubles to 16,384, and this offset,
    // only 8,192 past the last, is then refused.
    store.record(last + 8192, ParserState::documentStart(), 0);
    EXPECT_EQ(store.count(), 8193) << "16,384 thinned to 8,193, and the new one is too close";
    EXPECT_EQ(store.spacingBytes(), 16384u);
    EXPECT_EQ(store.thinnings(), 1);
    EXPECT_EQ(store.valid().back().offset, last);

    // The last checkpoint survived the thinning, so one new spacing past it is accepted.
    store.record(last + 16384, ParserState::documentStart(), 0);
    EXPECT_EQ(store.count(), 8194);
    store.checkInvariants();
}

} // namespace
} // namespace velto
