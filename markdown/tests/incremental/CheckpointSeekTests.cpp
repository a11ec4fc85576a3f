/*
 * Checks how a store finds a parse entry close to a far target while scanning in bounded slices.
 * Each test builds a mixed document, seeks with a slice size, an optional structural index and an
 * optional deadline, and compares the returned entry with the target. A seek leaves its outcome in
 * the store, so the reached, partial and byte-count queries describe the latest call and are read
 * right after it. Several entries are also compared with a whole parse of the same source.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "markdown/incremental/CheckpointStore.hpp"
#include "markdown/incremental/StructuralIndex.hpp"
#include "markdown/tests/incremental/ParseComparison.hpp"
#include "markdown/tests/incremental/StructuralTestSupport.hpp"

namespace velto::testing {
namespace {

// Step size in bytes. Once a seek has reached its target, the entry lies at most about this far
// before it.
constexpr uint64_t slice = 65536;

// The returned function captures the shared pointer by value, so its copies keep the instant alive
// and read the same time. It starts at 50 s and stands still unless written to, so a deadline
// stays past or ahead for a whole seek.
struct ManualClock {
    std::shared_ptr<uint64_t> nanoseconds = std::make_shared<uint64_t>(50'000'000'000ull);
    MonotonicClock clock() const {
        return [instant = nanoseconds] { return *instant; };
    }
    double seconds() const { return static_cast<double>(*nanoseconds) / 1e9; }
};

TEST(CheckpointStoreSeek, ZeroSliceOrATargetWithinOneSliceScansNothing) {
    const std::string text = mixedDocument(400000);
    StructuralTestSource source(text);
    CheckpointStore store;
    store.record(100000, ParserState::documentStart(), 0);

    // A slice of zero turns the walk off: 200,000 bytes remain before the target, yet the seek
    // counts as having reached it.
    const ParseContext zero = store.entryForBoundedSeek(300000, source, registeredEngine(), 0, nullptr, std::nullopt);
    EXPECT_EQ(zero.entryOffset, 100000u);
    EXPECT_TRUE(store.reachedSeekTarget());

    // The gap is exactly one slice, 165,536 - 100,000 = 65,536, so the limit is inclusive.
    const ParseContext near =
        store.entryForBoundedSeek(100000 + slice, source, registeredEngine(), slice, nullptr, std::nullopt);
    EXPECT_EQ(near.entryOffset, 100000u);
    EXPECT_EQ(store.count(), 1) << "nothing scanned, nothing recorded";
    EXPECT_EQ(store.unboundedSeekBytes(), 0u);
}

TEST(CheckpointStoreSeek, WalksSliceBySliceToTheTarget) {
    const std::string text = mixedDocument(1000000);
    StructuralTestSource source(text);
    CheckpointStore store;
    const uint64_t target = 900000;
    const ParseContext entry =
        store.entryForBoundedSeek(target, source, registeredEngine(), slice, nullptr, std::nullopt);
    EXPECT_TRUE(store.reachedSeekTarget());
    EXPECT_FALSE(store.partialSeek());
    EXPECT_LE(entry.entryOffset, target);
    EXPECT_GT(entry.entryOffset + slice, target) << "at most one slice left for the caller";
    EXPECT_GT(store.count(), 50) << "the scans recorded checkpoints";
    // The walk began at offset 0 without a deadline, so the whole way to the entry counts as
    // unbounded. Seeks with a deadline leave this at zero.
    EXPECT_EQ(store.unboundedSeekBytes(), entry.entryOffset);
    EXPECT_TRUE(entryAgreesWithWholeParse(registeredEngine(), source, entry, target + 1000, nullptr));
}

TEST(CheckpointStoreSeek, APastDeadlineScansOneSliceAndTheNextSeekResumes) {
    const std::string text = mixedDocument(1000000);
    StructuralTestSource source(text);
    ManualClock time;
    CheckpointStore store(time.clock());
    // 49 s against a clock at 50 s, so the deadline has passed before the seek begins. One slice
    // is scanned all the same, which lets repeated seeks make progress.
    const double past = time.seconds() - 1;
    const uint64_t target = 900000;

    const ParseContext first = store.entryForBoundedSeek(target, source, registeredEngine(), slice, nullptr, past);
    EXPECT_FALSE(store.reachedSeekTarget());
    ASSERT_TRUE(store.partialSeek());
    EXPECT_GT(store.partialSeek()->entryOffset, 0u);
    EXPECT_LE(store.partialSeek()->entryOffset, slice) << "one slice, then the latest checkpoint in it";
    EXPECT_EQ(first, *store.partialSeek());
    EXPECT_EQ(store.unboundedSeekBytes(), 0u);

    const ParseContext second = store.entryForBoundedSeek(target, source, registeredEngine(), slice, nullptr, past);
    EXPECT_GT(second.entryOffset, first.entryOffset) << "resumed from where the first stopped";
    EXPECT_LE(second.entryOffset, first.entryOffset + slice);
    EXPECT_TRUE(entryAgreesWithWholeParse(registeredEngine(), source, second, second.entryOffset + 500, nullptr));

    // An edit clears it.
    store.apply(EditShift(ByteRange{500, 501}, 0, 1));
    // The replacement keeps the length, so no offset moves, but the state at the partial entry may
    // rest on the changed bytes.
    EXPECT_FALSE(store.partialSeek());

    // A deadline still ahead lets the seek reach the target.
    const ParseContext reached =
        store.entryForBoundedSeek(target, source, registeredEngine(), slice, nullptr, time.seconds() + 60);
    EXPECT_TRUE(store.reachedSeekTarget());
    EXPECT_GT(reached.entryOffset + slice, target);
}

// With the structural index the seek lands near a far target after scanning
// only the structure, not parsing the way there.
TEST(CheckpointStoreSeek, TheStructuralIndexGivesAFarRestart) {
    std::string text = mixedDocument(6 * 1048576);
    // The fence opens near 6 MiB and runs for about 2 MiB, so 7 MiB lies well inside it. An entry
    // there has to carry the open fence, or the paragraphs after it would be parsed as text.
    text += "```\n" + plainParagraphs(2 * 1048576) + "```\n\n" + mixedDocument(1048576);
    StructuralTestSource source(text);
    ManualClock time;
    CheckpointStore store(time.clock());
    StructuralIndex index(time.clock());

    struct Case {
        const char* label;
        uint64_t target;
    };
    const Case cases[] = {
        {"inside the long fence", 7 * 1048576},
        {"after it", text.size() - 1000},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        // Both rows share the store and the index, so the second starts with what the first left
        // behind.
        const uint64_t countBefore = store.count();
        const ParseContext entry =
            store.entryForBoundedSeek(row.target, source, registeredEngine(), slice, &index, std::nullopt);
        EXPECT_TRUE(store.reachedSeekTarget());
        EXPECT_LE(entry.entryOffset, row.target);
        EXPECT_GT(entry.entryOffset + slice, row.target);
        // Walking there by parsing would add far more: the walk over 900,000 bytes above records
        // more than 50.
        EXPECT_LE(store.count(), countBefore + 2) << "no parse on the way there";
        EXPECT_TRUE(entryAgreesWithWholeParse(registeredEngine(), source, entry, row.target + 1000, nullptr));
    }

    // With a deadline already past the index scans one block per seek.
    CheckpointStore hurried(time.clock());
    // A new index, because the one above has already scanned blocks and its byte count would
    // include them.
    StructuralIndex fresh(time.clock());
    hurried.entryForBoundedSeek(text.size() - 1, source, registeredEngine(), slice, &fresh, time.seconds() - 1);
    EXPECT_FALSE(hurried.reachedSeekTarget());
    EXPECT_EQ(fresh.scannedBytes(), StructuralIndex::anchorSpacingBytes);
}

} // namespace
} // namespace velto::testing
