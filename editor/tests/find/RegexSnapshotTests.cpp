// Recorded matches and counted instruction steps of regular-expression
// searches over patterns × option sets × texts. The figures were taken from
// the matcher as it stood before its steps were cached; any change to how the
// stream runs must leave every one of them as it is. Each pattern's row holds
// a hash of all its matches (ranges and outcome, over every option set and
// text in order), their number, and the steps of each search. Set
// VELTO_PRINT_REGEX_SNAPSHOT to print the rows as the code answers them now.
#include "editor/find/EditorSearchSession.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "editor/tests/find/FindTestSupport.hpp"
#include "editor/tests/find/SearchSessionTestSupport.hpp"

namespace velto {
namespace {

using Options = EditorSearchOptions;

// Prose with the words the patterns look for, accents precomposed and
// combining, CR LF and LF line ends, digits, an ill-formed byte and a
// four-byte scalar.
std::string proseText() {
    // The literal for the combining-accent word is split after \x81 because a hex escape takes in
    // every hex digit that follows, and the c of "cole" is one.
    static const char* const words[] = {
        "the",   "then",  "there",  "quick", "brown",  "fox",    "jumps",   "over",     "lazy",    "dog",
        "world", "word",  "worker", "café",  "CAFE",   "Zürich", "zurich",  "e\xCC\x81" "cole", "ÉCOLE", "naïve",
        "3.14",  "42",    "x_y",    "a-b",   "#!",     "ab",     "abc",     "running",  "sing",    "Straße",
        "\xFF",  "😀",    "ΩΜΕΓΑ", "ωmega", "1٣2",    "ing",    "THE",     "Then",     "aaab",    "o"};
    // The seed, the order of the words and the order of the draws all shape the text. Changing any
    // of them invalidates the recorded figures of the prose searches.
    std::mt19937_64 random(7);
    std::string text;
    // Whole words and separators are appended, so the text ends a little past 24000 bytes and is
    // not cut inside a scalar.
    while (text.size() < 24000) {
        text += words[random() % std::size(words)];
        // Four of the twelve outcomes give a special separator and the other eight a plain blank.
        // Case 3 starts a line with "# ", which is what the pattern ^#+ .*$ needs.
        switch (random() % 12) {
        case 0:
            text += "\r\n";
            break;
        case 1:
            text += "\n";
            break;
        case 2:
            text += ", ";
            break;
        case 3:
            text += "\n# ";
            break;
        default:
            text += " ";
        }
    }
    return text;
}

// Letters a to c with line ends, for patterns with many automaton states.
std::string lettersText() {
    std::mt19937_64 random(11);
    std::string text;
    for (int index = 0; index < 6000; ++index) {
        // One draw decides each letter, so it is kept in a variable rather than drawn again per
        // comparison. Of 40 values, 0 gives a line end, 1 to 18 an a, 19 to 37 a b, and 38 and 39
        // a c.
        const auto roll = random() % 40;
        text += roll == 0 ? '\n' : roll < 19 ? 'a' : roll < 38 ? 'b' : 'c';
    }
    return text;
}

// Built on first use and then shared by every row. The order is part of the record: it fixes both
// the order of hashing and the place of each step count. The third text is short and packs in a
// lone CR, a blank line, a combining mark after a precomposed letter, and a lead byte without its
// continuation.
const std::vector<std::string>& texts() {
    static const std::vector<std::string> made = {
        proseText(),
        lettersText(),
        "A\r\nb\rc\n\nxé\xCC\x81 _ab_ abab\tAB--ab ÉCOLE école é e \xFF\xC3 end",
    };
    return made;
}

// With three texts, these four sets give twelve searches per pattern. The step count for set s and
// text t stands at index 3 * s + t, so index 7 is whole word over the letters text. Reordering or
// adding a set means recording every row again.
const Options optionSets[] = {
    Options(),
    Options{Options::caseSensitive, Options::diacriticSensitive},
    Options::wholeWord,
    Options::caseSensitive,
};

// Gathers the results of all twelve searches of one pattern. The hash is a running 64-bit FNV-1a,
// so it depends on the order in which values are added.
struct Figures {
    uint64_t hash = 14695981039346656037ull;
    uint64_t matches = 0;
    std::vector<uint64_t> steps;

