// Random baselines, local histories with undone steps, and disk changes:
// the history replay merges whenever no local edit claims bytes of a disk
// change, and the replay that keeps conflicts never loses the user's bytes.

#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/liveedit/EditorLiveChangeTracker.hpp"
#include "editor/liveedit/EditorLiveConflictReplay.hpp"
#include "editor/liveedit/EditorLiveDiff.hpp"
#include "editor/liveedit/EditorLiveRegionList.hpp"
#include "editor/liveedit/EditorLiveReplay.hpp"
#include "editor/tests/liveedit/LiveEditTestSupport.hpp"

namespace velto {
namespace {

using EditorLiveEdits::collides;
using testing::bytes;
using testing::EditingDocument;
using testing::mappedText;
using testing::textOf;

// Source of all random choices in a round. It reduces raw engine output with a modulo and avoids
// the standard distributions, whose results may differ between libraries, so a seed gives the same
// numbers everywhere.
class Generator {
public:
    explicit Generator(uint64_t seed) : random_(seed) {}

    // The bound is exclusive; a bound of 0 gives 0, which avoids a division by zero.
    uint64_t below(uint64_t bound) { return bound == 0 ? 0 : random_() % bound; }
    bool chance(int percent) { return static_cast<int>(below(100)) < percent; }

    // Draws from six letters starting at `first`. The callers use separate alphabets: a to f in
    // the baseline, A to F and M to R for local edits, p to u for the disk. Bytes from one side
    // are therefore not mistaken for the other's.
    std::string word(std::size_t length, char first) {
        std::string text;
        for (std::size_t index = 0; index < length; ++index) text += static_cast<char>(first + below(6));
        return text;
    }
    std::string baseline() {
        std::string text;
        const uint64_t lines = 6 + below(30);
        for (uint64_t line = 0; line < lines; ++line) {
            text += "line " + std::to_string(line) + " " + word(below(60), 'a') + "\n";
        }
        return text;
    }
    // A range of at most `most` bytes inside [0, size].
    ByteRange range(uint64_t size, uint64_t most) {
        // lower may equal size, which gives an empty range at the end. With size 10, most 8 and
        // lower 7, the length is drawn from 0 to 3, so the range cannot pass the end.
        const uint64_t lower = below(size + 1);
        return {lower, lower + below(std::min(most, size - lower) + 1)};
    }

private:
    std::mt19937_64 random_;
};

std::string splice(std::string text, ByteRange range, const std::vector<uint8_t>& with) {
    return text.replace(range.lowerBound, range.count(), std::string(with.begin(), with.end()));
}

// Every byte of `oldText` outside the plan's regions maps to an equal byte:
// the offset after it maps to the offset after its copy (an offset before it
// would stay before new bytes inserted right there).
void expectOutsideBytesMatch(const EditorLiveIntegrationPlan& plan, const std::string& oldText,
                             const std::string& newText) {
    for (uint64_t offset = 0; offset < oldText.size(); ++offset) {
        bool inside = false;
        for (const EditorLiveIntegrationRegion& region : plan.regions) inside |= region.oldRange.contains(offset);
        if (inside) continue;
        // With 4 bytes inserted at 10, old byte 10 is found through transform(11) = 15, at new
        // index 14. transform(10) stays 10 and would point at an inserted byte.
        const auto after = plan.transform(offset + 1);
        ASSERT_TRUE(after);
        // Both bounds are checked before the indexing below. A failed ASSERT leaves only this
        // helper, so the calling round goes on after it.
        ASSERT_GT(*after, 0u);
        ASSERT_LE(*after, newText.size()) << offset;
        ASSERT_EQ(newText[*after - 1], oldText[offset]) << "offset " << offset;
    }
}

// The external changes followed through the local records in the local
// document's space, each with the disk's bytes: the judge of collisions.
struct CollisionJudge {
    // `old` is where the disk change sits in the local text as of the record being followed, and
    // `disk` holds the bytes the disk has there.
    struct Region {
        ByteRange old;
        std::vector<uint8_t> disk;
    };
    std::vector<Region> regions;
    // The regions as they stand after the last applied record. Redoable records go on moving
    // `regions`, but the current text does not contain them, so merged() needs this copy.
    std::vector<Region> appliedRegions;
    // Following stops at the first collision, so the regions and counts mean something only while
    // this is false.
    bool collision = false;
    int64_t identicalApplied = 0;
    int64_t identicalRedoable = 0;

