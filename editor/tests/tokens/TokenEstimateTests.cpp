/*
 * Pins the results of the token estimator with tables of literal cases: which content profile a
 * byte sample gets, how many bytes a token takes for a profile and model, how a byte count becomes
 * a token count with its text, and how large counts are shortened. Many threshold cases come in
 * pairs, one at the limit and one just over it, so changing a more-than test into an at-least test
 * fails a named case. The tests share no state and can run in any order.
 */
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "editor/tokens/TokenEstimate.hpp"

namespace velto {
namespace {

using Profile = TokenContentProfile;
using Model = TokenEstimatorModel;

// `length` bytes of 'a' with the given bytes put at the front, `count` of each.
std::vector<uint8_t> sample(std::size_t length, std::vector<std::pair<uint8_t, std::size_t>> mix = {}) {
    std::vector<uint8_t> bytes;
    for (const auto& [byte, count] : mix) {
        bytes.insert(bytes.end(), count, byte);
    }
    // The length is a minimum, not a limit, because a longer mix is kept whole. Length 0 with 40
    // blanks and 10 newlines gives 50 bytes, and 1001 letters followed by 6 pipes give 1007.
    if (bytes.size() < length) {
        bytes.insert(bytes.end(), length - bytes.size(), 'a');
    }
    return bytes;
}

// The outcome depends on the order of the checks as well as on the limits: 16% high bytes win
// although the same sample is full of JSON punctuation. Shares are taken of the whole sample, so 1
// colon in 200 bytes is 0.5% and misses JSON. Backticks go by count instead: 6 of them suffice in
// 10000 bytes, where their share is just 0.06%.
TEST(TokenEstimate, DetectsTheFirstProfileWhoseSharesHold) {
    const struct {
        const char* name;
        std::vector<uint8_t> sample;
        Profile expected;
    } cases[] = {
        {"empty", {}, Profile::prose},
        {"only blanks", sample(0, {{' ', 40}, {'\n', 10}}), Profile::prose},
        {"plain letters", sample(500), Profile::prose},
        {"16% high bytes beat JSON punctuation", sample(100, {{0xE3, 16}, {'{', 20}, {'"', 20}, {':', 10}}),
         Profile::cjk},
        {"15% high bytes is not more than 15%", sample(100, {{0xE3, 15}}), Profile::prose},
        {"brackets, quotes and colons", sample(100, {{'{', 2}, {'"', 3}, {':', 1}}), Profile::json},
        {"0.5% colons falls through to code", sample(200, {{'[', 4}, {'"', 6}, {':', 1}, {'(', 4}}), Profile::code},
        {"exactly 1% brackets fails the JSON test", sample(100, {{'[', 1}, {'"', 3}, {':', 1}}), Profile::markdown},
        {"code punctuation with 6 backticks", sample(100, {{'(', 2}, {';', 1}, {'}', 1}, {'`', 6}}),
         Profile::markdown},
        {"code punctuation with 5 backticks", sample(100, {{'(', 2}, {';', 1}, {'}', 1}, {'`', 5}}), Profile::code},
        {"6 backticks in prose", sample(10000, {{'`', 6}}), Profile::markdown},
        {"5 backticks in prose", sample(10000, {{'`', 5}}), Profile::prose},
        {"pipes over 0.5%", sample(1000, {{'|', 6}}), Profile::markdown},
        {"pipes at 0.5%", sample(1000, {{'|', 5}}), Profile::prose},
        {"number signs over 0.2%", sample(1000, {{'#', 3}}), Profile::markdown},
        {"number signs at 0.2%", sample(1000, {{'#', 2}}), Profile::prose},
        {"brackets over 0.4%", sample(1000, {{']', 5}}), Profile::markdown},
        {"brackets at 0.4%", sample(1000, {{']', 4}}), Profile::prose},
        {"pipes in the last bytes of an odd length", sample(1001, {{'a', 1001}, {'|', 6}}), Profile::markdown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TokenEstimate::detect(c.sample), c.expected) << c.name;
    }
}

// A rate is the profile's base times the model's factor, so two columns keep the same ratio in
// every row: 4.40 * 1.05 = 4.62 in the first and 2.80 * 1.05 = 2.94 in the third. Comparing two
// printed decimals keeps floating-point noise out of the test.
TEST(TokenEstimate, RatesMultiplyProfileByModel) {
    // Rows are profiles, columns models, both in declaration order.
    const char* const expected[5][5] = {
        {"4.62", "4.40", "3.96", "4.49", "4.71"}, {"3.99", "3.80", "3.42", "3.88", "4.07"},
        {"2.94", "2.80", "2.52", "2.86", "3.00"}, {"2.52", "2.40", "2.16", "2.45", "2.57"},
        {"1.26", "1.20", "1.08", "1.22", "1.28"},
    };
    // The loop bounds come from the enum lists, not from the table, so a new profile needs a row
    // here and a new model a column.
    for (std::size_t p = 0; p < allTokenContentProfiles.size(); ++p) {
        for (std::size_t m = 0; m < allTokenEstimatorModels.size(); ++m) {
            char text[16];
            std::snprintf(text, sizeof text, "%.2f",
                          TokenEstimate::bytesPerToken(allTokenEstimatorModels[m], allTokenContentProfiles[p]));
            EXPECT_STREQ(text, expected[p][m]) << rawValue(allTokenContentProfiles[p]) << " / "
                                               << rawValue(allTokenEstimatorModels[m]);
        }
    }
}

// Both 11 / 4.40 and 7 / 2.80 are 2.5 and must give 3, where rounding to even would give 2. A
// single byte rounds down to 0 tokens. The largest byte count is divided by 1.08, so its result
// still fits in 64 bits.
TEST(TokenEstimate, CountsRoundHalfAwayFromZero) {
    const struct {
        uint64_t bytes;
        Model model;
        Profile profile;
        uint64_t tokens;
        const char* text;
    } cases[] = {
        {0, Model::gpt4, Profile::prose, 0, "~0 tokens"},
        {1, Model::gpt4, Profile::prose, 0, "~0 tokens"},
        {5, Model::gpt4, Profile::prose, 1, "~1 tokens"},
        {11, Model::gpt4, Profile::prose, 3, "~3 tokens"},
        {7, Model::gpt4, Profile::code, 3, "~3 tokens"},
        {10000, Model::gpt4o, Profile::prose, 2165, "~2.2K tokens"},
        {std::numeric_limits<uint64_t>::max(), Model::claude, Profile::cjk, 17080318586768101376u, "~17080319T tokens"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TokenEstimate::tokens(c.bytes, c.model, c.profile), c.tokens) << c.bytes;
        EXPECT_EQ(TokenEstimate::describe(c.bytes, c.model, c.profile), c.text) << c.bytes;
    }
}

// The unit is chosen before rounding, so 999500 prints as 1000K and not 1.0M, and 9999, still
// below ten units, prints as 10.0K. From ten units up a half goes up: 10500 is 10.5 and gives 11K,
// not the even 10K.
TEST(TokenEstimate, AbbreviatesWithOneDecimalBelowTenOfAUnit) {
    const struct {
        uint64_t count;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.0K"},
        {1050, "1.1K"},
        {1250, "1.2K"}, // an exact tie prints to even
        {1350, "1.4K"}, // 1.35 is stored slightly above
        {9950, "9.9K"},
        {9999, "10.0K"},
        {10000, "10K"},
        {10500, "11K"},
        {999500, "1000K"},
        {1000000, "1.0M"},
        {2500000000, "2.5B"},
        {1000000000000, "1.0T"},
        {std::numeric_limits<uint64_t>::max(), "18446744T"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TokenEstimate::abbreviate(c.count), c.text) << c.count;
    }
}

TEST(TokenEstimate, RawValuesAreTheDisplayNamesAndMatchExactly) {
    for (Profile profile : allTokenContentProfiles) {
        EXPECT_EQ(tokenContentProfileFromRawValue(rawValue(profile)), profile);
        EXPECT_EQ(displayName(profile), rawValue(profile));
    }
    for (Model model : allTokenEstimatorModels) {
        EXPECT_EQ(tokenEstimatorModelFromRawValue(rawValue(model)), model);
        EXPECT_EQ(displayName(model), rawValue(model));
    }
    // The loops above show that both directions agree, which would stay true after a rename; these
    // literals fix the text itself.
    EXPECT_EQ(tokenEstimatorModelFromRawValue("Llama 3.1"), Model::llama);
    EXPECT_EQ(tokenContentProfileFromRawValue("Prose"), Profile::prose);
    // Lookup neither folds case nor accepts a prefix, so "Llama" does not find "Llama 3.1", and
    // enumerator spellings are refused too.
    for (const char* unknown : {"llama", "gpt4o", "gpt-4o", "Llama", ""}) {
        EXPECT_FALSE(tokenEstimatorModelFromRawValue(unknown)) << unknown;
    }
    for (const char* unknown : {"prose", "json", "Json", "cjk"}) {
        EXPECT_FALSE(tokenContentProfileFromRawValue(unknown)) << unknown;
    }
    EXPECT_EQ(fallbackTokenEstimatorModel, Model::gpt4o);
}

} // namespace
} // namespace velto
