/*
 * Checks how the byte range of an unresolved conflict moves when the text around or inside it is
 * edited. The first test follows one region through one replacement; the second sends a list of
 * conflicts through whole mutations, typed or replayed, whose edits are folded one after another.
 * Offsets that would overflow give no result at all.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "editor/liveedit/EditorLiveConflictMotion.hpp"
#include "editor/tests/liveedit/LiveEditTestSupport.hpp"

namespace velto {
namespace {

using testing::committed;
using testing::edit;

// Four below the largest value, so adding it to any offset above 4 overflows.
constexpr uint64_t huge = std::numeric_limits<uint64_t>::max() - 4;

TEST(EditorLiveConflictMotionTests, ARegionFollowsOneEdit) {
    struct Case {
        const char* label;
        ByteRange conflict;
        ByteRange replaced;
        uint64_t count;
        std::optional<ByteRange> expected;
    };
    // Bytes inserted at the start of the region count as part of it, those at its end do not. When
    // a deletion of 6..14 cuts into 10..20, the six surviving bytes begin at 6, giving 6..12. An
    // empty region grows when text is typed exactly on it, but a replacement that merely ends
    // there moves it: 7..10 replaced by one byte puts it at 8.
    const Case cases[] = {
        {"typing before moves it", {10, 20}, {4, 4}, 3, ByteRange{13, 23}},
        {"typing at its start grows it", {10, 20}, {10, 10}, 3, ByteRange{10, 23}},
        {"typing inside grows it", {10, 20}, {15, 15}, 2, ByteRange{10, 22}},
        {"typing at its end leaves it", {10, 20}, {20, 20}, 3, ByteRange{10, 20}},
        {"an edit after it leaves it", {10, 20}, {25, 30}, 0, ByteRange{10, 20}},
        {"a deletion ending at its start moves it", {10, 20}, {6, 10}, 0, ByteRange{6, 16}},
        {"a deletion across its start starts it there", {10, 20}, {6, 14}, 0, ByteRange{6, 12}},
        {"a deletion across its end keeps its start", {10, 20}, {18, 25}, 1, ByteRange{10, 19}},
        {"deleting all of it leaves an empty region", {10, 20}, {8, 22}, 0, ByteRange{8, 8}},
        {"typing at an empty region grows it", {10, 10}, {10, 10}, 2, ByteRange{10, 12}},
        {"typing before an empty region moves it", {10, 10}, {9, 9}, 2, ByteRange{12, 12}},
        {"a replacement ending at an empty region moves it", {10, 10}, {7, 10}, 1, ByteRange{8, 8}},
        {"an offset past the 64-bit range fails", {10, 20}, {0, 0}, huge, std::nullopt},
    };
    for (const Case& row : cases)
        EXPECT_EQ(EditorLiveEdits::movedConflictRange(row.conflict, row.replaced, row.count), row.expected)
            << row.label;
}

TEST(EditorLiveConflictMotionTests, EveryConflictFollowsEveryEditInOrder) {
    const std::vector<uint8_t> mine{'m'};
    const std::vector<uint8_t> disk{'d'};
    // The second region is empty, as where the user deleted text the disk still changed; it must
    // be followed like any other.
    const std::vector<EditorLiveConflict> conflicts{{{10, 20}, mine, disk}, {{30, 30}, {}, disk}};
    // A plan lists its edits from the end: delete 23..25 (between the two), then insert two bytes at 0.
    const auto moved = EditorLiveEdits::movedConflicts(conflicts, committed({edit(23, 25, ""), edit(0, 0, "ab")}));
    ASSERT_TRUE(moved.has_value());
    // The deletion lies after the first region, so only the insertion moves that one, by two. The
    // second goes from 30 to 28 and back to 30.
    EXPECT_EQ(*moved, (std::vector<EditorLiveConflict>{{{12, 22}, mine, disk}, {{30, 30}, {}, disk}}));

    // Undo and redo replay parked runs by their length; one that cannot be
    // followed leaves no partial answer.
    const auto parked = [](uint64_t lower, uint64_t upper, uint64_t length) {
        return ParkedEdit{{lower, upper}, ParkedRun{0, length}};
    };
    // Five bytes replace two inside the first region: its end grows from 20 to 23 and the empty
    // region moves along to 33.
    EXPECT_EQ(EditorLiveEdits::movedConflicts(
                  conflicts, EditorCommittedMutation::applyParked({parked(12, 14, 5)}, EditorSelection::caret(0))),
              (std::vector<EditorLiveConflict>{{{10, 23}, mine, disk}, {{33, 33}, {}, disk}}));
    EXPECT_EQ(EditorLiveEdits::movedConflicts(
                  conflicts, EditorCommittedMutation::applyParked({parked(0, 0, huge)}, EditorSelection::caret(0))),
              std::nullopt);
}

} // namespace
} // namespace velto
