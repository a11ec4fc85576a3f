/*
 * Checks the byte diff between a baseline and a changed file. Equal bytes are trimmed from both
 * ends, and what remains is split at line starts whose following 48 bytes identify them, or else
 * reported as one change. Limits on the bytes scanned and on the new bytes turn an expensive diff
 * into a result without changes. Further tests cover the variant that sees only the first bytes of
 * the files, and a random test rebuilds the changed file from the reported changes.
 */
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/liveedit/EditorLiveDiff.hpp"
#include "editor/liveedit/LiveDiffAnchors.hpp"
#include "editor/tests/liveedit/LiveEditTestSupport.hpp"

namespace velto {
namespace {

using EditorLiveEdits::diff;
using EditorLiveEdits::diffPrefix;
using EditorLiveEdits::prefixMatches;
using testing::mappedSparse;
using testing::mappedText;
using Kind = EditorLiveDiffResult::Kind;

constexpr uint64_t MiB = 1 << 20;

EditorLiveDiffResult diffOf(std::string_view baseline, std::string_view changed) {
    return diff(*mappedText(baseline), *mappedText(changed));
}

// Expected result for a single change: the baseline range and how many new bytes take its place.
EditorLiveDiffResult one(uint64_t lower, uint64_t upper, uint64_t count) {
    return EditorLiveDiffResult::change({{lower, upper}, count});
}

// Lines of 70 bytes whose first 48 bytes occur once.
std::string numberedLines(int count) {
    std::string text;
    for (int line = 0; line < count; ++line) {
        // Starting at 100000 keeps the number at six digits, so all lines are equally long and
        // still differ near their start.
        std::string number = std::to_string(100000 + line);
        text += "Line " + number + " of a document with enough words to pass the window.\n";
    }
    return text;
}

TEST(EditorLiveDiffTests, SmallFiles) {
    struct Case {
        const char* label;
        std::string baseline;
        std::string changed;
        EditorLiveDiffResult expected;
    };
    // The prefix is taken first and the suffix gets only what is left. For "aaaa" and "aaaaa" the
    // prefix takes all four bytes, so the insertion is reported at 4. For "abab" and "ab" the
    // prefix uses up the changed text, and the deletion is therefore 2..4, not 0..2.
    const std::vector<Case> cases = {
        {"identical", "alpha\nbeta\n", "alpha\nbeta\n", EditorLiveDiffResult::unchanged()},
        {"both empty", "", "", EditorLiveDiffResult::unchanged()},
        {"one byte appended", "alpha\n", "alpha\nx", one(6, 6, 1)},
        {"one byte into a run of equal bytes", "aaaa", "aaaaa", one(4, 4, 1)},
        {"everything removed", "abc", "", one(0, 3, 0)},
        {"a replaced middle", "one two three", "one 2 three", one(4, 7, 1)},
        {"the suffix never reaches into the prefix", "abab", "ab", one(2, 4, 0)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(diffOf(test.baseline, test.changed), test.expected);
    }
    // An empty list says the files are equal, no list says the answer is unknown; callers must not
    // confuse the two.
    EXPECT_EQ(EditorLiveDiffResult::unchanged().externalChanges(), std::vector<EditorLiveExternalChange>{});
    EXPECT_EQ(EditorLiveDiffResult::limitExceeded().externalChanges(), std::nullopt);
}

TEST(EditorLiveDiffTests, LineStartAnchorsSplitALargeMiddle) {
    const std::string baseline = numberedLines(200);
    std::string changed = baseline;
    changed.replace(5 * 70 + 20, 4, "XYZ");   // in line 5
    // The first edit made the text one byte shorter, so offset 10529 here is 10530 in the
    // baseline, as expected below.
    changed.replace(150 * 70 - 1 + 30, 2, "Q"); // in line 150, after the first edit's shift

    const auto split = diffOf(baseline, changed);
    ASSERT_EQ(split.kind(), Kind::changes);
    // The numbered lines between the edits occur once in each file and tie the two sides together,
    // so thousands of equal bytes stay out of the changes.
    const std::vector<EditorLiveExternalChange> expected = {{{370, 374}, 3}, {{10530, 10532}, 1}};
    EXPECT_EQ(split.externalChanges(), expected);

    // Every line alike: no key is unique, so the middle stays one change.
    const std::string same = [] {
        std::string text;
        for (int line = 0; line < 200; ++line) text += "The same line again and again, long enough for it.\n";
        return text;
    }();
    std::string sameChanged = same;
    sameChanged.replace(5 * 52 + 3, 1, "x");
    sameChanged.replace(150 * 52 + 3, 1, "y");
    // The change runs from the first differing byte, 263, to just past the last one, 7803. Both
    // edits keep the length, so the range and the new byte count are both 7541.
    EXPECT_EQ(diffOf(same, sameChanged), one(263, 150 * 52 + 4, 150 * 52 + 4 - 263));
}

TEST(EditorLiveDiffTests, AnchorWindowsStayInsideTheMiddle) {
    // Middles of 48 bytes: the only line start lies after the first byte but
    // its window would pass the middle's end.
    const std::string baseline = "A" + std::string(46, 'b') + "\nZ";
    const std::string changed = "C" + std::string(46, 'b') + "\nD";
    // The line start at offset 48 leaves a single byte before the end, too few for a 48-byte
    // window, so everything is one change.
    EXPECT_EQ(diffOf(baseline, changed), one(0, 49, 49));

    // The line start at offset 2 has exactly 48 bytes to the next line: 47 letters and the
    // newline.
    const std::string middle = "\n" + std::string(47, 'k') + "\n" + std::string(60, 'w') + "\n";
    const auto result = diffOf("<" + middle + ">", "{" + middle + "}");
    ASSERT_EQ(result.kind(), Kind::changes);
    // The first change ends at 1, before the newline that precedes the matched line, so a match is
    // also extended backwards.
    EXPECT_EQ(result.externalChanges(),
              (std::vector<EditorLiveExternalChange>{{{0, 1}, 1}, {{middle.size() + 1, middle.size() + 2}, 1}}));
}

TEST(EditorLiveDiffTests, BudgetsAndLimits) {
    const uint64_t scan = EditorLiveEdits::maximumScanBytes;
    const uint64_t patch = EditorLiveEdits::maximumPatchBytes;
    struct Case {
        const char* label;
        std::shared_ptr<VeltoMappedDocument> baseline;
        std::shared_ptr<VeltoMappedDocument> changed;
        Kind expected;
    };
    // One budget covers both scans. In the second row the prefix scan stops at the difference at
    // offset 10, and the equal bytes after it are more than the rest of the budget allows. The
    // limit for new bytes is inclusive: exactly 8 MiB still gives a change.
    const std::vector<Case> cases = {
        {"both over 64 MiB, equal on the first 64 MiB", mappedSparse(scan + 5, scan + 1, "a"),
         mappedSparse(scan + 5, scan + 1, "b"), Kind::limitExceeded},
        {"the suffix scan exhausts what the prefix left", mappedSparse(scan + 10, 10, "a"),
         mappedSparse(scan + 10, 10, "b"), Kind::limitExceeded},
        {"exactly 64 MiB, equal", mappedSparse(scan), mappedSparse(scan), Kind::unchanged},
        {"8 MiB of new bytes", mappedText(""), mappedSparse(patch), Kind::change},
        {"8 MiB and one byte of new bytes", mappedText(""), mappedSparse(patch + 1), Kind::limitExceeded},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(diff(*test.baseline, *test.changed).kind(), test.expected);
    }
}

TEST(EditorLiveDiffTests, PrefixDiffAndPrefixMatches) {
    const std::string baseline = numberedLines(20);
    std::string changedTail = baseline;
    changedTail += "appended after the window";
    // Equal in the first 700 bytes, whatever follows.
    EXPECT_EQ(diffPrefix(*mappedText(baseline), *mappedText(changedTail), 700), EditorLiveDiffResult::unchanged());

    // A line inserted near the start: the window's last 96 bytes are found
    // once in the baseline, so the rest of the baseline counts as unchanged.
    const std::string inserted = baseline.substr(0, 140) + "A new line typed elsewhere.\n" + baseline.substr(140);
    // The window's last 96 bytes are 604..700 in the changed file and 576..672 in the baseline.
    // Comparing up to those ends leaves just the 28 inserted bytes; two windows cut at 700 would
    // also differ at the end.
    EXPECT_EQ(diffPrefix(*mappedText(baseline), *mappedText(inserted), 700), one(140, 140, 28));

    // The tail occurs twice: the basic diff of the two windows decides.
    const std::string block(96, 'r');
    const std::string twice = "head" + block + "middle" + block + "end";
    const std::string changedTwice = "HEAD" + block;
    // The run of 96 equal bytes stands at 4 and at 106 in the baseline, so it can't tell where the
    // window ends. The first 100 bytes of both files differ only in the first four.
    EXPECT_EQ(diffPrefix(*mappedText(twice), *mappedText(changedTwice), 100), one(0, 4, 4));

    const auto small = mappedText("abcdef");
    const auto other = mappedText("abcxyz");
    EXPECT_TRUE(prefixMatches(*small, *other, 0));
    EXPECT_TRUE(prefixMatches(*small, *other, 3));
    EXPECT_FALSE(prefixMatches(*small, *other, 4));
    // Asking for more bytes than a file has is a mismatch, even when it is compared with itself.
    EXPECT_FALSE(prefixMatches(*small, *small, 7));
    const auto large = mappedSparse(EditorLiveEdits::maximumScanBytes + 1);
    // Past the scan limit the answer is false although the contents are the same; false therefore
    // means not confirmed, not different.
    EXPECT_FALSE(prefixMatches(*large, *large, EditorLiveEdits::maximumScanBytes + 1));
    EXPECT_TRUE(prefixMatches(*large, *large, EditorLiveEdits::maximumScanBytes));
}

// Random edits of a line-structured text: the diff's changes rebuild the
// changed file from the baseline, ascending and 48 bytes apart.
TEST(EditorLiveDiffTests, ChangesRebuildTheChangedFile) {
    std::mt19937_64 random(testing::testSeed("diff model", 20'261'218));
    for (int round = 0; round < 60; ++round) {
        std::string baseline = numberedLines(20 + static_cast<int>(random() % 80));
        if (random() % 3 == 0) {
            for (std::size_t at = 0; at < baseline.size(); at += 140) baseline[at + 3] = 'z'; // some repeated lines
        }
        std::string changed = baseline;
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int index = 0; index < edits; ++index) {
            // The offset may equal the size, which appends; the length is cut so that the edit
            // stays inside the text.
            const uint64_t at = random() % (changed.size() + 1);
            const uint64_t length = std::min<uint64_t>(random() % 90, changed.size() - at);
            // Half of the replacements copy the beginning of the file. This repeats line starts,
            // so some windows are no longer unique and must not be used to split.
            std::string replacement = random() % 2 ? std::string(random() % 90, 'q') : changed.substr(0, random() % 80);
            changed.replace(at, length, replacement);
        }
        const auto result = diffOf(baseline, changed);
        // These texts are far below the limits. The check also guards the next line, since a
        // result over the limit has no list to dereference.
        ASSERT_NE(result.kind(), Kind::limitExceeded);
        const auto changes = *result.externalChanges();
        for (std::size_t index = 1; index < changes.size(); ++index) {
            // A split needs a matching window of 48 bytes, so two changes can't be closer than
            // that.
            ASSERT_GE(changes[index].baseRange.lowerBound, changes[index - 1].baseRange.upperBound + 48);
        }
        // A change carries only a range and a count, so the new bytes are taken from the changed
        // file; a wrong count or offset spoils the rebuilt text.
        ASSERT_EQ(testing::applied(baseline, changed, changes), changed) << "round " << round;
    }
}

} // namespace
} // namespace velto
