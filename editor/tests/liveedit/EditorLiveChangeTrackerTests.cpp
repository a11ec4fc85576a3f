/*
 * Pins how committed edits fold into a list of changes, where a change pairs a byte range of the
 * baseline with the range that now stands in its place. The offsets of a mutation refer to the
 * text its predecessor left, so the tracker has to map them back through the length differences of
 * the changes before them. When a fold fails or tracking is invalidated, the tracker drops its
 * changes and refuses records until a reset. The last test compares the list with a plain string
 * edited in step.
 */
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/liveedit/EditorLiveChangeTracker.hpp"
#include "editor/tests/liveedit/LiveEditTestSupport.hpp"

namespace velto {
namespace {

using testing::change;
using testing::committed;
using testing::edit;

TEST(EditorLiveChangeTrackerTests, FoldsEditsIntoChanges) {
    struct Case {
        const char* label;
        // Recorded in order on one tracker; the offsets of a later mutation count the bytes the
        // earlier ones added or removed.
        std::vector<EditorCommittedMutation> mutations;
        std::vector<EditorLiveLocalChange> expected;
    };
    // An edit that touches a change merges with it; otherwise it is mapped to the baseline. In the
    // row about deltas, the first mutation leaves (10..20 to 10..10) and (50..50 to 40..44). The
    // edit at 30..32 follows a change that removed ten bytes, so its base range is 40..42. It also
    // shortens the text by one byte, which moves the last change to 39..43. A change is dropped
    // when both its ranges are empty, but bytes are not compared, so a deletion typed back
    // remains.
    const std::vector<Case> cases = {
        {"typing three bytes", {committed({edit(10, 10, "abc")})}, {change(10, 10, 10, 13)}},
        {"typing at the upper end extends the change",
         {committed({edit(10, 10, "abc")}), committed({edit(13, 13, "d")})},
         {change(10, 10, 10, 14)}},
        {"an insertion at the start of a change merges",
         {committed({edit(10, 12, "xyz")}), committed({edit(10, 10, "a")})},
         {change(10, 12, 10, 14)}},
        {"an insertion one byte before a change stays apart",
         {committed({edit(10, 12, "xyz")}), committed({edit(9, 9, "a")})},
         {change(9, 9, 9, 10), change(10, 12, 11, 14)}},
        {"deleting the bytes between two changes merges both",
         {committed({edit(20, 22, "Y"), edit(10, 12, "X")}), committed({edit(11, 19, "")})},
         {change(10, 22, 10, 12)}},
        {"an edit starting three bytes before a change",
         {committed({edit(10, 12, "xyz")}), committed({edit(7, 11, "q")})},
         {change(7, 12, 7, 10)}},
        {"an edit ending three bytes after a change",
         {committed({edit(10, 12, "xyz")}), committed({edit(12, 16, "")})},
         {change(10, 15, 10, 12)}},
        {"two edits of one plan, far apart",
         {committed({edit(100, 105, "abcdefgh"), edit(10, 10, "xy")})},
         {change(10, 10, 10, 12), change(100, 105, 102, 110)}},
        {"a later edit below shifts the changes above it",
         {committed({edit(100, 100, "abc")}), committed({edit(10, 14, "")})},
         {change(10, 14, 10, 10), change(100, 100, 96, 99)}},
        {"an edit between changes maps through the deltas before it",
         {committed({edit(50, 50, "abcd"), edit(10, 20, "")}), committed({edit(30, 32, "z")})},
         {change(10, 20, 10, 10), change(40, 42, 30, 31), change(50, 50, 39, 43)}},
        {"replacing bytes with the same bytes still counts",
         {committed({edit(4, 6, "ab")})},
         {change(4, 6, 4, 6)}},
        {"typing undone at once, as parked edits, leaves no change",
         {committed({edit(10, 10, "abc")}),
          EditorCommittedMutation::applyParked({ParkedEdit{{10, 13}, ParkedRun::empty()}}, EditorSelection::caret(10))},
         {}},
        {"typing undone beside other changes leaves only those, still in place",
         {committed({edit(30, 31, "Z"), edit(2, 2, "x")}), committed({edit(10, 10, "abc")}),
          committed({edit(10, 13, "")})},
         {change(2, 2, 2, 3), change(30, 31, 31, 32)}},
        {"a bare deletion that is typed back stays a change",
         {committed({edit(10, 12, "")}), committed({edit(10, 10, "ab")})},
         {change(10, 12, 10, 12)}},
        {"an edit replacing nothing with nothing records nothing",
         {committed({edit(10, 10, "")}), committed({edit(20, 20, "q")}), committed({edit(5, 5, "")})},
         {change(20, 20, 20, 21)}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EditorLiveChangeTracker tracker;
        // Success means the mutation was followed, not that a change was stored: replacing nothing
        // with nothing also returns true.
        for (const EditorCommittedMutation& mutation : test.mutations) EXPECT_TRUE(tracker.record(mutation, false));
        EXPECT_TRUE(tracker.isAvailable());
        EXPECT_EQ(tracker.localChanges(), test.expected);
    }
}

// Fills the tracker to its cap, goes one change over, and checks that a reset makes it usable
// again.
TEST(EditorLiveChangeTrackerTests, TheChangeBeyondTheCapLosesTrack) {
    EditorLiveChangeTracker tracker;
    // Separate changes from the end of the text backwards, two bytes apart.
    for (int64_t index = 0; index < EditorLiveChangeTracker::maximumChanges; ++index) {
        // The first edits replace 10000..10001 and 9998..9999. The untouched byte between
        // neighbours keeps them from merging, and equal lengths keep the remaining offsets valid.
        const uint64_t at = 10'000 - 2 * static_cast<uint64_t>(index);
        ASSERT_TRUE(tracker.record(committed({edit(at, at + 1, "x")}), false)) << index;
    }
    EXPECT_EQ(tracker.localChanges().size(), 512u);
    // This edit touches none of the stored changes, so it would be number 513. Instead of keeping
    // the 512 it has, the tracker gives up the whole list.
    EXPECT_FALSE(tracker.record(committed({edit(2, 3, "x")}), false));
    EXPECT_FALSE(tracker.isAvailable());
    EXPECT_TRUE(tracker.localChanges().empty());
    // The list is empty again, but that does not make room: a lost track stays lost until reset.
    EXPECT_FALSE(tracker.record(committed({edit(0, 0, "x")}), false));
    EXPECT_TRUE(tracker.localChanges().empty());

    tracker.reset();
    EXPECT_TRUE(tracker.isAvailable());
    EXPECT_TRUE(tracker.record(committed({edit(0, 0, "x")}), false));
    EXPECT_EQ(tracker.localChanges(), std::vector{change(0, 0, 0, 1)});
}

TEST(EditorLiveChangeTrackerTests, FailedFoldsDropTheWholeMutation) {
    struct Case {
        const char* label;
        EditorCommittedMutation mutation;
    };
    // Both rows start from the change seeded below. In the first, three bytes written at
    // UINT64_MAX - 1 would end past the largest offset. In the second, the edit at 20..21 folds
    // without trouble, but 0..15 then swallows the seeded change and reaches twelve bytes below
    // its current start; base 2 minus 12 is negative. The edit already folded must not survive.
    const std::vector<Case> cases = {
        {"an offset past the 64-bit range",
         EditorCommittedMutation::applyParked({ParkedEdit{{UINT64_MAX - 1, UINT64_MAX}, ParkedRun{0, 3}}},
                                              EditorSelection())},
        {"a merged base range below zero", committed({edit(20, 21, "b"), edit(0, 15, "")})},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EditorLiveChangeTracker tracker;
        // Base offset 2 stands at current offset 12, with no earlier change to account for the ten
        // extra bytes. This is what lets a base offset fall below zero.
        tracker.reset(change(2, 3, 12, 13));
        EXPECT_FALSE(tracker.record(test.mutation, false));
        EXPECT_FALSE(tracker.isAvailable());
        EXPECT_TRUE(tracker.localChanges().empty());
    }
}

TEST(EditorLiveChangeTrackerTests, ResetsAndTheSingleChange) {
    // A tracker can start without a known baseline; it then refuses records just as after a failed
    // fold.
    EditorLiveChangeTracker tracker(false);
    EXPECT_FALSE(tracker.isAvailable());
    EXPECT_FALSE(tracker.record(committed({edit(0, 0, "a")}), false));

    // The spelled-out optional type selects the overload for a single change. An empty one means
    // the text equals the baseline, which differs from not being tracked.
    tracker.reset(std::optional<EditorLiveLocalChange>());
    EXPECT_TRUE(tracker.isAvailable());
    EXPECT_FALSE(tracker.localChange().has_value());

    tracker.reset(change(1, 2, 1, 4));
    EXPECT_EQ(tracker.localChange(), change(1, 2, 1, 4));

    // A list handed to reset is kept in the order given, without sorting. The single-change
    // accessor has no value here because there are two changes.
    const std::vector<EditorLiveLocalChange> unordered = {change(9, 9, 9, 10), change(1, 2, 1, 4)};
    tracker.reset(unordered);
    EXPECT_EQ(tracker.localChanges(), unordered);
    EXPECT_FALSE(tracker.localChange().has_value());

    // With true as the second argument the list is emptied and tracking goes on, whatever the edit
    // was.
    EXPECT_TRUE(tracker.record(committed({edit(30, 30, "a")}), true));
    EXPECT_TRUE(tracker.isAvailable());
    EXPECT_TRUE(tracker.localChanges().empty());

    tracker.invalidate();
    EXPECT_FALSE(tracker.isAvailable());
    // Even that argument cannot bring back a lost track; only a reset does.
    EXPECT_FALSE(tracker.record(committed({edit(0, 0, "a")}), true));
    EXPECT_FALSE(tracker.isAvailable());
}

// Random edits on a plain string: after every mutation each change's current
// bytes stand where the tracker says and the bytes between changes equal the
// baseline's.
TEST(EditorLiveChangeTrackerTests, ChangesDescribeTheTextAgainstTheBaseline) {
    std::mt19937_64 random(testing::testSeed("tracker model", 20'261'217));
    for (int round = 0; round < 200; ++round) {
        std::string baseline(40 + random() % 60, '.');
        // The baseline holds only digits and the edits insert only letters, so an inserted byte
        // can't pass for a baseline byte in the comparisons below.
        for (std::size_t index = 0; index < baseline.size(); ++index) baseline[index] = static_cast<char>('0' + index % 10);
        std::string text = baseline;
        EditorLiveChangeTracker tracker;
        for (int step = 0; step < 12; ++step) {
            std::vector<ByteEdit> edits;
            // Upper limit for the next edit. Each edit ends at or before the start of the one
            // drawn before it, so the list runs from the end of the text backwards without
            // overlap, though neighbours may touch.
            uint64_t upper = text.size();
            const int count = 1 + static_cast<int>(random() % 3);
            for (int index = 0; index < count && upper > 0; ++index) {
                const uint64_t hi = random() % (upper + 1);
                const uint64_t lo = hi - std::min<uint64_t>(hi, random() % 4);
                edits.push_back(edit(lo, hi, std::string(random() % 4, static_cast<char>('a' + step))));
                upper = lo;
            }
            // Replacing from the end backwards keeps the offsets of the edits still to come valid.
            for (const ByteEdit& each : edits) {
                text.replace(each.replacedRange.lowerBound, each.replacedRange.count(),
                             std::string(each.replacement.begin(), each.replacement.end()));
            }
            ASSERT_TRUE(tracker.record(EditorCommittedMutation::apply(EditPlan{edits, EditorSelection()}), false));
            // The two cursors mark the end of the last change checked, in the baseline and in the
            // text.
            uint64_t base = 0;
            uint64_t current = 0;
            for (const EditorLiveLocalChange& each : tracker.localChanges()) {
                ASSERT_LE(base, each.baseRange.lowerBound);
                // The stretch between two changes must be equally long on both sides. A current
                // range out of order would wrap the unsigned subtraction and fail here too.
                ASSERT_EQ(each.baseRange.lowerBound - base, each.currentRange.lowerBound - current);
                ASSERT_EQ(text.substr(current, each.currentRange.lowerBound - current),
                          baseline.substr(base, each.baseRange.lowerBound - base));
                base = each.baseRange.upperBound;
                current = each.currentRange.upperBound;
            }
            // Covers the bytes after the last change, or the whole text if the list is empty.
            ASSERT_EQ(text.substr(current), baseline.substr(base)) << "round " << round << " step " << step;
        }
    }
}

} // namespace
} // namespace velto
