/*
 * Checks the regular-expression stream by itself, without a search session around it. Most tests
 * compile a pattern with makeStream, hand the stream to drive together with a text, and compare
 * the events or just their ranges. Since drive consumes the stream, each run needs a new one. Two
 * tests call token, feed and finish themselves, because they check what single calls return or
 * cost. The last one looks at patterns that must not compile.
 */
#include "editor/find/EditorRegexStream.hpp"

#include <gtest/gtest.h>

#include <string>

#include "editor/tests/find/FindTestSupport.hpp"

namespace velto {
namespace {

using FindTestSupport::bytes;
using FindTestSupport::drive;
using FindTestSupport::ranges;
using Event = EditorRegexMatchEvent;
using Options = EditorSearchOptions;

const Options sensitive{Options::caseSensitive, Options::diacriticSensitive};

// A failed compile is reported with the pattern and the compiler's message. The message is
// evaluated on failure alone, so error() is not called on a stream that compiled.
EditorRegexStream makeStream(const std::string& pattern, Options options) {
    auto stream = EditorRegexStream::make(bytes(pattern), options);
    EXPECT_TRUE(stream) << pattern << ": " << stream.error().message;
    return std::move(*stream);
}

// An event holds the matched byte range, the offset where the search resumes, and a flag that is
// set for the empty match at the end of the text. An empty match resumes one scalar further on, or
// the search would stand still: x* over the two bytes of one accented letter gives {0, 0} with
// resume offset 2. With "ab|" over "aab", the empty match at 0 is settled only when the second a
// rules out "ab", yet the search resumes at 1 so that this a can begin the next match.
TEST(EditorRegexStream, ReportsEventsWithResumeOffsets) {
    struct Case {
        const char* label;
        std::string pattern;
        std::string text;
        std::vector<Event> events;
    } const cases[] = {
        {"greedy star then the empty match at the end", "a*", "aa",
         {{{0, 2}, 2, false}, {{2, 2}, 2, true}}},
        {"empty matches step one scalar", "x*", "yxy",
         {{{0, 0}, 1, false}, {{1, 2}, 2, false}, {{2, 2}, 3, false}, {{3, 3}, 3, true}}},
        {"empty branch reported a step late", "ab|", "aab",
         {{{0, 0}, 1, false}, {{1, 3}, 3, false}, {{3, 3}, 3, true}}},
        {"empty match steps over a whole scalar", "x*", "\xC3\xA9",
         {{{0, 0}, 2, false}, {{2, 2}, 2, true}}},
        {"earlier branch wins", "a|ab", "ab", {{{0, 1}, 1, false}}},
        {"longer branch first", "ab|a", "ab", {{{0, 2}, 2, false}}},
        {"lazy plus", "a+?", "aaa", {{{0, 1}, 1, false}, {{1, 2}, 2, false}, {{2, 3}, 3, false}}},
        {"greedy plus", "a+", "aaa", {{{0, 3}, 3, false}}},
        {"candidate replaced by a longer one", "a(bc)?", "abcab", {{{0, 3}, 3, false}, {{3, 4}, 4, false}}},
        {"candidate reported when its rivals die", "ab|abcd", "abcx", {{{0, 2}, 2, false}}},
        {"nothing", "q", "abc", {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(drive(makeStream(row.pattern, sensitive), row.text), row.events);
    }
}

// The empty match at 2 also resumes at 2, so a caller that repeats finish until it returns nothing
// would find it for ever if the stream did not remember having reported it.
TEST(EditorRegexStream, FinishAfterTheEndReportsNothingMore) {
    EditorRegexStream stream = makeStream("a*", sensitive);
    std::optional<Event> event;
    for (uint64_t offset = 0; offset < 2; ++offset) {
        // The greedy star could still grow, so feed holds the match back and the first finish
        // reports it.
        event = stream.feed(stream.token(U'a', {offset, offset + 1}), offset);
        EXPECT_FALSE(event);
    }
    EXPECT_EQ(stream.finish(2), (Event{{0, 2}, 2, false}));
    EXPECT_EQ(stream.finish(2), (Event{{2, 2}, 2, true}));
    EXPECT_TRUE(stream.terminalZeroMatch());
    EXPECT_EQ(stream.finish(2), std::nullopt);
}

TEST(EditorRegexStream, MatchesAssertionsClassesAndOptions) {
    // Each of these two sets drops one flag from the sensitive set, so a row tests one kind of
    // folding at a time.
    const Options caseInsensitive = Options::diacriticSensitive;
    const Options diacriticInsensitive = Options::caseSensitive;
    const Options whole = sensitive | Options::wholeWord;
    // Ranges count bytes, so the euro sign after "a-" is {2, 5}. Whole word is not the same as \b
    // on both sides: the dash in "a-b" has a boundary at each end and is refused, while the dash
    // in "a - b" has none and is accepted. Folding reaches the literals of a class but not the
    // non-ASCII letters of a class range, as the two rows with accented classes show.
    struct Case {
        const char* label;
        std::string pattern;
        Options options;
        std::string text;
        std::vector<ByteRange> matches;
    } const cases[] = {
        {"line start after LF", "^b", sensitive, "a\nb", {{2, 3}}},
        {"line start after CR", "^b", sensitive, "a\rb", {{2, 3}}},
        {"line end before CR LF", "a$", sensitive, "a\r\nb", {{0, 1}}},
        {"no line start inside CR LF", "^", sensitive, "\r\n", {{0, 0}, {2, 2}}},
        {"no line end inside CR LF", "$", sensitive, "\r\n", {{0, 0}, {2, 2}}},
        {"dot skips line breaks", ".", sensitive, "a\rb\nc", {{0, 1}, {2, 3}, {4, 5}}},
        {"document start", "\\Ab", sensitive, "bb\nb", {{0, 1}}},
        {"document end", "a\\z", sensitive, "aa\na", {{3, 4}}},
        {"document end not before a final LF", "a\\z", sensitive, "a\n", {}},
        {"word boundary before a non-ASCII letter", "\\b\xC3\xA9", sensitive, "\xC3\xA9" "a", {{0, 2}}},
        {"no boundary inside a word", "\\B" "a", sensitive, "ba a", {{1, 2}}},
        {"word class", "\\w", sensitive, "_\xC3\xA9\xCC\x81-", {{0, 1}, {1, 3}, {3, 5}}},
        {"non-word class", "\\W", sensitive, "a-\xE2\x82\xAC", {{1, 2}, {2, 5}}},
        {"Arabic-Indic digit", "\\d", sensitive, "x\xD9\xA3", {{1, 3}}},
        {"no-break space is white space", "\\s", sensitive, "a\xC2\xA0" "b", {{1, 3}}},
        {"class range, case-insensitive", "[a-c]", caseInsensitive, "B", {{0, 1}}},
        {"class range ignores non-ASCII case", "[\xC3\xA0-\xC3\xA4]", caseInsensitive, "\xC3\x80", {}},
        {"class literal folds", "[\xC3\xA9]", caseInsensitive, "\xC3\x89", {{0, 2}}},
        {"negated class", "[^a\\d]", sensitive, "a1b", {{2, 3}}},
        {"literal, case-insensitive", "\xC3\xA9", caseInsensitive, "\xC3\x89", {{0, 2}}},
        {"literal, case-sensitive", "\xC3\xA9", sensitive, "\xC3\x89", {}},
        {"literal, diacritic-insensitive", "e", diacriticInsensitive, "\xC3\xA9", {{0, 2}}},
        {"replacement character never matches a word", "\\w", sensitive, "\xFF", {}},
        {"whole words only", "cat", whole, "cat concat cats", {{0, 3}}},
        {"whole word rejects a dash between letters", "-", whole, "a-b", {}},
        {"whole word accepts a dash between blanks", "-", whole, "a - b", {{2, 3}}},
        {"whole word after a blank beside a word", "\\W*a", whole, "x a", {{2, 3}}},
        {"whole word tries a longer branch", "a|ab", whole, "ab a", {{0, 2}, {3, 4}}},
        // Both shorter ends are refused, so the lazy group takes a third
        // iteration on the path that took the optional letter, which ranks
        // above the shorter match that skipped it.
        {"whole word lets a lazy counted group run on", "(?:1*)(\xC3\xA9?[^a]){1,3}?", Options::wholeWord,
         "-\xC3\xA9\n_", {{0, 5}}},
        {"epsilon loops end", "(a*)*b", sensitive, "aab", {{0, 3}}},
        {"assertion loop", "^*a", sensitive, "ba", {{1, 2}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        // Resume offsets and the end flag are dropped here; the event test above covers them.
        EXPECT_EQ(ranges(drive(makeStream(row.pattern, row.options), row.text)), row.matches);
    }
}

// Compares whole events, so resume offsets must agree as well as ranges. A slice of one parts the
// CR at offset 22 from the LF at 23, which the patterns with $ must still take as a single line
// end.
TEST(EditorRegexStream, SlicesGiveTheSameMatchesAsOnePass) {
    const char* patterns[] = {"a+b|b", "(ab)*?b", "\\bab\\b", "a{2,3}", "[ab]+$", "x*"};
    const std::string text = "ab aab\nbab abab aaab b\r\nabba";
    for (const char* pattern : patterns) {
        SCOPED_TRACE(pattern);
        const auto whole = drive(makeStream(pattern, sensitive), text);
        for (std::size_t slice : {1u, 2u, 3u, 7u}) {
            EXPECT_EQ(drive(makeStream(pattern, sensitive), text, slice), whole);
        }
    }
}

// The text holds neither b nor x, so nothing can match and the nested loops stay alive through all
// 2000 letters. The cost of a letter must depend on the size of the program, not on how much text
// came before.
TEST(EditorRegexStream, BoundsTheWorkOfOneStep) {
    // A hostile pattern: many overlapping alternatives under nested loops.
    EditorRegexStream stream = makeStream("((a|aa|a?a)*)*(b|\\w*x)+$", Options());
    const uint64_t bound = stream.stepBoundPerToken();
    EXPECT_EQ(bound, 2 * stream.program().instructions.size());
    for (uint64_t offset = 0; offset < 2000; ++offset) {
        // The counter runs over the whole life of the stream, so the cost of one token is the
        // difference around its feed.
        const uint64_t before = stream.instructionSteps();
        const auto event = stream.feed(stream.token(U'a', {offset, offset + 1}), offset);
        ASSERT_FALSE(event);
        ASSERT_LE(stream.instructionSteps() - before, bound);
        // The pending list may hold at most as many entries as the program has instructions. If
        // duplicates piled up, the overlapping alternatives would make it grow with the text.
        ASSERT_LE(stream.pending().size(), stream.program().instructions.size());
    }
    // The end of the text is a step of its own, where $ can hold, and it must keep within the same
    // bound.
    const uint64_t before = stream.instructionSteps();
    stream.finish(2000);
    EXPECT_LE(stream.instructionSteps() - before, bound);
}

// A failure carries an offset and a message. The syntax error points at the stray parenthesis,
// offset 1, while the size error concerns the whole pattern and reports 0. The two repeats come to
// 4096 + 4096 = 8192 letters, so that pattern sits right at the limit.
TEST(EditorRegexStream, ReportsCompileFailures) {
    struct Case {
        const char* label;
        std::string pattern;
        EditorRegexCompileFailure failure;
    } const cases[] = {
        {"syntax", "a)", {1, "Unexpected ')'"}},
        {"program size", "a{4096}b{4096}", {0, "Compiled pattern exceeds 8192 states"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const auto stream = EditorRegexStream::make(bytes(row.pattern), sensitive);
        // This must be an ASSERT, because error() may be read only when no stream was made.
        ASSERT_FALSE(stream);
        EXPECT_EQ(stream.error(), row.failure);
    }
}

} // namespace
} // namespace velto
