/*
 * Tests the planner's contract around the lexers: which language words it accepts, when it stops,
 * and how limits and kinds are stored. A call has four outcomes, which the tests keep apart: no
 * plan after cancellation, a limited plan without tokens, an unhighlighted plan, or a highlighted
 * plan that may have no tokens. The checks run in a fixed order, with cancellation first, then the
 * source size, then the language. The later tests cover the JSON forms of the limits and token
 * kinds.
 */
#include "markdown/highlight/SyntaxHighlightPlanner.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "HighlightTestSupport.hpp"
#include "markdown/highlight/SyntaxHighlightSyntax.hpp"

namespace velto {
namespace {

using namespace HighlightTest;
using K = SyntaxHighlightTokenKind;

// The fields are the tokens, whether the text was highlighted, and whether a limit was reached.
// This is the answer for an unknown or absent language.
const SyntaxHighlightPlan notHighlighted{{}, false, false};
// Reaching a limit drops the tokens found so far, so a limited plan is never a partly coloured
// one.
const SyntaxHighlightPlan limited{{}, false, true};
// The answer for plain text and for empty text: handled, but with nothing to colour.
const SyntaxHighlightPlan emptyHighlighted{{}, true, false};

// Every accepted word folds to the lexer of its canonical name.
TEST(SyntaxHighlightPlanner, FoldsEachLanguageWordToItsCanonicalName) {
    struct Row {
        const char *word;
        const char *canonical;
    };
    const Row rows[] = {
        {"shell", "bash"},
        {"sh", "bash"},
        {"zsh", "bash"},
        {"bash", "bash"},
        {"c++", "cpp"},
        {"cxx", "cpp"},
        {"cpp", "cpp"},
        {"patch", "diff"},
        {"diff", "diff"},
        {"js", "javascript"},
        {"javascript", "javascript"},
        {"md", "markdown"},
        {"markdown", "markdown"},
        {"objc", "objective-c"},
        {"objective-c", "objective-c"},
        {"py", "python"},
        {"python", "python"},
        {"rb", "ruby"},
        {"ruby", "ruby"},
        {"rs", "rust"},
        {"rust", "rust"},
        {"yml", "yaml"},
        {"yaml", "yaml"},
        {"text", "plaintext"},
        {"txt", "plaintext"},
        {"plaintext", "plaintext"},
        {"c", "c"},
        {"css", "css"},
        {"html", "html"},
        {"json", "json"},
        {"sql", "sql"},
        {"swift", "swift"},
        {"xml", "xml"},
    };
    // The equal size together with the contains check on each row means that the planner accepts
    // exactly these words. A new alias needs a row here.
    EXPECT_EQ(SyntaxHighlightPlanner::supportedLanguages().size(), std::size(rows));
    // Mixes headings, list marks, strings, comments, tags and diff marks, so that a word folded to
    // the wrong lexer is likely to give a different plan.
    const std::u16string sample = u"# a\n- b: \"c\\n\" // d\n<e f=1>@g $h 'i' -j --- +k @@ l";
    for (const Row &row : rows) {
        SCOPED_TRACE(row.word);
        EXPECT_TRUE(SyntaxHighlightPlanner::supportedLanguages().contains(row.word));
        EXPECT_EQ(SyntaxHighlightPlanner::canonicalLanguage(row.word), std::string_view(row.canonical));
        auto viaWord = SyntaxHighlightPlanner::plan(sample, row.word, unlimited());
        auto viaCanonical = SyntaxHighlightPlanner::plan(sample, row.canonical, unlimited());
        ASSERT_TRUE(viaWord && viaCanonical);
        EXPECT_EQ(*viaWord, *viaCanonical);
        EXPECT_TRUE(viaWord->wasHighlighted);
    }
}

TEST(SyntaxHighlightPlanner, LowercasesTheLanguageWordWithoutTrimming) {
    struct Row {
        const char *label;
        std::optional<std::string_view> language;
        std::optional<std::string_view> sameAs; // none: an unhighlighted plan
    };
    // Lowercasing goes beyond ASCII: the Kelvin sign, three bytes in UTF-8, becomes a plain "k".
    // Its literal is split after the escape because the "D" that follows is a hex digit and would
    // be read as part of it. Blanks are not trimmed, so " swift" is an unknown word.
    const Row rows[] = {
        {"capitalised", "Swift", "swift"},
        {"upper-case alias", "YML", "yaml"},
        {"mixed-case alias", "Objc", "objective-c"},
        {"sign in the word", "C++", "cpp"},
        {"Kelvin sign lowercases to k",
         "MAR\xE2\x84\xAA"
         "DOWN",
         "markdown"},
        {"leading blank", " swift", std::nullopt},
        {"trailing blank", "swift ", std::nullopt},
        {"unknown word", "cobol", std::nullopt},
        {"empty word", "", std::nullopt},
        {"no language", std::nullopt, std::nullopt},
    };
    const std::u16string text = u"let x = 1\n# h\n- a: 1\n";
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        auto plan = SyntaxHighlightPlanner::plan(text, row.language, SyntaxHighlightLimits::screen());
        ASSERT_TRUE(plan);
        if (row.sameAs) {
            EXPECT_TRUE(plan->wasHighlighted);
            // Without this the comparison below could pass on two empty plans.
            EXPECT_FALSE(plan->tokens.empty());
            EXPECT_EQ(*plan, *SyntaxHighlightPlanner::plan(text, *row.sameAs, SyntaxHighlightLimits::screen()));
        } else {
            EXPECT_EQ(*plan, notHighlighted);
        }
    }
}

TEST(SyntaxHighlightPlanner, PlainTextAndEmptyTextAreHighlightedWithoutTokens) {
    EXPECT_EQ(SyntaxHighlightPlanner::plan(u"let x = 1", "TXT", SyntaxHighlightLimits::screen()), emptyHighlighted);
    EXPECT_EQ(SyntaxHighlightPlanner::plan(u"let x = 1", "plaintext", SyntaxHighlightLimits::screen()),
              emptyHighlighted);
    EXPECT_EQ(SyntaxHighlightPlanner::plan(u"", "swift", SyntaxHighlightLimits::screen()), emptyHighlighted);
}

// The limit is 524288 bytes of UTF-8, though the text is held in UTF-16. Each pair of rows lies at
// the limit and just above it: 2 quotes and 524286 letters fit exactly, as do 262143 two-byte
// letters with 2 quotes, or 174762 three-byte units with "ab". One more three-byte unit in place
// of "ab" makes 524289.
TEST(SyntaxHighlightPlanner, SourceLimitCountsUtf8Bytes) {
    const auto screen = SyntaxHighlightLimits::screen();
    const std::u16string emoji = u"\U0001F600"; // 2 units, 4 bytes
    struct Row {
        const char *label;
        std::u16string text;
        bool withinLimit;
    };
    const Row rows[] = {
        {"exactly the limit", u"\"" + std::u16string(524286, u'a') + u"\"", true},
        {"one byte over", u"\"" + std::u16string(524287, u'a') + u"\"", false},
        {"two-byte letters", u"\"" + std::u16string(262143, u'\u00E9') + u"\"", true},
        {"two-byte letters, one over", u"\"" + std::u16string(262143, u'\u00E9') + u"\"a", false},
        {"three-byte units", std::u16string(174762, u'\u4E00') + u"ab", true},
        {"three-byte units, one over", std::u16string(174763, u'\u4E00'), false},
        {"lone surrogates count three bytes", std::u16string(174762, u'\xD800') + u"ab", true},
        {"lone surrogates, one over", std::u16string(174763, u'\xDC00'), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        auto plan = SyntaxHighlightPlanner::plan(row.text, "swift", screen);
        ASSERT_TRUE(plan);
        if (row.withinLimit) {
            EXPECT_TRUE(plan->wasHighlighted);
            EXPECT_FALSE(plan->reachedLimit);
        } else {
            EXPECT_EQ(*plan, limited);
        }
    }
    // A surrogate pair counts four bytes, not three for each half: 131072 pairs make exactly
    // 524288. Counting the halves separately would put this text over the limit.
    std::u16string pairs;
    for (int i = 0; i < 131072; ++i) {
        pairs += emoji;
    }
    EXPECT_EQ(SyntaxHighlightPlanner::utf8Length(pairs), 524288u);
    EXPECT_TRUE(SyntaxHighlightPlanner::plan(pairs, "swift", screen)->wasHighlighted);
    EXPECT_EQ(SyntaxHighlightPlanner::plan(pairs + u"a", "swift", screen), limited);
    // The source limit comes before the language test.
    EXPECT_EQ(SyntaxHighlightPlanner::plan(pairs + u"a", std::nullopt, screen), limited);
}

// The string takes 200000 letters and 2 quotes, so it is 200002 units long; a blank follows and
// the number stands at 200003. Byte offsets would be about twice as large.
TEST(SyntaxHighlightPlanner, RangesCountUtf16UnitsNotBytes) {
    const std::u16string text = u"\"" + std::u16string(200000, u'\u00E9') + u"\" 1";
    auto plan = SyntaxHighlightPlanner::plan(text, "swift", SyntaxHighlightLimits::screen());
    ASSERT_TRUE(plan && plan->wasHighlighted);
    const std::vector<SyntaxHighlightToken> expected = {
        {Utf16Range{0, 200002}, K::string},
        {Utf16Range{200003, 1}, K::number},
    };
    EXPECT_EQ(plan->tokens, expected);
}

// The cap is exceeded only when a further token is needed. Blank text therefore passes with a cap
// of 0, and "1 + 2" passes with 3, for two numbers and an operator. Touching comments merge into
// one token before they count, so two of them fit under a cap of 1.
TEST(SyntaxHighlightPlanner, TokenCapGivesAnEmptyLimitedPlan) {
    struct Row {
        const char *label;
        int64_t maximumTokens;
        const char *language;
        std::u16string_view text;
        std::optional<std::size_t> tokenCount; // none: the limited plan
    };
    const Row rows[] = {
        {"no tokens allowed", 0, "swift", u"x = 1", std::nullopt},
        {"no tokens allowed, blank text", 0, "swift", u"  \n\t ", 0},
        {"exactly at the cap", 3, "javascript", u"1 + 2", 3},
        {"one over the cap", 3, "javascript", u"1 + 2 + 3", std::nullopt},
        {"second token overflows", 1, "javascript", u"1 + 2", std::nullopt},
        {"merged pieces count once", 1, "c", u"/* a *//* b */", 1},
        {"line lexers overflow too", 1, "diff", u"+a\n-b", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        auto plan =
            SyntaxHighlightPlanner::plan(row.text, row.language, SyntaxHighlightLimits(1000, row.maximumTokens));
        ASSERT_TRUE(plan);
        if (row.tokenCount) {
            EXPECT_TRUE(plan->wasHighlighted);
            EXPECT_FALSE(plan->reachedLimit);
            EXPECT_EQ(plan->tokens.size(), *row.tokenCount);
        } else {
            EXPECT_EQ(*plan, limited);
        }
    }
}

// Each text would otherwise get a plan: one for a missing language, a limited one for 600000
// bytes, and one for an unknown word. The empty result shows that the callback is asked before
// those checks.
TEST(SyntaxHighlightPlanner, CancellationComesFirstAndDropsThePlan) {
    const std::function<bool()> always = [] { return true; };
    const std::u16string oversized(600000, u'a');
    EXPECT_EQ(SyntaxHighlightPlanner::plan(u"x", std::nullopt, SyntaxHighlightLimits::screen(), always), std::nullopt);
    EXPECT_EQ(SyntaxHighlightPlanner::plan(oversized, "swift", SyntaxHighlightLimits::screen(), always), std::nullopt);
    EXPECT_EQ(SyntaxHighlightPlanner::plan(u"x", "cobol", SyntaxHighlightLimits::screen(), always), std::nullopt);
}

// The callback is asked once up front, then at step positions that are
// multiples of 1024 (position 0 included); line lexers ask at line starts.
TEST(SyntaxHighlightPlanner, AsksForCancellationAtMultiplesOf1024) {
    struct Row {
        const char *label;
        const char *language;
        std::u16string text;
        int expectedCalls;
    };
    std::u16string lines;
    // The text is 4096 units long and each line takes two, so every multiple of 1024 below the end
    // is also a line start.
    for (int i = 0; i < 2048; ++i) {
        lines += u"a\n"; // line starts at even positions: 0, 1024, 2048, 3072
    }
    // The first 1 in each sum is the question up front. 3000 blanks are stepped one by one and
    // meet 0, 1024 and 2048. The long comment is taken in a single step from 0, so nothing is
    // asked inside it, while the string scanner asks again at 1024 and 2048.
    const Row rows[] = {
        {"code lexer over blanks", "swift", std::u16string(3000, u' '), 1 + 3},
        {"code lexer over one long comment", "swift", u"//" + std::u16string(3000, u'x'), 1 + 1},
        {"string scanner positions", "swift", u"\"" + std::u16string(3000, u'x') + u"\"", 1 + 1 + 2},
        {"yaml line starts", "yaml", lines, 1 + 4},
        {"empty text", "swift", u"", 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        int calls = 0;
        // The callback counts and returns false, so the run goes to its end and the total is
        // complete.
        auto plan = SyntaxHighlightPlanner::plan(row.text, row.language, SyntaxHighlightLimits::screen(), [&] {
            ++calls;
            return false;
        });
        ASSERT_TRUE(plan);
        EXPECT_EQ(calls, row.expectedCalls);
    }
    for (const char *language : {"swift", "diff", "html", "css", "json", "yaml", "markdown"}) {
        SCOPED_TRACE(language);
        int calls = 0;
        // Cancelling on the third question puts the stop inside the lexer, after the check up
        // front. The result must be no plan at all, not the tokens found until then.
        auto plan = SyntaxHighlightPlanner::plan(lines, language, SyntaxHighlightLimits::screen(),
                                                 [&] { return ++calls == 3; });
        EXPECT_EQ(plan, std::nullopt);
    }
}

TEST(SyntaxHighlightLimits, ConstructorClampsNegativesAndScreenHoldsTheDefaults) {
    // A negative limit becomes 0, which allows nothing, and does not stand for "no limit".
    EXPECT_EQ(SyntaxHighlightLimits(-5, -1), SyntaxHighlightLimits(0, 0));
    EXPECT_EQ(SyntaxHighlightLimits::screen(), SyntaxHighlightLimits(524288, 65536));
    EXPECT_EQ(SyntaxHighlightLimits::screen().maximumSourceBytes, SyntaxHighlightSyntax::maximumSourceBytes);
    EXPECT_EQ(SyntaxHighlightLimits::screen().maximumTokens, SyntaxHighlightSyntax::maximumTokens);
    // The same two numbers in swapped fields must hash differently, which rules out combining them
    // by a plain sum or exclusive or.
    EXPECT_NE(std::hash<SyntaxHighlightLimits>{}(SyntaxHighlightLimits(1, 2)),
              std::hash<SyntaxHighlightLimits>{}(SyntaxHighlightLimits(2, 1)));
}

TEST(SyntaxHighlightLimits, KeyedFormRoundTripsAndDecodesStrictly) {
    const SyntaxHighlightLimits limits(100, 7);
    EXPECT_EQ(limits.toJson().dump(), R"({"maximumSourceBytes":100,"maximumTokens":7})");
    EXPECT_EQ(SyntaxHighlightLimits::fromJson(limits.toJson()), limits);

    struct Row {
        const char *label;
        const char *json;
        std::expected<SyntaxHighlightLimits, DecodingError> expected;
    };
    // Set field by field because the constructor would turn -5 into 0. Decoding keeps the number
    // as it was stored, so a decoded value can hold a negative limit.
    SyntaxHighlightLimits negative;
    negative.maximumSourceBytes = -5;
    negative.maximumTokens = 3;
    // An absent key and a value of the wrong type give different errors. Key names are
    // case-sensitive, so "MaximumSourceBytes" counts as missing, and numbers are not converted
    // from text or rounded from fractions. An array fails as a type mismatch before any key is
    // looked up.
    const Row rows[] = {
        {"negative values stay as decoded", R"({"maximumSourceBytes":-5,"maximumTokens":3})", negative},
        {"other keys are ignored", R"({"maximumSourceBytes":1,"maximumTokens":2,"x":"y"})",
         SyntaxHighlightLimits(1, 2)},
        {"missing key", R"({"maximumSourceBytes":1})", std::unexpected(DecodingError::missingKey)},
        {"key names are exact", R"({"MaximumSourceBytes":1,"maximumTokens":2})",
         std::unexpected(DecodingError::missingKey)},
        {"text for an integer", R"({"maximumSourceBytes":"1","maximumTokens":2})",
         std::unexpected(DecodingError::typeMismatch)},
        {"fraction for an integer", R"({"maximumSourceBytes":1.5,"maximumTokens":2})",
         std::unexpected(DecodingError::typeMismatch)},
        {"not an object", R"([1,2])", std::unexpected(DecodingError::typeMismatch)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(SyntaxHighlightLimits::fromJson(nlohmann::json::parse(row.json)), row.expected);
    }
}

// The raw value is the stored name of a kind. It equals the enumerator's name except for
// operatorSymbol, which is stored as "operator".
TEST(SyntaxHighlightTokenKind, RawValuesAreTheCaseNamesExceptOperator) {
    EXPECT_EQ(rawValue(K::operatorSymbol), "operator");
    EXPECT_EQ(rawValue(K::keyword), "keyword");
    EXPECT_EQ(rawValue(K::metadata), "metadata");
    EXPECT_EQ(static_cast<int>(K::metadata), 22);
    // Casting each index works because the kinds are numbered from 0 without gaps up to the count.
    // Each one must survive the way to its name and back, both as text and as JSON.
    for (std::size_t i = 0; i < syntaxHighlightTokenKindCount; ++i) {
        auto kind = static_cast<K>(i);
        SCOPED_TRACE(std::string(rawValue(kind)));
        EXPECT_EQ(fromRaw<K>(rawValue(kind)), kind);
        EXPECT_EQ(decodeRawValue<SyntaxHighlightTokenKind>(encodeRawValue(kind)), kind);
    }
    // Matching is exact in case and length. "operatorSymbol" is refused as well, since that is the
    // name in code and not the stored one.
    for (const char *rejected : {"operatorSymbol", "Keyword", "KEYWORD", "", "keyword "}) {
        SCOPED_TRACE(rejected);
        EXPECT_EQ(fromRaw<K>(rejected), std::nullopt);
        EXPECT_EQ(decodeRawValue<SyntaxHighlightTokenKind>(nlohmann::json(rejected)),
                  std::unexpected(DecodingError::invalidValue));
    }
    // A JSON value that is not a string is a type mismatch, whereas an unknown string is an
    // invalid value. The number is not taken as the kind's index.
    EXPECT_EQ(decodeRawValue<SyntaxHighlightTokenKind>(nlohmann::json(3)), std::unexpected(DecodingError::typeMismatch));
}

} // namespace
} // namespace velto