    CollisionJudge(const std::vector<EditorLiveExternalChange>& changes, const std::string& disk,
                   const EditorUndoReplaySnapshot& snapshot) {
        int64_t shift = 0;
        for (const EditorLiveExternalChange& change : changes) {
            // A negative shift wraps when cast, and the unsigned addition wraps it back to the
            // right offset. After a change that removed 2 bytes, one at baseline 10 is read at
            // disk offset 8.
            const uint64_t start = change.baseRange.lowerBound + static_cast<uint64_t>(shift);
            regions.push_back({change.baseRange, bytes(disk.substr(start, change.replacementByteCount))});
            shift += change.delta();
        }
        // Covers a snapshot with no applied records, for which the test in the loop below never
        // matches.
        appliedRegions = regions;
        for (std::size_t index = 0; index < snapshot.records.size() && !collision; ++index) {
            follow(snapshot.records[index], static_cast<int64_t>(index) < snapshot.appliedCount);
            if (static_cast<int64_t>(index) + 1 == snapshot.appliedCount) appliedRegions = regions;
        }
    }

    // A record counts as already on disk only if it is a single edit with exactly a region's range
    // and bytes.
    void follow(const EditorUndoReplayRecord& record, bool applied) {
        if (record.forwardEdits.size() == 1) {
            const ByteEdit& edit = record.forwardEdits.front();
            for (std::size_t index = 0; index < regions.size(); ++index) {
                if (regions[index].old != edit.replacedRange || regions[index].disk != edit.replacement) continue;
                // The region has to go before shiftBy runs, because it has the same range as the
                // edit and would be reported as colliding with it.
                regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(index));
                ++(applied ? identicalApplied : identicalRedoable);
                shiftBy(record.forwardEdits);
                return;
            }
        }
        shiftBy(record.forwardEdits);
    }

    // The edits of one record all refer to the text before that record. The shift is therefore
    // summed first and the region moved once; moving it between edits would compare offsets from
    // different texts.
    void shiftBy(const std::vector<ByteEdit>& edits) {
        for (Region& region : regions) {
            int64_t shift = 0;
            for (const ByteEdit& edit : edits) {
                if (collides(region.old, edit.replacedRange)) collision = true;
                // An edit ending exactly at the region's start still moves it. One that starts at
                // the end of a non-empty region neither collides nor moves it.
                if (edit.replacedRange.upperBound <= region.old.lowerBound) shift += edit.delta();
            }
            region.old = {region.old.lowerBound + static_cast<uint64_t>(shift),
                          region.old.upperBound + static_cast<uint64_t>(shift)};
        }
    }

