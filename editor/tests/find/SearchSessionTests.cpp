/*
 * Checks a resumable text search by building a session over a document source and calling advance
 * with byte budgets until it answers with a published or cancelled outcome. Most tests repeat one
 * search over several kinds of source, option sets and budgets, because the session moves between
 * a fast matcher, a general decoding route and a pattern engine, and the slicing must not show in
 * the matches. The session keeps its cursor, matches and counters between calls, so a test makes a
 * new session for each combination it checks. Later groups pin down where the routes differ on
 * purpose, and what is published when reads fail partway.
 */
#include "editor/find/EditorSearchSession.hpp"

#include <gtest/gtest.h>

#include <string>

#include "editor/find/EditorReplacement.hpp"
#include "editor/tests/find/SearchSessionTestSupport.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto {
namespace {

using SearchSessionTestSupport::bytes;
using SearchSessionTestSupport::Bytes;
using SearchSessionTestSupport::mappedPieceTable;
using SearchSessionTestSupport::rangesOf;
using SearchSessionTestSupport::runToEnd;
using SearchSessionTestSupport::ScriptedSource;
using Options = EditorSearchOptions;

// The largest step limit a session accepts; larger values are clamped to it. Tests that are not
// about the pattern work limit pass it so that they run with the full allowance.
constexpr uint64_t fullRegexLimit = EditorSearch::maximumRegexInstructionSteps;

// With both sensitivities set nothing needs folding, so the session picks the exactBytes strategy
// and builds no folder.
const Options exact{Options::caseSensitive, Options::diacriticSensitive};

std::shared_ptr<BufferMarkdownSource> buffer(std::string_view text) { return BufferMarkdownSource::make(bytes(text)); }

// The ways a source can hand out its bytes; each search below runs over all.
enum class Reading { contiguous, sequentialBlocks, smallWindowsOnly, pieceTable };

// Builds the same text behind a different way of reading, so that expected ranges can be shared.
// The limits of 5 and 3 bytes are deliberately tiny: a four-byte query such as "cafe" cannot fit
// in one three-byte window, so its match has to be carried across reads.
std::shared_ptr<const MarkdownSource> sourceReading(std::string_view text, Reading reading) {
    switch (reading) {
    case Reading::contiguous:
        return buffer(text);
    case Reading::sequentialBlocks: {
        auto source = std::make_shared<ScriptedSource>(text);
        source->sequentialBytesLimit = 5;
        return source;
    }
    case Reading::smallWindowsOnly: {
        auto source = std::make_shared<ScriptedSource>(text);
        source->windowBytes = 3;
        return source;
    }
    case Reading::pieceTable:
        return mappedPieceTable(text);
    }
    // Reached only for a value outside the enumerators, since each case above returns.
    return nullptr;
}

// The loops below walk this array, so a new Reading value gets no coverage until it is added here.
// Failure traces print the enumerator as an integer, which follows the order of the declaration.
const Reading allReadings[] = {Reading::contiguous, Reading::sequentialBlocks, Reading::smallWindowsOnly,
                               Reading::pieceTable};

// MARK: - Construction

TEST(SearchSessionConstruction, RefusesOrPreparesEachQueryShape) {
    // One row describes either a session that is finished as soon as it is built or one that is
    // ready to run. For finished rows just the outcome and the cap are compared; strategy and
    // hasFolder are then not looked at.
    struct Case {
        const char* label;
        Bytes query;
        Options options;
        int64_t matchLimit;
        // Completed at construction with this result, or running.
        std::optional<EditorSearchResult> completed;
        // In a running row, nullopt is itself an expectation: no fast matcher may exist, as for a
        // non-ASCII query that needs folding.
        std::optional<EditorLiteralStrategy> strategy;
        bool hasFolder;
        // The match limit after clamping at both ends: -3 becomes 0 and 50000 becomes 10000.
        int64_t cap;
    };
    // A refusal is an ordinary published result with no matches and the limit flag unset, so
    // callers need no separate error path. The reason, if there is one, is in the limits or the
    // diagnostic.
    const auto refused = [](std::vector<EditorSearchLimitDiagnostic> limits, std::optional<std::string> diagnostic) {
        return EditorSearchResult{{}, false, std::move(limits), std::move(diagnostic), 0};
    };
    // The length limit is inclusive: 4096 bytes are searched, 4097 are refused with both numbers
    // reported. The last row holds two combining marks; ignoring diacritics leaves nothing of them
    // to look for, so it ends like the empty query.
    const Case cases[] = {
        {"query of exactly 4096 bytes is searched", Bytes(4096, 'a'), {}, 10, std::nullopt,
         EditorLiteralStrategy::foldingCandidates, true, 10},
        {"query of 4097 bytes is refused", Bytes(4097, 'a'), {}, 10,
         refused({{"KX-LIM-006", 4097, 4096}}, std::nullopt), std::nullopt, false, 10},
        {"match limit 0", bytes("a"), {}, 0, refused({}, std::nullopt), std::nullopt, false, 0},
        {"negative match limit", bytes("a"), {}, -3, refused({}, std::nullopt), std::nullopt, false, 0},
        {"match limit above the maximum is clamped", bytes("a"), {}, 50000, std::nullopt,
         EditorLiteralStrategy::foldingCandidates, true, 10000},
        {"empty query", Bytes{}, {}, 10, refused({}, std::nullopt), std::nullopt, false, 10},
        {"pattern failing at its first character", bytes("*x"), {Options::regularExpression}, 10,
         refused({}, "Invalid regex at character 1: Quantifier has no expression"), std::nullopt, false, 10},
        {"both sensitivities", bytes("\xC3\xA9t\xC3\xA9"), exact, 10, std::nullopt, EditorLiteralStrategy::exactBytes,
         false, 10},
        {"ASCII, case-insensitive, diacritic-sensitive", bytes("ABC"), {Options::diacriticSensitive}, 10,
         std::nullopt, EditorLiteralStrategy::asciiCaseFold, true, 10},
        {"ASCII, diacritic-insensitive", bytes("abc"), {Options::caseSensitive}, 10, std::nullopt,
         EditorLiteralStrategy::foldingCandidates, true, 10},
        {"non-ASCII, not both sensitivities", bytes("\xC3\xA9"), {Options::caseSensitive}, 10, std::nullopt,
         std::nullopt, true, 10},
        {"only combining marks, diacritic-insensitive", bytes("\xCC\x81\xCC\x88"), {}, 10, refused({}, std::nullopt),
         std::nullopt, false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The session is const and never advanced, so what follows is settled by the constructor
        // alone.
        const EditorSearchSession session(buffer("abc"), c.query, c.options, c.matchLimit, fullRegexLimit);
        EXPECT_EQ(session.cap(), c.cap);
        if (c.completed) {
            ASSERT_TRUE(session.completedOutcome().has_value());
            EXPECT_EQ(*session.completedOutcome(), EditorSearchOutcome::published(*c.completed));
            continue;
        }
        EXPECT_FALSE(session.completedOutcome().has_value());
        EXPECT_EQ(session.fastMatcher().has_value(), c.strategy.has_value());
        // The expectation above does not stop the test when it fails, so the matcher is tested
        // again before it is dereferenced.
        if (c.strategy && session.fastMatcher()) {
            EXPECT_EQ(session.fastMatcher()->strategy, *c.strategy);
        }
        EXPECT_EQ(session.folder().has_value(), c.hasFolder);
        // The literal follows the folder here, so an exact query has none yet. It is made later,
        // when the general route is first needed, as the test of a source without windows shows.
        EXPECT_EQ(session.literal().has_value(), c.hasFolder);
    }
}

// The largest uint64_t value must come back as the maximum. The pattern is also already compiled
// before the first advance.
TEST(SearchSessionConstruction, ClampsThePatternWorkLimit) {
    const EditorSearchSession session(buffer("abc"), bytes("a"), {Options::regularExpression}, 10,
                                      std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(session.regexInstructionLimit(), EditorSearch::maximumRegexInstructionSteps);
    EXPECT_TRUE(session.regex().has_value());
}

// A finished session answers from its stored outcome and does not look at the source again. The
// insertion turns the text into "abcabc abc", which holds three occurrences, so a repeated search
// would differ from the two first found. A session still running is treated differently and
// cancels after an edit.
TEST(SearchSessionConstruction, CompletedSessionKeepsItsOutcomeAfterAnEdit) {
    auto source = std::make_shared<ScriptedSource>("abc abc");
    EditorSearchSession session(source, bytes("abc"), {}, 10, fullRegexLimit);
    const EditorSearchOutcome first = runToEnd(session, {4096});
    ASSERT_TRUE(first.isPublished());
    source->replace({0, 0}, "abc");
    for (int call = 0; call < 3; ++call) {
        const EditorSearchAdvanceOutcome again = session.advance(4096);
        ASSERT_TRUE(again.isCompleted());
        EXPECT_EQ(again.outcome(), first);
    }
}

// MARK: - Slices

TEST(SearchSessionAdvance, FindsTheExpectedMatchesWhateverTheSourceAndBudget) {
    struct Case {
        const char* label;
        std::string text;
        std::string query;
        Options options;
        // Half-open ranges in source bytes, not characters. "Caf\xC3\xA9" has four letters but
        // gives {0, 5}, and the three-byte replacement character in a query covers just the one
        // broken source byte, {1, 2}.
        std::vector<ByteRange> expected;
    };
    // In "cat concat cat_ cat." the query occurs at 0, 7, 11 and 16. The one at 7 follows a letter
    // and the one at 11 is followed by a low line, which counts as part of a word, so 0 and 16
    // remain. For "x*" on "yxy", an empty match moves the search one byte on, and an empty match
    // may also start right where {1, 2} ended.
    const Case cases[] = {
        {"empty document", "", "a", {}, {}},
        {"two equal letters in four", "aaaa", "aa", {}, {{0, 2}, {2, 4}}},
        {"same, searched exactly", "aaaa", "aa", exact, {{0, 2}, {2, 4}}},
        {"same, ASCII case folding", "aAaA", "AA", {Options::diacriticSensitive}, {{0, 2}, {2, 4}}},
        {"whole words: start, inside a word, before a low line, before a full stop", "cat concat cat_ cat.", "cat",
         {Options::wholeWord}, {{0, 3}, {16, 19}}},
        {"whole words, exact route", "cat concat cat_ cat.", "cat",
         {Options::wholeWord, Options::caseSensitive, Options::diacriticSensitive}, {{0, 3}, {16, 19}}},
        {"whole words, non-ASCII query", "\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9s", "\xC3\xA9t\xC3\xA9",
         {Options::wholeWord}, {{0, 5}}},
        {"accented letters match a plain query and are covered whole", "Caf\xC3\xA9 cafe", "cafe", {},
         {{0, 5}, {6, 10}}},
        {"diacritic-sensitive keeps the accent apart", "Caf\xC3\xA9 cafe", "cafe", {Options::diacriticSensitive},
         {{6, 10}}},
        {"case-sensitive keeps capitals apart", "Cafe cafe", "cafe", {Options::caseSensitive}, {{5, 9}}},
        {"non-ASCII query folds both ways", "\xC3\x89t\xC3\xA9 ete", "\xC3\xA9t\xC3\xA9", {}, {{0, 5}, {6, 9}}},
        {"a combining mark after the match is not part of it", "e\xCC\x81x", "e", {}, {{0, 1}}},
        {"a source ending inside a sequence ends with one replacement character", "a\xC3", "\xEF\xBF\xBD",
         {Options::caseSensitive}, {{1, 2}}},
        {"an exact query across a sequence", "x\xE2\x82\xAC\xE2\x82\xAC", "\xE2\x82\xAC", exact, {{1, 4}, {4, 7}}},
        {"pattern with rewinds", "yxy", "x*", {Options::regularExpression}, {{0, 0}, {1, 2}, {2, 2}, {3, 3}}},
        {"pattern with whole words", "cat concat cats", "cat", {Options::regularExpression, Options::wholeWord},
         {{0, 3}}},
    };
    // Budgets of a few bytes make slices end inside matches and inside multi-byte sequences, while
    // the large ones cover a whole text in one slice. The plan of zeros can finish because a zero
    // budget still reads one byte.
    const std::vector<std::vector<uint64_t>> budgetPlans = {{4096}, {0}, {1, 2, 3}, {7}, {1 << 20}};
    for (const Case& c : cases) {
        for (Reading reading : allReadings) {
            for (const auto& budgets : budgetPlans) {
                SCOPED_TRACE(std::string(c.label) + ", reading " + std::to_string(static_cast<int>(reading)) +
                             ", first budget " + std::to_string(budgets.front()));
                // The limit of 100 is above the match count of each case, so the limit flag has to
                // stay unset below.
                EditorSearchSession session(sourceReading(c.text, reading), bytes(c.query), c.options, 100,
                                            fullRegexLimit);
                const EditorSearchOutcome outcome = runToEnd(session, budgets);
                ASSERT_TRUE(outcome.isPublished());
                EXPECT_EQ(rangesOf(outcome.result()), c.expected);
                EXPECT_FALSE(outcome.result().reachedMatchLimit);
                EXPECT_FALSE(outcome.result().diagnostic.has_value());
                // Progress must reach the full length even when the text ends in the middle of a
                // sequence, and must be 0 for the empty document.
                EXPECT_EQ(session.progress().completedBytes, c.text.size());
            }
        }
    }
}

// A budget of zero has to make progress, or a caller that keeps passing zero would loop for ever.
// One of six bytes is read, whichever way the source hands them out.
TEST(SearchSessionAdvance, ZeroBudgetReadsOneByte) {
    for (Reading reading : allReadings) {
        SCOPED_TRACE(static_cast<int>(reading));
        EditorSearchSession session(sourceReading("abcdef", reading), bytes("zz"), {}, 10, fullRegexLimit);
        const EditorSearchAdvanceOutcome answer = session.advance(0);
        ASSERT_FALSE(answer.isCompleted());
        EXPECT_EQ(answer.progressValue(), (EditorSearchProgress{1, 6, 0}));
    }
}

// An empty document is not finished at construction, unlike an empty query; it takes one advance
// call to publish the default result.
TEST(SearchSessionAdvance, EmptyDocumentPublishesAtTheFirstCall) {
    EditorSearchSession session(buffer(""), bytes("a"), {}, 10, fullRegexLimit);
    const EditorSearchAdvanceOutcome answer = session.advance(4096);
    ASSERT_TRUE(answer.isCompleted());
    EXPECT_EQ(answer.outcome(), EditorSearchOutcome::published(EditorSearchResult{}));
}

// With a limit of 2, "ab ab" and "ab ab ab" give the same two ranges, and the flag alone tells
// them apart. The session therefore has to search on past the second match before it can publish.
TEST(SearchSessionAdvance, MatchCapSetsTheFlagOnlyWhenAnotherOccurrenceExists) {
    struct Case {
        const char* label;
        std::string text;
        Options options;
        bool reached;
    };
    const Case cases[] = {
        {"three occurrences, folding route", "ab ab ab", {}, true},
        {"three occurrences, exact route", "ab ab ab", exact, true},
        {"three occurrences, pattern", "ab ab ab", {Options::regularExpression}, true},
        {"exactly two occurrences", "ab ab", {}, false},
        {"exactly two occurrences, exact route", "ab ab", exact, false},
        {"exactly two occurrences, pattern", "ab ab", {Options::regularExpression}, false},
    };
    for (const Case& c : cases) {
        for (Reading reading : allReadings) {
            SCOPED_TRACE(std::string(c.label) + ", reading " + std::to_string(static_cast<int>(reading)));
            EditorSearchSession session(sourceReading(c.text, reading), bytes("ab"), c.options, 2, fullRegexLimit);
            const EditorSearchOutcome outcome = runToEnd(session, {4096});
            ASSERT_TRUE(outcome.isPublished());
            EXPECT_EQ(rangesOf(outcome.result()), (std::vector<ByteRange>{{0, 2}, {3, 5}}));
            EXPECT_EQ(outcome.result().reachedMatchLimit, c.reached);
        }
    }
}

// The insertion at 5 lies near the start, in text the first slice was already asked to read, yet
// it still cancels: ranges found before an edit may no longer fit the text. Cancelling is final,
// so a further call must return an equal answer.
TEST(SearchSessionAdvance, EditBetweenSlicesCancelsForGood) {
    for (Options options : {Options{}, exact, Options{Options::regularExpression}}) {
        SCOPED_TRACE(options.rawValue);
        auto source = mappedPieceTable(std::string(10000, 'x'));
        EditorSearchSession session(source, bytes("x"), options, 10000, fullRegexLimit);
        ASSERT_FALSE(session.advance(100).isCompleted());
        ASSERT_TRUE(source->apply(ByteEdit{{5, 5}, bytes("y")}).has_value());
        const EditorSearchAdvanceOutcome answer = session.advance(100);
        ASSERT_TRUE(answer.isCompleted());
        ASSERT_TRUE(answer.outcome().isCancelled());
        // The routes place their checkpoints differently, so the count is only bounded from below.
        EXPECT_GE(answer.outcome().checkpoints(), 1);
        EXPECT_EQ(session.advance(100), answer);
    }
}

// The closure is asked before the bytes of a checkpoint are read, so one that is true from the
// start cancels at count 1.
TEST(SearchSessionAdvance, CancelClosureIsAskedAtEveryCheckpoint) {
    EditorSearchSession at_once(buffer("abc"), bytes("b"), {}, 10, fullRegexLimit);
    const EditorSearchAdvanceOutcome answer = at_once.advance(4096, [] { return true; });
    ASSERT_TRUE(answer.isCompleted());
    EXPECT_EQ(answer.outcome(), EditorSearchOutcome::cancelled(1));

    // General steps: one checkpoint per 4096 bytes.
    auto windows = std::make_shared<ScriptedSource>(std::string(20000, 'a'));
    EditorSearchSession general(windows, bytes("b"), {}, 10, fullRegexLimit);
    int asked = 0;
    // The budget is far larger than the text, so only the closure can end this call early. Two
    // questions are answered false and each lets one interval through; the third cancels, leaving
    // two intervals, 8192 bytes, completed.
    const EditorSearchAdvanceOutcome cancelled = general.advance(1 << 20, [&] { return ++asked == 3; });
    ASSERT_TRUE(cancelled.isCompleted());
    EXPECT_EQ(cancelled.outcome(), EditorSearchOutcome::cancelled(3));
    EXPECT_EQ(general.progress().completedBytes, 2 * EditorSearch::checkpointIntervalBytes);
}

// The text holds 200 matches and the limit is 1000, so the match cap cannot end the search before
// the 500 steps run out. Matches found up to then are dropped, both from the result and from the
// session, whereas a failed read publishes what it has.
TEST(SearchSessionAdvance, PatternWorkLimitPublishesNoMatches) {
    std::string text;
    for (int index = 0; index < 200; ++index) {
        text += "ab ";
    }
    for (Reading reading : allReadings) {
        SCOPED_TRACE(static_cast<int>(reading));
        EditorSearchSession session(sourceReading(text, reading), bytes("a(b|c)"), {Options::regularExpression}, 1000,
                                    500);
        const EditorSearchOutcome outcome = runToEnd(session, {16});
        ASSERT_TRUE(outcome.isPublished());
        EXPECT_TRUE(outcome.result().matches.empty());
        EXPECT_EQ(outcome.result().diagnostic,
                  std::optional<std::string>("KX-LIM-027: regex work limit reached; no partial results were published"));
        EXPECT_TRUE(session.matches().empty());
    }
}

// The pattern needs a "c" that the text does not have, so the engine works through long runs
// without a match. The budget of 16 MiB exceeds the text, which leaves the step allowance as the
// thing that ends a slice.
TEST(SearchSessionAdvance, PatternSlicesStayWithinTheStepAllowance) {
    const std::string text(300000, 'a');
    EditorSearchSession session(buffer(text), bytes("(a|b)*c"), {Options::regularExpression}, 10, fullRegexLimit);
    uint64_t before = 0;
    for (int call = 0; call < 10000; ++call) {
        const EditorSearchAdvanceOutcome answer = session.advance(16 << 20);
        // The step counter runs over the whole session, so the cost of one slice is the difference
        // from the previous reading.
        const uint64_t spent = session.regex()->instructionSteps() - before;
        before = session.regex()->instructionSteps();
        // The allowance can be overrun by the work of the token in hand, hence the extra bound for
        // one token.
        EXPECT_LE(spent, EditorSearch::maximumRegexInstructionStepsPerAdvance + session.regex()->stepBoundPerToken());
        if (answer.isCompleted()) {
            EXPECT_TRUE(answer.outcome().result().matches.empty());
            return;
        }
    }
    FAIL() << "the pattern search did not complete";
}

TEST(SearchSessionAdvance, PatternSlicesOverAPieceTableMatchThoseOverAnySource) {
    // Mapped runs longer than the reads between two truncation checks, split
    // by an insertion that lives in the append store.
    std::string text;
    for (int index = 0; text.size() < 300000; ++index) {
        text += index % 7 == 0 ? "cat\n" : "dog cart ";
    }
    auto table = mappedPieceTable(text);
    // The same insertion is made in both sources, so their bytes are equal and only the way of
    // reading differs.
    ASSERT_TRUE(table->apply(ByteEdit{{150001, 150001}, bytes("ca")}).has_value());
    const auto windows = std::make_shared<ScriptedSource>(text);
    windows->replace({150001, 150001}, "ca");
    // Each slice's progress, checkpoints, steps and matches, then the outcome.
    const auto trace = [](std::shared_ptr<const MarkdownSource> source, const char* pattern, int cancelAt) {
        EditorSearchSession session(std::move(source), bytes(pattern), {Options::regularExpression}, 10000,
                                    fullRegexLimit);
        int asked = 0;
        // The counter is raised before the comparison, so its first value is 1 and a cancelAt of 0
        // never cancels.
        const auto cancel = [&] { return ++asked == cancelAt; };
        std::vector<uint64_t> figures;
        for (;;) {
            const EditorSearchAdvanceOutcome answer = session.advance(100000, cancel);
            // The figures are stored for the last slice too. Two runs that agree on the outcome
            // but cut their slices at different places therefore still compare unequal.
            figures.insert(figures.end(),
                           {session.progress().completedBytes, static_cast<uint64_t>(session.checkpoints()),
                            session.regex()->instructionSteps(), session.matches().size()});
            if (answer.isCompleted()) {
                return std::pair(figures, answer.outcome());
            }
        }
    };
    // Patterns the prefilter skips for, with one first byte and with several.
    for (const char* pattern : {"ca(t|rt)\n", "dogs|cat\n|carts|\\d"}) {
        // The second value stops the search at its 700th question, to show that both sources ask
        // equally often and stop in the same state.
        for (const int cancelAt : {0, 700}) {
            SCOPED_TRACE(std::string(pattern) + " " + std::to_string(cancelAt));
            const auto fromTable = trace(table, pattern, cancelAt);
            EXPECT_EQ(fromTable, trace(windows, pattern, cancelAt));
            // Equal traces alone would also pass if neither run had been cancelled, so the kind of
            // ending is checked separately.
            EXPECT_EQ(fromTable.second.isCancelled(), cancelAt != 0);
        }
    }
}

// MARK: - Fast path and route hand-over

TEST(SearchSessionFastPath, WholeWordRefusalResumesByRoute) {
    // "--" in "a---": the exact route goes on one byte after a refusal, the
    // folding routes after the refused match.
    struct Case {
        const char* label;
        Options options;
        Reading reading;
        std::vector<ByteRange> expected;
    };
    const Options wholeExact{Options::wholeWord, Options::diacriticSensitive};
    // In "a---" the first candidate {1, 3} is refused because it follows a letter. Going on one
    // byte finds {2, 4}, with a hyphen before it and the end of the text after it. Going on after
    // the refused match starts at 3, where a single hyphen is left, so nothing is found.
    const Case cases[] = {
        {"exact route", wholeExact, Reading::contiguous, {{2, 4}}},
        {"exact route over blocks", wholeExact, Reading::pieceTable, {{2, 4}}},
        {"candidate route", {Options::wholeWord}, Reading::contiguous, {}},
        {"general route", {Options::wholeWord}, Reading::smallWindowsOnly, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EditorSearchSession session(sourceReading("a---", c.reading), bytes("--"), c.options, 10, fullRegexLimit);
        const EditorSearchOutcome outcome = runToEnd(session, {4096});
        ASSERT_TRUE(outcome.isPublished());
        EXPECT_EQ(rangesOf(outcome.result()), c.expected);
    }
}

TEST(SearchSessionFastPath, PartialFoldsDependOnTheRoute) {
    // "\xC3\x9F" (sharp s) folds to "ss" without case. The candidate route
    // matches a scalar only when the needle covers its whole folded form; the
    // folded stream also finds the needle inside it, covering the scalar.
    struct Case {
        const char* label;
        std::string query;
        Reading reading;
        std::vector<ByteRange> expected;
    };
    // On the general route "s" is found twice in the folded "ss", and each hit is widened to the
    // whole scalar. The result is {0, 2} listed twice, so ranges from this route can be equal and
    // need not be disjoint.
    const Case cases[] = {
        {"half of the fold, candidate route", "s", Reading::contiguous, {}},
        {"half of the fold, general route", "s", Reading::smallWindowsOnly, {{0, 2}, {0, 2}}},
        {"whole fold, candidate route", "ss", Reading::contiguous, {{0, 2}}},
        {"whole fold, general route", "ss", Reading::smallWindowsOnly, {{0, 2}}},
        {"fold and a letter, candidate route", "ssa", Reading::contiguous, {{0, 3}}},
        {"fold and a letter, general route", "ssa", Reading::smallWindowsOnly, {{0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The literal is split in two because a hex escape takes in all hex digits that follow,
        // and "a" is one.
        EditorSearchSession session(sourceReading("\xC3\x9F" "a", c.reading), bytes(c.query), {}, 10, fullRegexLimit);
        const EditorSearchOutcome outcome = runToEnd(session, {4096});
        EXPECT_EQ(rangesOf(outcome.result()), c.expected);
    }
}

// Slices of 1 or 3 bytes end inside a pair, and the next slice has to go on from the end of the
// last match. Starting anywhere else would shift the pairs, for example to {1, 3}.
TEST(SearchSessionFastPath, SelfOverlappingQueryStaysNonOverlappingAcrossChunks) {
    const std::string text(1001, 'a');
    std::vector<ByteRange> expected;
    // 1001 letters give 500 pairs, the last being {998, 1000}; the final byte has no partner.
    for (uint64_t start = 0; start + 2 <= text.size(); start += 2) {
        expected.push_back({start, start + 2});
    }
    // For an ASCII query these three sets select the folding, exact and ASCII case-folding
    // strategies in turn.
    for (Options options : {Options{}, exact, Options{Options::diacriticSensitive}}) {
        for (const std::vector<uint64_t>& budgets : std::vector<std::vector<uint64_t>>{{1}, {3}, {7, 2}, {4096}}) {
            SCOPED_TRACE(std::to_string(options.rawValue) + " budget " + std::to_string(budgets.front()));
            EditorSearchSession session(buffer(text), bytes("aa"), options, 10000, fullRegexLimit);
            const EditorSearchOutcome outcome = runToEnd(session, budgets);
            EXPECT_EQ(rangesOf(outcome.result()), expected);
            // Makes sure the fast path did the work; the general route could give the same ranges
            // and hide a fault in it.
            EXPECT_GT(session.fastPathBytes(), 0u);
        }
    }
}

TEST(SearchSessionFastPath, WaitsWhileTheDecoderHoldsASequence) {
    // Windows of one byte and no contiguous bytes before offset 4: the general
    // route reads the first bytes and leaves a sequence pending.
    const std::string text = "ab\xC3\xA9xxxxxxxxxxcd";
    auto source = std::make_shared<ScriptedSource>(text);
    source->windowBytes = 1;
    source->contiguousBytesLimit = 1 << 20;
    // Offset 3 is the second byte of the two-byte letter at 2, so contiguous bytes first become
    // available in the middle of a sequence.
    source->contiguousFrom = 3;
    EditorSearchSession session(source, bytes("cd"), exact, 10, fullRegexLimit);
    // Offsets 0, 1 and 2 go through the general route; after 2 the decoder
    // holds 0xC3, so the fast path may not start at 3 although bytes are there.
    for (int call = 0; call < 3; ++call) {
        ASSERT_FALSE(session.advance(1).isCompleted());
    }
    EXPECT_TRUE(session.decoder().hasPending());
    EXPECT_EQ(session.fastPathBytes(), 0u);
    // The fourth byte completes the pending sequence on the general route, so the fast path count
    // must still be 0. From here on nothing is pending and the fast path may take over.
    ASSERT_FALSE(session.advance(1).isCompleted());
    EXPECT_FALSE(session.decoder().hasPending());
    EXPECT_EQ(session.fastPathBytes(), 0u);
    const EditorSearchOutcome outcome = runToEnd(session, {4096});
    EXPECT_EQ(rangesOf(outcome.result()), (std::vector<ByteRange>{{text.size() - 2, text.size()}}));
    EXPECT_GT(session.fastPathBytes(), 0u);
}

// The query qualifies for the exact matcher, but the source offers just two bytes at a time. The
// literal is missing before the run and present after it, which shows that an exact session
// prepares its general route on demand. Both byte counters stay at 0, so neither the in-place scan
// nor the block reader was used.
TEST(SearchSessionFastPath, SourceWithoutWindowsLeavesEverythingToTheGeneralRoute) {
    auto source = std::make_shared<ScriptedSource>("one \xC3\xA9t\xC3\xA9 two \xC3\xA9t\xC3\xA9");
    source->windowBytes = 2;
    EditorSearchSession session(source, bytes("\xC3\xA9t\xC3\xA9"), exact, 10, fullRegexLimit);
    EXPECT_FALSE(session.literal().has_value());
    const EditorSearchOutcome outcome = runToEnd(session, {4096});
    EXPECT_EQ(rangesOf(outcome.result()), (std::vector<ByteRange>{{4, 9}, {14, 19}}));
    EXPECT_TRUE(session.literal().has_value());
    EXPECT_EQ(session.fastPathBytes(), 0u);
    EXPECT_EQ(session.sequentialBytes(), 0u);
}

TEST(SearchSessionFastPath, ScansLargeDocumentsInPlaceOrInBlocks) {
    std::string text(9 << 20, '.');
    // Occurrences around the reader's block ends and the overlap it re-reads.
    const std::vector<uint64_t> planted = {0,
                                           (4u << 20) - 65536 - 9,
                                           (4u << 20) - 65536 - 1,
                                           (4u << 20) - 2,
                                           (4u << 20) + 65536 - 4,
                                           (8u << 20) - 1,
                                           text.size() - 6};
    // The replacement has the same length as what it replaces, so the size and the later offsets
    // stay as planned. The offsets ascend without overlapping, which lets them serve as the
    // expected order of matches.
    for (uint64_t offset : planted) {
        text.replace(offset, 6, "NeedlE");
    }
    std::vector<ByteRange> expected;
    for (uint64_t offset : planted) {
        expected.push_back({offset, offset + 6});
    }
    // A mapped piece table is scanned where it lies; a source that only reads
    // sequentially goes through the block reader.
    auto sequential = std::make_shared<ScriptedSource>(text);
    sequential->sequentialBytesLimit = 16u << 20;
    const std::shared_ptr<const MarkdownSource> sources[] = {mappedPieceTable(text), sequential};
    for (const auto& source : sources) {
        const bool inBlocks = source == sources[1];
        for (Options options : {Options{}, exact, Options{Options::diacriticSensitive}}) {
            SCOPED_TRACE(std::to_string(options.rawValue) + (inBlocks ? " in blocks" : " in place"));
            const bool caseSensitive = options.contains(Options::caseSensitive);
            // The folding searches get a lower-case query that does not occur in the text as
            // written, so they succeed only by folding.
            EditorSearchSession session(source, bytes(caseSensitive ? "NeedlE" : "needle"), options, 100,
                                        fullRegexLimit);
            const EditorSearchOutcome outcome = runToEnd(session, {1 << 20, 65536, 16 << 20});
            EXPECT_EQ(rangesOf(outcome.result()), expected);
            if (inBlocks) {
                // A lower bound, because the overlap between blocks is read more than once and
                // counted again.
                EXPECT_GE(session.sequentialBytes(), text.size());
            } else {
                EXPECT_EQ(session.sequentialBytes(), 0u);
            }
            // Leaves room for one query length at the end that the fast path may not cover itself.
            EXPECT_GE(session.fastPathBytes(), text.size() - 6);
            EXPECT_EQ(session.progress().completedBytes, text.size());
        }
    }
}

// MARK: - Failed reads

TEST(SearchSessionReadFailure, PublishesWhatWasFoundWithADiagnostic) {
    struct Case {
        const char* label;
        Options options;
        // Zero takes away the contiguous bytes and so forces the general or pattern route; the
        // large value lets the fast path see the whole text.
        uint64_t contiguousBytes;
        // The offset from which reads fail. With 9, the third "cat" at 8 has one readable byte and
        // is lost. With 7, the match {4, 7} is seen whole, but the byte after it cannot be read,
        // so the whole-word rule cannot be settled and the match is left out.
        uint64_t failFrom;
        std::vector<ByteRange> expected;
    };
    // "cat cat cat cat": occurrences at 0, 4, 8, 12.
    const Case cases[] = {
        {"general route", {}, 0, 9, {{0, 3}, {4, 7}}},
        {"pattern route", {Options::regularExpression}, 0, 9, {{0, 3}, {4, 7}}},
        {"exact general route", exact, 0, 9, {{0, 3}, {4, 7}}},
        // The matcher sees every byte; the neighbour of the match at 4 is not readable.
        {"whole-word rule on the fast path", {Options::wholeWord}, 1 << 20, 7, {{0, 3}}},
        {"whole-word rule on the general route", {Options::wholeWord}, 0, 8, {{0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto source = std::make_shared<ScriptedSource>("cat cat cat cat");
        source->contiguousBytesLimit = c.contiguousBytes;
        source->failFrom = c.failFrom;
        source->windowBytes = 4;
        EditorSearchSession session(source, bytes("cat"), c.options, 10, fullRegexLimit);
        const EditorSearchOutcome outcome = runToEnd(session, {4096});
        ASSERT_TRUE(outcome.isPublished());
        EXPECT_EQ(rangesOf(outcome.result()), c.expected);
        EXPECT_EQ(outcome.result().diagnostic,
                  std::optional<std::string>(EditorSearchSession::incompleteReadDiagnostic));
        // A replace-all plan is refused for an incomplete result, since it would change some
        // occurrences and silently leave others.
        EXPECT_EQ(EditorReplacement::allPlan(outcome.result(), source->generation(), bytes("dog")),
                  std::unexpected(EditorReplacementError::incompleteResults()));
    }
}

TEST(SearchSessionReadFailure, PieceTableReadErrorEndsTheSearch) {
    // Shared with the piece table, so the test can switch failures on and off while a search is
    // under way.
    auto calls = std::make_shared<SearchSessionTestSupport::FailingReads>();
    auto source = mappedPieceTable("cat" + std::string(200000, 'a') + "cat", calls);
    // Inserted text lives in the append store, read back with pread (and not
    // read before the failure is armed).
    ASSERT_TRUE(source->apply(ByteEdit{{100000, 100000}, bytes("cat")}).has_value());
    for (Options options : {Options{}, exact, Options{Options::regularExpression}}) {
        SCOPED_TRACE(options.rawValue);
        EditorSearchSession session(source, bytes("cat"), options, 10, fullRegexLimit);
        calls->failReads = false;
        // The first slice stops well before the inserted text at 100000, so its read from the
        // append store is still to come when failures are switched on.
        ASSERT_FALSE(session.advance(50000).isCompleted());
        calls->failReads = true;
        const EditorSearchOutcome outcome = runToEnd(session, {65536});
        calls->failReads = false;
        ASSERT_TRUE(outcome.isPublished());
        EXPECT_EQ(outcome.result().diagnostic,
                  std::optional<std::string>(EditorSearchSession::incompleteReadDiagnostic));
        // The copy at the end of the text is missing as well: the search ends at the failed read
        // and does not skip over it.
        EXPECT_EQ(rangesOf(outcome.result()), (std::vector<ByteRange>{{0, 3}}));
    }
    // Once reads work again a new search finds everything.
    const EditorSearchOutcome complete = EditorSearch::run(source, bytes("cat"), {}, 10);
    // The last range starts at 200006: 3 bytes of the first "cat", 200000 letters and the 3
    // inserted bytes.
    EXPECT_EQ(rangesOf(complete.result()), (std::vector<ByteRange>{{0, 3}, {100000, 100003}, {200006, 200009}}));
    EXPECT_FALSE(complete.result().diagnostic.has_value());
}

TEST(SearchSessionReadFailure, MappedFileCutShortKeepsOnlyMatchesReadBeforeTheCut) {
    // Past the cut the mapping reads as zeros, each of which the pattern
    // matches: they would fill the cap.
    std::string text;
    // Each line is 15 bytes with one "7", the only character in it that the pattern accepts.
    while (text.size() < 400000) {
        text += "cat dog cart 7\n";
    }
    const std::string path = SearchSessionTestSupport::temporaryFileHolding(text);
    const auto source = SearchSessionTestSupport::pieceTableOver(path);
    EditorSearchSession session(source, bytes("[^ a-z\n]"), {Options::regularExpression}, 10000, fullRegexLimit);
    // Slices of 4096 bytes carry the cursor just past 100000, so some matches are already held and
    // the cut still lies ahead.
    while (session.cursor() < 100000) {
        ASSERT_FALSE(session.advance(4096).isCompleted());
    }
    // 120000 bytes hold 8000 lines and so 8000 true matches, below the cap of 10000. If the limit
    // flag were set, zeros must have been counted.
    constexpr uint64_t cut = 120000;
    // Shortens the file while the session still has it mapped. Removing the name afterwards does
    // not disturb the mapping and leaves no file behind.
    ASSERT_EQ(::truncate(path.c_str(), cut), 0);
    ::unlink(path.c_str());
    const EditorSearchOutcome outcome = runToEnd(session, {4096});
    ASSERT_TRUE(outcome.isPublished());
    EXPECT_EQ(outcome.result().diagnostic,
              std::optional<std::string>(EditorSearchSession::incompleteReadDiagnostic));
    EXPECT_FALSE(outcome.result().reachedMatchLimit);
    EXPECT_FALSE(outcome.result().matches.empty());
    for (const EditorSearchMatch& match : outcome.result().matches) {
        ASSERT_LE(match.range.upperBound, cut);
        // Compared with the original text, which still has all its bytes, so a match that came
        // from a zero would have to land on a "7" to go unnoticed.
        EXPECT_EQ(text[match.range.lowerBound], '7');
    }
}

// MARK: - Whole search

TEST(SearchSessionRun, RunsToTheSameOutcomeAsSlices) {
    // The last word is in capitals, so the case-sensitive search has one match fewer than the
    // folding one.
    const std::string text = "One fish, two fish, red fish, blue FISH.";
    for (Options options : {Options{}, Options{Options::caseSensitive}, Options{Options::regularExpression}}) {
        SCOPED_TRACE(options.rawValue);
        EditorSearchSession session(buffer(text), bytes("fish"), options, 10000, fullRegexLimit);
        // Five bytes per slice puts some slice ends inside "fish", so the sliced run has to carry
        // partial matches over.
        const EditorSearchOutcome sliced = runToEnd(session, {5});
        EXPECT_EQ(EditorSearch::run(buffer(text), bytes("fish"), options, 10000), sliced);
    }
    // A whole run passes the closure on and cancels at its first question, just as a single
    // advance does.
    EXPECT_EQ(EditorSearch::run(buffer(text), bytes("fish"), {}, 10000, [] { return true; }),
              EditorSearchOutcome::cancelled(1));
}

} // namespace
} // namespace velto
