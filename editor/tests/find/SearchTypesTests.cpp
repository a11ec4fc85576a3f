/*
 * Pins down the small value types of the search: the option set, the progress fraction, the two
 * outcome types and the sentence for a regex that does not compile. Each test builds its values in
 * place and compares them, so the tests share no state and can run in any order.
 */
#include "editor/find/EditorSearchOptions.hpp"
#include "editor/find/EditorSearchOutcome.hpp"
#include "editor/find/EditorRegexCompileFailure.hpp"

#include <gtest/gtest.h>

namespace velto {
namespace {

using Options = EditorSearchOptions;

TEST(EditorSearchOptions, MembersAndSetOperations) {
    EXPECT_TRUE(Options().isEmpty());
    EXPECT_FALSE(Options().contains(Options::caseSensitive));
    // 15 is 1 + 2 + 4 + 8: case, diacritic, whole word and regular expression in that bit order.
    // The raw values below depend on it, so renumbering an option breaks them.
    const Options all(15u);
    EXPECT_TRUE(all.contains({Options::caseSensitive, Options::diacriticSensitive, Options::wholeWord,
                              Options::regularExpression}));
    EXPECT_EQ(Options({Options::caseSensitive, Options::regularExpression}).rawValue, 9u);

    // These two options give 1 + 4 = 5, so 5 & 3 is 1 and 5 ^ 3 is 6.
    const Options some{Options::caseSensitive, Options::wholeWord};
    EXPECT_EQ(some | Options::diacriticSensitive, Options(7u));
    EXPECT_EQ(some & Options(3u), Options::caseSensitive);
    EXPECT_EQ(some ^ Options(3u), Options(6u));
    EXPECT_TRUE(Options::wholeWord.isSubset(some));
    EXPECT_TRUE(some.isSuperset(Options::caseSensitive));
    EXPECT_TRUE(some.isDisjoint(Options::regularExpression));
    EXPECT_FALSE(some.isDisjoint(Options::wholeWord));

    // The edits build on each other: 5 gains 8 and becomes 13, loses 4 and becomes 9, then gains 5
    // and ends at 13. remove and update return only the part that was already present, which is
    // why remove(6) reports whole word alone.
    Options edited = some;
    EXPECT_FALSE(edited.insert(Options::wholeWord));
    EXPECT_TRUE(edited.insert(Options::regularExpression));
    EXPECT_EQ(edited.remove(Options(6u)), Options::wholeWord);
    EXPECT_EQ(edited.remove(Options::diacriticSensitive), std::nullopt);
    EXPECT_EQ(edited.update(Options::caseSensitive | Options::wholeWord), Options::caseSensitive);
    EXPECT_EQ(edited, Options(13u));
}

TEST(EditorSearchProgress, FractionIsCappedAndWholeForAnEmptySource) {
    struct Case {
        const char* label;
        EditorSearchProgress progress;
        double fraction;
    } const cases[] = {
        {"empty source", {0, 0, 0}, 1.0},
        {"empty source with bytes claimed", {5, 0, 0}, 1.0},
        {"half", {50, 100, 3}, 0.5},
        {"overshoot", {150, 100, 0}, 1.0},
        {"start", {0, 100, 0}, 0.0},
    };
    // A total of zero must give 1.0 whatever the first number claims, which also avoids a division
    // by zero.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_DOUBLE_EQ(row.progress.fraction(), row.fraction);
    }
}

TEST(EditorSearchOutcome, ComparesOnlyTheVariantsPayload) {
    EditorSearchResult result;
    result.matches = {{ByteRange(1, 3)}};
    result.sourceGeneration = 7;
    EXPECT_EQ(EditorSearchOutcome::published(result), EditorSearchOutcome::published(result));
    EXPECT_NE(EditorSearchOutcome::published(result), EditorSearchOutcome::published({}));
    EXPECT_EQ(EditorSearchOutcome::cancelled(2), EditorSearchOutcome::cancelled(2));
    EXPECT_NE(EditorSearchOutcome::cancelled(2), EditorSearchOutcome::cancelled(3));
    // Both sides carry an empty payload here, so only the variant itself can tell them apart.
    EXPECT_NE(EditorSearchOutcome::cancelled(0), EditorSearchOutcome::published({}));

    const auto completed = EditorSearchAdvanceOutcome::completed(EditorSearchOutcome::cancelled(1));
    EXPECT_TRUE(completed.isCompleted());
    EXPECT_EQ(completed.outcome().checkpoints(), 1);
    EXPECT_NE(completed, EditorSearchAdvanceOutcome::progress({}));
    EXPECT_EQ(EditorSearchAdvanceOutcome::progress({1, 2, 3}), EditorSearchAdvanceOutcome::progress({1, 2, 3}));
}

TEST(EditorRegexCompileFailure, SentenceCountsCharactersFromOne) {
    // The stored offset counts from 0 and the sentence from 1, so offset 4 reads as character 5.
    EXPECT_EQ((EditorRegexCompileFailure{0, "Unclosed group"}.sentence()),
              "Invalid regex at character 1: Unclosed group");
    EXPECT_EQ((EditorRegexCompileFailure{4, "Trailing escape"}.sentence()),
              "Invalid regex at character 5: Trailing escape");
}

} // namespace
} // namespace velto