    // The current text with every remaining disk change put in its place.
    std::string merged(std::string current) const {
        // Goes from the last region to the first, so that a splice does not displace the offsets
        // still to be used. The condition tests before it decrements, which ends the loop at 0
        // without wrapping.
        for (std::size_t index = appliedRegions.size(); index-- > 0;) {
            current = splice(current, appliedRegions[index].old, appliedRegions[index].disk);
        }
        return current;
    }
};

// Where a payload that meets external regions reads the disk: each end of
// its base range moves to the edge of a region it lies in or at.
ByteRange snappedTarget(const std::vector<EditorLiveEdits::ReplayRegion>& regions, ByteRange base) {
    // Relies on regions sorted by old start. With [10, 13) becoming [10, 15), base range [11, 20)
    // reads the disk at [10, 22): the lower end snaps back to 10, the upper end moves by 2. An
    // upper end of exactly 10 snaps forward to 15, although such a range does not collide with the
    // region.
    auto bound = [&](uint64_t offset, bool lower) {
        int64_t shift = 0;
        for (const auto& region : regions) {
            if (region.oldRange.lowerBound > offset) break;
            const bool before = region.oldRange.upperBound < offset ||
                                (region.oldRange.upperBound == offset && !region.oldRange.isEmpty());
            if (!before) return lower ? region.newRange.lowerBound : region.newRange.upperBound;
            shift += static_cast<int64_t>(region.newRange.count()) - static_cast<int64_t>(region.oldRange.count());
        }
        return offset + static_cast<uint64_t>(shift);
    };
    const uint64_t lower = bound(base.lowerBound, true);
    const uint64_t upper = bound(base.upperBound, false);
    return {std::min(lower, upper), std::max(lower, upper)};
}

// Each round builds a local history and a disk text from the same baseline and lets CollisionJudge
// decide independently what must happen. Without a collision, replay has to succeed and match the
// judge's text. With one, it has to report an overlap, and replayWithLocalConflicts is then
// checked on the tracker's changes.
TEST(LiveEditPropertyTests, MergesKeepEveryLocalAndDiskChange) {
    Generator random(testing::testSeed("live-edit merge", 20'261'219));
    int merged = 0;
    int conflicted = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string baseline = random.baseline();
        EditingDocument local(baseline);
        EditorEditPath& path = local.editPath();
        const uint64_t baseSerial = path.stateIdentity();
        EditorLiveChangeTracker tracker;
        // Connected before the first step, so that the tracker follows the text from the same
        // baseline as baseSerial.
        path.setDidCommitMutation([&](const EditorCommittedMutation& mutation) { tracker.record(mutation, false); });

        const int steps = 1 + static_cast<int>(random.below(7));
        for (int step = 0; step < steps; ++step) {
            const uint64_t size = path.source()->byteCount();
            if (random.chance(30)) {
                // Typing goes on at the caret, so consecutive steps may join into one record and
                // the history can be shorter than the number of steps. The minimum keeps the
                // offset inside the text.
                const uint64_t at = std::min(path.selection().focus, size);
                testing::typed(path, at, random.word(1 + random.below(3), 'A'));
                continue;
            }
            std::vector<ByteEdit> edits;
            const ByteRange upper = random.range(size, 8);
            edits.push_back({upper, bytes(random.word(random.below(5), 'A'))});
            // Edits are listed from high to low offsets. The second one ends at least one byte
            // before the first, so the two neither overlap nor touch; the test for 0 keeps the
            // subtraction from wrapping.
            if (random.chance(40) && upper.lowerBound > 0) {
                edits.push_back({random.range(upper.lowerBound - 1, 6), bytes(random.word(random.below(4), 'M'))});
            }
            testing::step(path, edits, EditorSelection::caret(upper.lowerBound));
        }
        const int undos = static_cast<int>(random.below(3));
        // Checks only that the call succeeded, not that there was a step to undo: two undos after
        // a single record are allowed.
        for (int index = 0; index < undos; ++index) ASSERT_TRUE(path.undo());
        if (undos > 0 && random.chance(30)) {
            ASSERT_TRUE(path.redo());
        }
        const std::string current = local.text();
        path.moveSelection(EditorSelection(random.below(current.size() + 1), random.below(current.size() + 1)));
        const auto snapshot = *path.history().replaySnapshot(baseSerial);

        // The disk: sometimes the first local record made there too, then
        // a few edits of its own.
        std::string disk = baseline;
        // The first record is the only one whose offsets are sure to be baseline offsets, so it
        // can be spliced into the disk text unchanged. It may also be an undone record, which
        // exercises the redoable count.
        if (!snapshot.records.empty() && snapshot.records[0].forwardEdits.size() == 1 && random.chance(30)) {
            const ByteEdit& first = snapshot.records[0].forwardEdits[0];
            disk = splice(disk, first.replacedRange, first.replacement);
        }
        const int diskEdits = static_cast<int>(random.below(4));
        for (int index = 0; index < diskEdits; ++index) {
            const std::string replacement = random.chance(25) ? "" : random.word(random.below(12), 'p') + "\n";
            // Each edit refers to the disk text left by the previous one, so these ranges are no
            // baseline changes; the list for the replay comes from the diff below.
            disk = splice(disk, random.range(disk.size(), 12), bytes(replacement));
        }
        const auto diskText = mappedText(disk);
        const auto difference = EditorLiveEdits::diff(*mappedText(baseline), *diskText);
        ASSERT_TRUE(difference.externalChanges());
        const auto changes = *difference.externalChanges();
        // Proves that the changes really turn the baseline into the disk text, since the judge and
        // both replays build on them.
        ASSERT_EQ(testing::applied(baseline, disk, changes), disk);

        const CollisionJudge judge(changes, disk, snapshot);
        const auto replayed = EditorLiveEdits::replay(snapshot, path.selection(), diskText, changes);
        if (!judge.collision) {
            ASSERT_TRUE(replayed) << replayed.error().printedForm();
            ++merged;
            const std::string combined = textOf(*replayed->editPath->source());
            ASSERT_EQ(combined, judge.merged(current));
            EXPECT_EQ(replayed->resolvedIdenticalActionCount, judge.identicalApplied + judge.identicalRedoable);
            // Records the disk already holds leave their own side of the history. With four
            // records, three applied and one of those identical, undo keeps 2 and redo keeps 1.
            EXPECT_EQ(replayed->editPath->history().undoDepth(), snapshot.appliedCount - judge.identicalApplied);
            EXPECT_EQ(replayed->editPath->history().redoDepth(),
                      static_cast<int64_t>(snapshot.records.size()) - snapshot.appliedCount - judge.identicalRedoable);
            SCOPED_TRACE("history replay");
            expectOutsideBytesMatch(replayed->integration, current, combined);
            continue;
        }
        ASSERT_FALSE(replayed);
        ASSERT_TRUE(replayed.error().isOverlap()) << replayed.error().printedForm();
        // Without usable tracked changes there are no payloads to build, so the round ends after
        // the overlap check.
        if (!tracker.isAvailable()) continue;

        std::vector<EditorLiveLocalPayload> payloads;
        for (const EditorLiveLocalChange& change : tracker.localChanges()) {
            // A tracked change holds only ranges, so the user's bytes are cut from the current
            // text.
            payloads.push_back({change, bytes(current.substr(change.currentRange.lowerBound, change.currentRange.count()))});
        }
        const auto regions = *EditorLiveEdits::replayRegions(changes);
        std::vector<bool> identical;
        for (const EditorLiveLocalPayload& payload : payloads) {
            const ByteRange target = snappedTarget(regions, payload.change.baseRange);
            // The bound is tested first because substr throws when its start lies past the end.
            // Equal bytes mean the disk already has this payload, so it need not be applied.
            identical.push_back(target.upperBound <= disk.size() &&
                                bytes(disk.substr(target.lowerBound, target.count())) == payload.replacement);
        }
        auto meets = [&](const EditorLiveLocalPayload& payload, const EditorLiveEdits::ReplayRegion& region) {
            return collides(payload.change.baseRange, region.oldRange);
        };

        const auto resolved = EditorLiveEdits::replayWithLocalConflicts(payloads, path.selection(), diskText, changes);
        // A refusal is acceptable only if at least one external region explains it; `named`
        // records that such a region was found.
        if (!resolved) {
            ASSERT_TRUE(resolved.error().isOverlap()) << resolved.error().printedForm();
            // Only where an external region cannot be carried over: an
            // identical payload meets it, two applied payloads meet it, or an
            // applied conflicting payload's target was snapped over it.
            bool named = false;
            for (const auto& region : regions) {
                int appliedMeeting = 0;
                for (std::size_t index = 0; index < payloads.size(); ++index) {
                    const bool meetsRegion = meets(payloads[index], region);
                    if (meetsRegion && identical[index]) named = true;
                    if (meetsRegion && !identical[index]) ++appliedMeeting;
                    bool conflicting = false;
                    for (const auto& other : regions) conflicting |= meets(payloads[index], other);
                    // Example: a payload on [20, 30) conflicts with a region at [22, 24), and
                    // another region covers [30, 40). The payload only touches the second one, but
                    // its upper end at 30 snaps to that region's new end and takes it in.
                    if (!identical[index] && conflicting && !meetsRegion && !region.oldRange.isEmpty() &&
                        region.oldRange.lowerBound == payloads[index].change.baseRange.upperBound) {
                        named = true;
                    }
                }
                if (appliedMeeting >= 2) named = true;
            }
            EXPECT_TRUE(named);
            continue;
        }
        ++conflicted;
        const std::string result = textOf(*resolved->editPath->source());
        // Identical payloads are dropped, so positions in the result no longer match positions in
        // `payloads`. localChanges and retainedOriginalChanges run in parallel, and the original
        // change is the key that leads back to the payload.
        const std::size_t appliedCount = payloads.size() - static_cast<std::size_t>(resolved->resolvedIdenticalPatchCount);
        ASSERT_EQ(resolved->localChanges.size(), appliedCount);
        ASSERT_EQ(resolved->retainedOriginalChanges.size(), appliedCount);
        std::size_t expectedConflicts = 0;
        for (std::size_t index = 0; index < appliedCount; ++index) {
            const EditorLiveLocalChange& original = resolved->retainedOriginalChanges[index];
            const auto payload = std::find_if(payloads.begin(), payloads.end(),
                                              [&](const auto& each) { return each.change == original; });
            ASSERT_NE(payload, payloads.end());
            const ByteRange place = resolved->localChanges[index].currentRange;
            // The guarantee under test: at its reported place the result holds exactly the user's
            // bytes, whether or not they conflict.
            EXPECT_EQ(bytes(result.substr(place.lowerBound, place.count())), payload->replacement);
            bool conflicting = false;
            for (const auto& region : regions) conflicting |= meets(*payload, region);
            // Conflicts are expected in the order of the local changes, so one counter walks both
            // lists. The final size comparison rules out extra conflicts.
            if (!conflicting) continue;
            ASSERT_LT(expectedConflicts, resolved->conflicts.size());
            EXPECT_EQ(resolved->conflicts[expectedConflicts].range, place);
            EXPECT_EQ(resolved->conflicts[expectedConflicts].mine, payload->replacement);
            ++expectedConflicts;
        }
        EXPECT_EQ(resolved->conflicts.size(), expectedConflicts);
        {
            SCOPED_TRACE("conflict replay");
            expectOutsideBytesMatch(resolved->integration, current, result);
        }
        // All applied payloads form a single undo step: one undo gives the disk text, and another
        // finds nothing left. If every payload was identical there is no step at all.
        if (appliedCount > 0) {
            ASSERT_TRUE(*resolved->editPath->undo());
        }
        EXPECT_EQ(textOf(*resolved->editPath->source()), disk);
        EXPECT_FALSE(*resolved->editPath->undo());
    }
    // The counts are printed and not asserted; a count near zero would show that the random input
    // hardly reaches that branch.
    std::cout << "[ cases ] merged " << merged << ", merged with conflicts " << conflicted << "\n";
}

} // namespace
} // namespace velto
