/*
 * Checks how a replacement request becomes either an edit plan or a refusal, for the current match
 * and for all matches of a search. Each test is a table of cases run through one loop, where a
 * label, if the table has one, names the failing row. The refusal tables also fix the order of the
 * checks, by giving some rows two defects and expecting the error of the one that must be found
 * first. The plan tables compare edits, caret, undo class and presentation intent.
 */
#include "editor/find/EditorReplacement.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velto {
namespace {

using Bytes = std::vector<uint8_t>;
using Error = EditorReplacementError;

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Sets only the matches and the generation, so the result stands for a finished search; tests that
// need an incomplete one set the limit or diagnostic fields afterwards.
EditorSearchResult resultOf(std::vector<ByteRange> ranges, uint64_t generation = 7) {
    EditorSearchResult result;
    for (ByteRange range : ranges) {
        result.matches.push_back(EditorSearchMatch{range});
    }
    result.sourceGeneration = generation;
    return result;
}

TEST(ReplacementPlan, CurrentMatchRefusals) {
    struct Case {
        const char* label;
        uint64_t resultGeneration;
        Bytes replacement;
        Error expected;
    };
    // The document is at generation 8 in each call below, so only the first row, with 7, is stale.
    // That row also has an invalid replacement, which proves that the generation is compared
    // before the bytes are examined.
    const Case cases[] = {
        {"stale result, before looking at the replacement", 7, Bytes{0x80}, Error::staleResults()},
        {"lone continuation byte", 8, Bytes{0x80}, Error::invalidUTF8()},
        {"invalid and too long: invalid wins", 8,
         [] {
             // Two defects at once: one byte more than the limit, and a 0xFF, which can't occur in
             // UTF-8. The expected error shows that validity is decided before length.
             Bytes text(EditorReplacement::maximumInsertedBytes + 1, 'a');
             text[0] = 0xFF;
             return text;
         }(),
         Error::invalidUTF8()},
        {"one byte over the limit", 8, Bytes(33554433, 'a'), Error::insertedByteLimit(33554433, 33554432)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto plan = EditorReplacement::currentPlan(EditorSearchMatch{{2, 5}}, c.resultGeneration, 8, c.replacement);
        ASSERT_FALSE(plan.has_value());
        EXPECT_EQ(plan.error(), c.expected);
    }
}

TEST(ReplacementPlan, CurrentMatchPlans) {
    struct Case {
        const char* label;
        ByteRange match;
        Bytes replacement;
        uint64_t caret;
    };
    // The caret lands after the inserted bytes, at the match's lower bound plus the replacement's
    // size: 2 + 4 = 6 for "dog!", 2 + 0 = 2 for the deletion, 4 + 2 = 6 for the insertion.
    const Case cases[] = {
        {"replacement", {2, 5}, bytes("dog!"), 6},
        {"deletion", {2, 5}, Bytes{}, 2},
        {"empty match becomes an insertion", {4, 4}, bytes("xy"), 6},
        {"exactly the limit passes", {0, 1}, Bytes(EditorReplacement::maximumInsertedBytes, 'a'), 33554432},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto plan = EditorReplacement::currentPlan(EditorSearchMatch{c.match}, 3, 3, c.replacement);
        ASSERT_TRUE(plan.has_value());
        // Asserted rather than expected, because the next line indexes the first edit.
        ASSERT_EQ(plan->edits.size(), 1u);
        EXPECT_EQ(plan->edits[0], (ByteEdit{c.match, c.replacement}));
        EXPECT_EQ(plan->selectionAfter, EditorSelection::caret(c.caret));
        EXPECT_EQ(plan->coalescing, UndoCoalescingClass::structural);
        EXPECT_EQ(plan->presentationIntent, EditorEditPresentationIntent::none);
    }
}

TEST(ReplacementPlan, AllMatchesRefusalsInOrder) {
    struct Case {
        const char* label;
        EditorSearchResult result;
        Bytes replacement;
        Error expected;
    };
    // These results are built at generation 8 while the plans are asked for at 9. Used as it is, a
    // result is stale; the rows that test a later check copy it and set the copy's generation to
    // 9.
    EditorSearchResult capped = resultOf({{0, 1}, {2, 3}}, 8);
    capped.reachedMatchLimit = true;
    EditorSearchResult limited = resultOf({{0, 1}}, 8);
    limited.limitDiagnostics.push_back({"KX-LIM-006", 5000, 4096});
    EditorSearchResult diagnosed = resultOf({{0, 1}}, 8);
    diagnosed.diagnostic = "The document could not be read to its end; results are incomplete.";
    // Empty and capped together, to show that an incomplete result is refused as such before its
    // lack of matches is noticed.
    EditorSearchResult emptyAndCapped = resultOf({}, 8);
    emptyAndCapped.reachedMatchLimit = true;
    std::vector<ByteRange> tenThousand;
    // Ordered, separate matches 0..3, 10..13 and so on. With 4096 bytes for each of the 10000, the
    // total is 40960000, over the limit of 33554432, although one such replacement is far below
    // it.
    for (uint64_t index = 0; index < 10000; ++index) {
        tenThousand.push_back({index * 10, index * 10 + 3});
    }
    const Case cases[] = {
        {"stale result before anything else", capped, Bytes{0x80}, Error::staleResults()},
        {"reached the match limit", [&] { auto r = capped; r.sourceGeneration = 9; return r; }(), bytes("x"),
         Error::incompleteResults()},
        {"limit diagnostic", [&] { auto r = limited; r.sourceGeneration = 9; return r; }(), bytes("x"),
         Error::incompleteResults()},
        {"diagnostic", [&] { auto r = diagnosed; r.sourceGeneration = 9; return r; }(), bytes("x"),
         Error::incompleteResults()},
        {"incomplete before empty", [&] { auto r = emptyAndCapped; r.sourceGeneration = 9; return r; }(),
         bytes("x"), Error::incompleteResults()},
        {"no matches", resultOf({}, 9), bytes("x"), Error::noMatches()},
        {"overlapping", resultOf({{0, 4}, {3, 6}}, 9), bytes("x"), Error::invalidMatchOrder()},
        {"descending", resultOf({{5, 6}, {1, 2}}, 9), bytes("x"), Error::invalidMatchOrder()},
        {"reversed range", resultOf({{4, 2}}, 9), bytes("x"), Error::invalidMatchOrder()},
        {"order before the replacement", resultOf({{4, 2}}, 9), Bytes{0x80}, Error::invalidMatchOrder()},
        {"invalid replacement", resultOf({{0, 1}}, 9), Bytes{0x80}, Error::invalidUTF8()},
        {"4096 bytes for 10000 matches", resultOf(tenThousand, 9), Bytes(4096, 'a'),
         Error::insertedByteLimit(40960000, 33554432)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto plan = EditorReplacement::allPlan(c.result, 9, c.replacement);
        ASSERT_FALSE(plan.has_value());
        EXPECT_EQ(plan.error(), c.expected);
    }
    // The same text passes for the current match.
    EXPECT_TRUE(EditorReplacement::currentPlan(EditorSearchMatch{{0, 3}}, 9, 9, Bytes(4096, 'a')).has_value());
}

TEST(ReplacementPlan, AllMatchesPlanRunsFromTheEnd) {
    struct Case {
        const char* label;
        std::vector<ByteRange> matches;
        Bytes replacement;
        uint64_t caret;
    };
    // The caret goes to the end of the first match's replacement: 10 + 3 = 13, 0 + 1 = 1, and 1 +
    // 0 = 1 for the deletions. The second row shows that a match may begin where the previous one
    // ends, even an empty one.
    const Case cases[] = {
        {"three matches", {{10, 12}, {20, 22}, {30, 32}}, bytes("abc"), 13},
        {"touching and empty matches", {{0, 3}, {3, 6}, {6, 6}}, bytes("x"), 1},
        {"deletions", {{1, 2}, {5, 9}}, Bytes{}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto plan = EditorReplacement::allPlan(resultOf(c.matches, 4), 4, c.replacement);
        ASSERT_TRUE(plan.has_value());
        std::vector<ByteEdit> expected;
        // Edits are expected last match first, with the ranges of the unedited document. Applying
        // 30..32 first leaves 10..12 and 20..22 where they were; in the other order each length
        // change would shift the ranges still to come.
        for (auto match = c.matches.rbegin(); match != c.matches.rend(); ++match) {
            expected.push_back(ByteEdit{*match, c.replacement});
        }
        EXPECT_EQ(plan->edits, expected);
        EXPECT_EQ(plan->selectionAfter, EditorSelection::caret(c.caret));
        EXPECT_EQ(plan->coalescing, UndoCoalescingClass::structural);
        EXPECT_EQ(plan->presentationIntent, EditorEditPresentationIntent::none);
    }
}

TEST(ReplacementPlan, Descriptions) {
    struct Case {
        Error error;
        const char* description;
    };
    // The byte limit error takes the attempted total first and the limit second, and its text
    // names them in that order.
    const Case cases[] = {
        {Error::insertedByteLimit(33554433, 33554432), "replacement would insert 33554433 bytes; limit 33554432"},
        {Error::noMatches(), "there are no matches to replace"},
        {Error::staleResults(), "the document changed after this search"},
        {Error::incompleteResults(), "Replace All requires one complete, uncapped search"},
        {Error::invalidMatchOrder(), "search matches are not ordered and non-overlapping"},
        {Error::invalidUTF8(), "replacement text is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.description(), c.description);
    }
}

} // namespace
} // namespace velto