    // Feeds all eight bytes, lowest first, by shifting, so the hash does not depend on the
    // machine's byte order. For 258 it takes 2, then 1, then six zeros. A zero still changes the
    // hash through the multiplication, which wraps modulo 2^64 as unsigned arithmetic defines.
    void add(uint64_t value) {
        for (int shift = 0; shift < 64; shift += 8) {
            hash = (hash ^ ((value >> shift) & 0xFF)) * 1099511628211ull;
        }
    }
};

// Holds the recorded counterpart of Figures: matches is the sum over all twelve searches, while
// steps keeps one entry for each.
struct Row {
    const char* pattern;
    uint64_t hash;
    uint64_t matches;
    std::vector<uint64_t> steps;
};

// Runs every option set over every text and folds the outcomes into one record. It also checks
// each completed search against scalar feeding, so it can raise test failures of its own, apart
// from the comparison with the recorded row.
Figures measure(const std::string& pattern) {
    Figures figures;
    for (const Options base : optionSets) {
        for (const std::string& text : texts()) {
            auto source = std::make_shared<SearchSessionTestSupport::ScriptedSource>(text);
            EditorSearchSession session(source, FindTestSupport::bytes(pattern), base | Options::regularExpression,
                                        EditorSearch::maximumMatches, EditorSearch::maximumRegexInstructionSteps);
            const EditorSearchOutcome outcome = SearchSessionTestSupport::runToEnd(session, {4096, 100000, 7});
            const EditorSearchResult& result = outcome.result();
            // The number of matches is hashed ahead of their ranges, which marks where one search
            // ends and the next begins. Without it, a match moving from one search to its
            // neighbour could be harder to tell apart.
            figures.add(result.matches.size());
            figures.add(result.diagnostic ? result.diagnostic->size() : 0);
            figures.add(result.reachedMatchLimit ? 1 : 0);
            for (const EditorSearchMatch& match : result.matches) {
                figures.add(match.range.lowerBound);
                figures.add(match.range.upperBound);
            }
            figures.matches += result.matches.size();
            // A session without a regex still adds an entry, zero, so that the later counts keep
            // their index.
            const uint64_t steps = session.regex() ? session.regex()->instructionSteps() : 0;
            figures.steps.push_back(steps);
            // Just a search that ran to its end can be compared, since the stream below is given
            // neither the match limit nor the step limit and reads the whole text.
            if (!result.reachedMatchLimit && !result.diagnostic) {
                // The session's routes count what feeding one scalar at a time counts.
                auto stream = EditorRegexStream::make(FindTestSupport::bytes(pattern), base);
                uint64_t fedSteps = 0;
                FindTestSupport::drive(std::move(*stream), text, 0, &fedSteps);
                EXPECT_EQ(fedSteps, steps) << "options " << base.rawValue << " text " << text.size();
            }
        }
    }
    return figures;
}

// In the first row, 44029, 6593 and 104 are the steps for the prose, letters and short texts under
// the default options, and 19695, 447 and 45 those for whole word. The pattern itself is not
// hashed: a row without matches, diagnostics or reached limits hashes 36 zeros, three per search.
// That is why the two rows with 0 matches carry the same hash.
const Row rows[] = {
    {R"(\bwor\w+)", 6956941787773160741u, 1312,
     {44029, 6593, 104, 44029, 6593, 104, 19695, 447, 45, 44029, 6593, 104}},
    {R"((quick|brown|fox|jumps|lazy))", 16517190100307200925u, 2136,
     {323466, 89796, 744, 323068, 89796, 740, 92274, 2266, 268, 323068, 89796, 740}},
    {R"(cafe|zurich|ecole|omega)", 15231659347703167262u, 1372,
     {260806, 66817, 626, 253762, 66817, 584, 74543, 1669, 237, 254872, 66817, 604}},
    {R"(a|ab|abc)", 12240946451719092339u, 11797,
     {189270, 72137, 470, 188334, 72137, 452, 52851, 1739, 184, 188334, 72137, 452}},
    {R"((?:the|then|there))", 16625359355006133187u, 1610,
     {189486, 48008, 416, 185391, 48008, 416, 59362, 1208, 152, 185391, 48008, 416}},
    {R"((\w|\w\w)+#!)", 7413883840224987557u, 0,
     {295935, 99909, 630, 295935, 99909, 630, 191735, 59255, 425, 295935, 99909, 630}},
    {R"((\w|\w\w)+x)", 13906377496327605141u, 400,
     {296335, 99909, 630, 296335, 99909, 630, 191935, 59255, 425, 296335, 99909, 630}},
    {R"([a-z]+ing\b)", 288798257338858045u, 868,
     {116335, 41252, 234, 109093, 41252, 199, 73187, 29552, 118, 109305, 41252, 199}},
    {R"(\d+(\.\d+)?)", 191956558290603317u, 1208,
     {49686, 12002, 104, 49686, 12002, 104, 18274, 302, 38, 49686, 12002, 104}},
    {R"(^#+ .*$)", 13815701450024327701u, 1396,
     {55393, 6303, 62, 55393, 6303, 62, 39015, 453, 29, 55393, 6303, 62}},
    {R"(\s+$)", 18279014789207864167u, 15,
     {64241, 12623, 167, 64241, 12623, 167, 17954, 314, 50, 64241, 12623, 167}},
    {R"(.*)", 17000562016167647816u, 9906,
     {116650, 30745, 280, 116650, 30745, 280, 111880, 30005, 260, 116650, 30745, 280}},
    {R"(x*)", 15460444875644127760u, 50318,
     {50500, 30005, 265, 50500, 30005, 265, 31775, 755, 100, 50500, 30005, 265}},
    {R"((a|b)*a(a|b){6})", 12243083606314493219u, 758,
     {188054, 123389, 481, 187534, 123389, 466, 64904, 45692, 287, 187534, 123389, 466}},
    {R"((?:a|b)*?c)", 16990230186004701133u, 3063,
     {184245, 49954, 437, 182852, 49954, 430, 59032, 18506, 234, 182852, 49954, 430}},
    {R"(\w{2,5}?e)", 10448936480148551246u, 4669,
     {165814, 85167, 320, 166536, 85167, 322, 73735, 2927, 160, 166314, 85167, 322}},
    {R"([^ ]+)", 10627901310359876861u, 14068,
     {111462, 30005, 260, 111462, 30005, 260, 103037, 30002, 236, 111462, 30005, 260}},
    {R"(\Bo\B)", 7891539426460127210u, 2325,
     {54708, 17411, 114, 54233, 17411, 109, 10539, 157, 31, 54233, 17411, 109}},
    {R"(\bthe\b)", 4126090265219244081u, 560,
     {41913, 6593, 104, 40530, 6593, 104, 17299, 447, 45, 40530, 6593, 104}},
    {R"(\W+)", 18134822996623596141u, 13328,
     {75567, 12893, 194, 75567, 12893, 194, 26009, 317, 72, 75567, 12893, 194}},
    {R"((?:ab|a)(?:bc|c)?)", 18140712729360703444u, 11797,
     {128092, 70442, 358, 126740, 70442, 328, 37034, 1796, 163, 126740, 70442, 328}},
    {R"(^$)", 16315197294579659301u, 16,
     {23330, 6158, 59, 23330, 6158, 59, 7276, 308, 26, 23330, 6158, 59}},
    {R"(\z)", 6572766705972113509u, 10,
     {22295, 6003, 54, 22295, 6003, 54, 6241, 151, 19, 22295, 6003, 54}},
    {R"((?:.*?){1,})", 15535821343715373194u, 53714,
     {126823, 77258, 646, 126823, 77258, 646, 182441, 53710, 427, 126823, 77258, 646}},
    {R"((?:a|a..b){0,2}?b)", 3410612337468091622u, 9454,
     {196811, 98375, 511, 195563, 98375, 487, 57299, 3141, 214, 195563, 98375, 487}},
    {R"([A-Z][a-z]*)", 11856224333670063987u, 9980,
     {98460, 29996, 218, 54822, 12002, 146, 71018, 29552, 118, 54822, 12002, 146}},
    {R"(é)", 3140035335010468120u, 3336,
     {49989, 12002, 128, 44919, 12002, 113, 12910, 302, 48, 48801, 12002, 122}},
    {R"(straße|STRASSE)", 17627500308214164561u, 214,
     {114714, 30005, 260, 112073, 30005, 260, 33731, 755, 95, 112073, 30005, 260}},
    {R"(\Aab|c\z)", 7413883840224987557u, 0,
     {90017, 24284, 215, 89818, 24284, 212, 25173, 609, 81, 89818, 24284, 212}},
    {R"((a|b|c)*?(ab|bc|ca){3})", 10316193310001637009u, 251,
     {388921, 132814, 964, 387483, 132814, 948, 140974, 133173, 574, 387483, 132814, 948}},
};

// When just the steps differ from a row, the matches are intact and the way the stream runs has
// changed. A differing hash with an equal number of matches points to moved ranges or another
// outcome.
TEST(EditorRegexSnapshot, MatchesAndStepsStayAsRecorded) {
    // Being set is what counts, so a value of 0 turns printing on as well.
    const bool print = std::getenv("VELTO_PRINT_REGEX_SNAPSHOT") != nullptr;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        const Figures figures = measure(row.pattern);
        if (print) {
            // Writes the row in the syntax of the table above, ready to be pasted over it. The raw
            // string form spares escaping the backslashes, but a pattern must not contain a
            // closing parenthesis followed by a double quote.
            std::cout << "    {R\"(" << row.pattern << ")\", " << figures.hash << "u, " << figures.matches << ", {";
            for (std::size_t index = 0; index < figures.steps.size(); ++index) {
                std::cout << (index ? ", " : "") << figures.steps[index];
            }
            std::cout << "}},\n";
            // Printing replaces the comparison with the recorded row. The scalar check inside
            // measure has already run by then.
            continue;
        }
        // These are EXPECT checks so that one run shows all three figures and goes on to the
        // remaining patterns.
        EXPECT_EQ(figures.matches, row.matches);
        EXPECT_EQ(figures.hash, row.hash);
        EXPECT_EQ(figures.steps, row.steps);
    }
}

} // namespace
} // namespace velto
