/*
 * Checks how the user's unsaved changes are laid over a new disk version of the same file. The
 * input is the local changes with their bytes, the selection in the open document, the new disk
 * text, and the external changes measured against the common baseline. The result is an edit path
 * whose source is the merged text and whose undo leads back to the disk text, together with the
 * conflicts, the changes relative to the new disk, and a map from open-document offsets to merged
 * ones. Inconsistent input and overlapping targets are refused with different errors.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/liveedit/EditorLiveConflictReplay.hpp"
#include "editor/tests/liveedit/LiveEditTestSupport.hpp"

namespace velto {
namespace {

using EditorLiveEdits::replayWithLocalConflicts;
using testing::bytes;
using testing::change;
using testing::mappedText;
using testing::textOf;
using Region = EditorLiveIntegrationRegion;

// No byte occurs twice, so a wrong offset shows up as a wrong character: digits fill 0..9, lower
// case starts at 10 and upper case at 36.
const std::string baseline = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Does not compare the length of the replacement with the current range, which lets the refusal
// cases build mismatched payloads.
EditorLiveLocalPayload payload(EditorLiveLocalChange local, std::string_view replacement) {
    return {local, bytes(replacement)};
}

// Works on its own copy. In nested calls the inner splice is the one further back, so the offsets
// of the outer one are still valid.
std::string spliced(std::string text, uint64_t lower, uint64_t upper, std::string_view with) {
    return text.replace(lower, upper - lower, with);
}

TEST(EditorLiveConflictReplayTests, RefusesInconsistentPayloads) {
    const auto disk = mappedText(baseline);
    struct Case {
        const char* label;
        std::vector<EditorLiveLocalPayload> payloads;
    };
    // Each row breaks one rule. In the size row both payloads match their ranges, 5 MiB and 3 MiB
    // plus one byte, so only the total is wrong. In the last row the disk text has 62 bytes and
    // the target starts at 70.
    const std::vector<Case> cases = {
        {"base ranges overlap", {payload(change(10, 14, 10, 11), "x"), payload(change(12, 13, 20, 21), "y")}},
        {"current ranges overlap", {payload(change(10, 11, 10, 12), "xy"), payload(change(20, 21, 11, 12), "y")}},
        {"a replacement one byte short", {payload(change(10, 11, 10, 13), "xy")}},
        {"more than 8 MiB of payload bytes",
         {payload(change(0, 0, 0, 5 << 20), std::string(5 << 20, 'a')),
          payload(change(2, 2, (5 << 20) + 2, (8 << 20) + 3), std::string((3 << 20) + 1, 'b'))}},
        {"a target beyond the new text", {payload(change(70, 71, 70, 71), "z")}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        const auto result = replayWithLocalConflicts(test.payloads, {}, disk, {});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), EditorLiveReplayFailure(EditorLiveIntegrationError::invalidReplay));
    }
}

TEST(EditorLiveConflictReplayTests, PayloadsApartFromExternalChangesApplyWithoutConflict) {
    // Disk: [2, 4) removed, [50, 50) gains "++".
    const std::string newDisk = spliced(spliced(baseline, 50, 50, "++"), 2, 4, "");
    // A change here is a baseline range and the number of bytes that replaced it; the bytes
    // themselves are read from the new disk text.
    const std::vector<EditorLiveExternalChange> changes = {{{2, 4}, 0}, {{50, 50}, 2}};
    // Given out of order: the one at base 40 first.
    const std::vector<EditorLiveLocalPayload> payloads = {payload(change(40, 42, 41, 44), "XYZ"),
                                                          payload(change(10, 10, 10, 11), "!")};
    const auto result = replayWithLocalConflicts(payloads, EditorSelection::caret(43), mappedText(newDisk), changes);
    ASSERT_TRUE(result) << result.error().printedForm();
    EXPECT_TRUE(result->conflicts.empty());
    // The removal of 2..4 moves both payloads down by two, 10 to 8 and 40..42 to 38..40, while the
    // insertion at 50 lies after them. The current ranges also count the "!" inserted first. The
    // result is in ascending order although the input was not.
    EXPECT_EQ(result->localChanges, (std::vector{change(8, 8, 8, 9), change(38, 40, 39, 42)}));
    EXPECT_EQ(result->retainedOriginalChanges, (std::vector{change(10, 10, 10, 11), change(40, 42, 41, 44)}));
    const std::string merged = spliced(spliced(newDisk, 38, 40, "XYZ"), 8, 8, "!");
    EXPECT_EQ(textOf(*result->editPath->source()), merged);
    // The caret at 43 stood two bytes into the user's "XYZ" at 41..44. Those bytes are now at
    // 39..42, so it belongs at 41.
    EXPECT_EQ(result->editPath->selection(), EditorSelection::caret(41));
    // Old ranges are offsets in the open document: base 50 is 52 there, after the two bytes the
    // local changes added. New ranges are offsets in the merged text.
    EXPECT_EQ(result->integration.regions, (std::vector<Region>{{{2, 4}, {2, 2}}, {{52, 52}, {50, 52}}}));
    // A single undo takes back both local changes, leaving the disk text.
    ASSERT_TRUE(*result->editPath->undo());
    EXPECT_EQ(textOf(*result->editPath->source()), newDisk);
}

TEST(EditorLiveConflictReplayTests, SharedBytesBecomeOneConflict) {
    // The disk rewrote [20, 26); the user replaced [24, 28) with "mine".
    const std::string newDisk = spliced(baseline, 20, 26, "DISK");
    const std::vector<EditorLiveExternalChange> changes = {{{20, 26}, 4}};
    const std::vector<EditorLiveLocalPayload> payloads = {payload(change(24, 28, 24, 28), "mine")};
    const auto result = replayWithLocalConflicts(payloads, EditorSelection::caret(26), mappedText(newDisk), changes);
    ASSERT_TRUE(result) << result.error().printedForm();
    ASSERT_EQ(result->conflicts.size(), 1u);
    const EditorLiveConflict& conflict = result->conflicts[0];
    // The two changes together cover base 20..28. On the new disk that is 20..26, the four bytes
    // "DISK" and the untouched "qr", which makes up the conflict's disk side. The user's four
    // bytes replace it, so the conflict covers 20..24 of the merged text.
    EXPECT_EQ(conflict.range, ByteRange(20, 24));
    EXPECT_EQ(conflict.mine, bytes("mine"));
    EXPECT_EQ(conflict.disk, bytes("DISKqr"));
    const std::string merged = spliced(newDisk, 20, 26, "mine");
    EXPECT_EQ(textOf(*result->editPath->source()), merged);
    // The caret keeps its distance inside the user's bytes.
    EXPECT_EQ(result->editPath->selection(), EditorSelection::caret(22));

    // Offsets of the open document around the conflict still find their bytes.
    const std::string open = spliced(baseline, 24, 28, "mine");
    // For each byte outside the regions, the position just after it is mapped and the byte before
    // the result must be the same. Bytes inside a region have no counterpart to compare.
    for (uint64_t offset = 0; offset < open.size(); ++offset) {
        bool inside = false;
        for (const Region& region : result->integration.regions) inside |= region.oldRange.contains(offset);
        if (inside) continue;
        const auto after = result->integration.transform(offset + 1);
        ASSERT_TRUE(after);
        ASSERT_LE(*after, merged.size());
        EXPECT_EQ(merged[*after - 1], open[offset]) << offset;
    }
    ASSERT_TRUE(*result->editPath->undo());
    EXPECT_EQ(textOf(*result->editPath->source()), newDisk);
}

TEST(EditorLiveConflictReplayTests, BytesTheDiskAlreadyHoldsAreNotApplied) {
    const std::string newDisk = spliced(baseline, 30, 31, "same");
    const std::vector<EditorLiveExternalChange> changes = {{{30, 31}, 4}};
    // Replacing "c" with "c" changed nothing the disk lacks; "CDEF" did.
    const std::vector<EditorLiveLocalPayload> held = {payload(change(12, 13, 12, 13), "c")};
    const std::vector<EditorLiveLocalPayload> payloads = {payload(change(12, 13, 12, 16), "CDEF")};
    const auto result = replayWithLocalConflicts(held, EditorSelection::caret(12), mappedText(newDisk), changes);
    ASSERT_TRUE(result) << result.error().printedForm();
    // The payload counts as settled: it leaves no plan, no local change and no undo step, only
    // this count.
    EXPECT_EQ(result->resolvedIdenticalPatchCount, 1);
    EXPECT_TRUE(result->localPlans.empty());
    EXPECT_TRUE(result->localChanges.empty());
    EXPECT_EQ(result->editPath->history().undoDepth(), 0);
    EXPECT_EQ(textOf(*result->editPath->source()), newDisk);
    EXPECT_EQ(result->editPath->selection(), EditorSelection::caret(12));

    const auto applied = replayWithLocalConflicts(payloads, {}, mappedText(newDisk), changes);
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->resolvedIdenticalPatchCount, 0);
    EXPECT_EQ(applied->localPlans.size(), 1u);

    // An identical payload over an external change cannot be carried over.
    const std::vector<EditorLiveLocalPayload> overDisk = {payload(change(30, 31, 30, 34), "same")};
    const auto refused = replayWithLocalConflicts(overDisk, {}, mappedText(newDisk), changes);
    ASSERT_FALSE(refused);
    // Here the user typed exactly what the disk now holds, but the range was also changed
    // externally, so the replay is refused as an overlap and not counted as identical.
    EXPECT_TRUE(refused.error().isOverlap());
}

// The disk deleted [20, 26); the user changed [26, 28), right after, and
// [40, 41) where the disk also wrote: the deletion is carried over.
TEST(EditorLiveConflictReplayTests, AChangeRightAfterBytesTheDiskDeleted) {
    const std::string newDisk = spliced(spliced(baseline, 40, 41, "DISK"), 20, 26, "");
    const std::vector<EditorLiveExternalChange> changes = {{{20, 26}, 0}, {{40, 41}, 4}};
    const std::vector<EditorLiveLocalPayload> payloads = {payload(change(26, 28, 26, 29), "new"),
                                                          payload(change(40, 41, 41, 43), "me")};
    const auto result = replayWithLocalConflicts(payloads, {}, mappedText(newDisk), changes);
    ASSERT_TRUE(result) << result.error().printedForm();
    // Without the six deleted bytes, base 26..28 is 20..22 on the new disk and the rewritten
    // 40..41 is 34..38.
    EXPECT_EQ(textOf(*result->editPath->source()), spliced(spliced(newDisk, 34, 38, "me"), 20, 22, "new"));
    // Only the deletion is a region. The disk's write at 40 collided with a local change and is
    // reported as a conflict instead, and touching the deletion at 26 is not a collision.
    EXPECT_EQ(result->integration.regions, (std::vector<Region>{{{20, 26}, {20, 20}}}));
    ASSERT_EQ(result->conflicts.size(), 1u);
    EXPECT_EQ(result->conflicts[0].disk, bytes("DISK"));
}

TEST(EditorLiveConflictReplayTests, AppliedTargetsMustNotOverlap) {
    // One external change under two local changes.
    const std::string newDisk = spliced(baseline, 10, 30, "new");
    const std::vector<EditorLiveExternalChange> changes = {{{10, 30}, 3}};
    const std::vector<EditorLiveLocalPayload> payloads = {payload(change(12, 13, 12, 13), "x"),
                                                          payload(change(20, 21, 20, 21), "y")};
    // Both payloads fall inside base 10..30, so each would have to replace the same three disk
    // bytes at 10..13. Two replacements of one range cannot both be applied.
    const auto result = replayWithLocalConflicts(payloads, {}, mappedText(newDisk), changes);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().isOverlap());
}

} // namespace
} // namespace velto
