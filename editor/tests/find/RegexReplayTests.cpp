// A session's regular-expression search takes shortcuts: remembered steps
// replayed per slot, the prefilter that skips bytes and pairs of bytes at a
// measured cost, and a step memo flushed when full. Each must give the
// matches and the counted steps of feeding one scalar at a time.
#include "editor/find/EditorSearchSession.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "editor/tests/find/FindTestSupport.hpp"
#include "editor/tests/find/SearchSessionTestSupport.hpp"

namespace velto {
namespace {

using Options = EditorSearchOptions;

// The flush count is filled by bySession alone and stays zero in a scalar run, so it is not
// compared between the two.
struct Searched {
    std::vector<ByteRange> matches;
    uint64_t steps = 0;
    uint64_t flushes = 0;
};

// Adds regularExpression itself, so callers pass just the case and diacritic options. The pattern
// must compile, because session.regex() is dereferenced for the counters once the search has
// ended.
Searched bySession(const std::string& pattern, const std::string& text, Options options, uint64_t budget) {
    auto source = std::make_shared<SearchSessionTestSupport::ScriptedSource>(text);
    EditorSearchSession session(source, FindTestSupport::bytes(pattern), options | Options::regularExpression,
                                EditorSearch::maximumMatches, EditorSearch::maximumRegexInstructionSteps);
    const EditorSearchOutcome outcome = SearchSessionTestSupport::runToEnd(session, {budget});
    EXPECT_FALSE(outcome.result().diagnostic);
    return {SearchSessionTestSupport::rangesOf(outcome.result()), session.regex()->instructionSteps(),
            session.regex()->memoFlushes()};
}

// Gives the reference result, without a session, budget or match limit. The stream is moved into
// drive, so its step count has to come back through the pointer.
Searched byScalars(const std::string& pattern, const std::string& text, Options options) {
    auto stream = EditorRegexStream::make(FindTestSupport::bytes(pattern), options);
    Searched searched;
    searched.matches = FindTestSupport::ranges(FindTestSupport::drive(std::move(*stream), text, 0, &searched.steps));
    return searched;
}

// Text from pieces, many of which begin or continue the patterns' literals.
std::string randomText(std::mt19937_64& random, std::size_t pieces) {
    static const char* const parts[] = {"ab", "ba", "abc", "b", "a", "c", " ", "\n", "x", "cab", "bca",
                                        "\xC3\xA9", "A", "B", "zz", "the", "then", "th", "e", "ttt", "\xFF"};
    std::string text;
    for (std::size_t index = 0; index < pieces; ++index) {
        // Taking the remainder of the raw generator output keeps the text the same for a given
        // seed on every standard library, which uniform_int_distribution does not promise.
        text += parts[random() % std::size(parts)];
    }
    return text;
}

// Each pattern meets four texts under two option sets, and each of those eight scalar results is
// checked against three session runs.
TEST(EditorRegexReplay, SessionShortcutsCountWhatScalarFeedingCounts) {
    // One generator serves all rows, so inserting or moving a row changes the texts of the rows
    // after it.
    std::mt19937_64 random(FindTestSupport::testSeed("EditorRegexReplay.Shortcuts", 42));
    const Options sensitive{Options::caseSensitive, Options::diacriticSensitive};
    struct Case {
        const char* label;
        const char* pattern;
    } const cases[] = {
        {"alternation of literals", "abc|bca|cab|then"},
        {"literals sharing first letters", "(?:the|then|ttx|tha)"},
        {"first letter continues itself", "aab|aba"},
        {"a literal of one letter turns the prefilter off", "zz|a"},
        {"classes in the first two scalars", "[ab][bc]x|c[a ]b"},
        {"loop after a literal start", "ab(?:a|b)*c"},
        {"nothing the text holds", "qqq|www"},
        {"word loop", "(\\w|\\w\\w)+#"},
        {"matches of one or two letters", "ab?|ca"},
        // Assertions leave the prefilter out: remembered steps alone.
        {"word boundaries around short words", "\\b(?:ab|b)\\b"},
        {"line anchors", "^a|c$"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        for (int round = 0; round < 4; ++round) {
            // The rounds use 200, 600, 1000 and 1400 pieces.
            const std::string text = randomText(random, 200 + 400 * static_cast<std::size_t>(round));
            for (const Options options : {sensitive, Options()}) {
                const Searched expected = byScalars(row.pattern, text, options);
                // The expected result is computed once outside this loop because neither matches
                // nor steps may depend on the budget.
                for (const uint64_t budget : {uint64_t{1}, uint64_t{37}, uint64_t{4096}}) {
                    const Searched found = bySession(row.pattern, text, options, budget);
                    ASSERT_EQ(found.matches, expected.matches) << "budget " << budget << " text " << text.size();
                    ASSERT_EQ(found.steps, expected.steps) << "budget " << budget << " text " << text.size();
                }
            }
        }
    }
}

// The set of live positions tells which of the last thirteen letters were an a, which allows 2^13
// = 8192 different sets. Random letters keep producing new ones, and that fills the memo.
TEST(EditorRegexReplay, AFlushedMemoChangesNoCount) {
    // Many automaton states: the thirteenth letter from the end is an a.
    std::mt19937_64 random(7);
    std::string text;
    for (int index = 0; index < 60000; ++index) {
        // No c is ever written, so the pattern cannot match and the search has to read the whole
        // text. The step count is therefore the telling comparison.
        text += random() % 2 == 0 ? 'a' : 'b';
    }
    const std::string pattern = "(?:a|b)*a(?:a|b){12}c";
    const Options options{Options::caseSensitive, Options::diacriticSensitive};
    const Searched found = bySession(pattern, text, options, 4096);
    // Guards the premise of the test: if the memo grew large enough never to flush, the equalities
    // below would still hold but say nothing about flushing.
    EXPECT_GT(found.flushes, 0u);
    const Searched expected = byScalars(pattern, text, options);
    EXPECT_EQ(found.matches, expected.matches);
    EXPECT_EQ(found.steps, expected.steps);
}

} // namespace
} // namespace velto
