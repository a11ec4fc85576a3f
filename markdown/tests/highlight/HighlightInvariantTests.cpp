/*
 * Feeds seeded random texts to the highlight planner in each listed language and checks the shape
 * of the plan rather than its colours. One generator runs through all rounds, so a failing round
 * can be repeated by running from the start with the seed printed in the message.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "HighlightTestSupport.hpp"

namespace velto {
namespace {

using namespace HighlightTest;

// Random texts made of the units every lexer treats specially.
std::u16string randomText(std::mt19937_64& random, std::size_t length) {
    static const std::u16string alphabet =
        u"  \n\n\r\t\"'`\\$#@-+*/_~&;<>!?=:,.()[]{}|%^0123456789xXeEabufAZ_ ";
    // Multi-character openers and closers that single draws would rarely form, plus a surrogate
    // pair and a lone surrogate, which UTF-16 text can contain.
    static const std::u16string extras[] = {
        u"\u00E9", u"\U0001F600", u"\xD800", u"```", u"<!--", u"-->", u"/*", u"*/", u"\"\"\"", u"@@", u"---",
        u"&amp;", u"#[", u"\\u{", u"${", u"func ", u"let ", u"class ", u"def ", u"0x",
    };
    std::u16string text;
    // The length is a minimum: a last piece such as "class " can overshoot it by up to five units.
    while (text.size() < length) {
        if (random() % 8 == 0) {
            text += extras[random() % std::size(extras)];
        } else {
            text += alphabet[random() % alphabet.size()];
        }
    }
    return text;
}

// The variable replaces the fixed seed. It is read as decimal, and text that is not a number gives
// seed 0.
uint64_t seedFromEnvironment() {
    const char* seed = std::getenv("VELTO_HIGHLIGHT_SEED");
    return seed != nullptr ? std::strtoull(seed, nullptr, 10) : 20240611;
}

// Every plan ascends without overlaps, never touches two tokens of one kind,
// stays inside the text, and is the same when asked twice.
TEST(HighlightInvariants, RandomTextsGiveWellFormedPlans) {
    const uint64_t seed = seedFromEnvironment();
    std::mt19937_64 random(seed);
    const char* languages[] = {"bash",  "c",    "cpp",   "css",  "diff",     "html",
                               "javascript", "json", "markdown", "objective-c", "python", "ruby",
                               "rust",  "sql",  "swift", "xml",  "yaml"};
    for (int round = 0; round < 300; ++round) {
        const std::u16string text = randomText(random, 1 + random() % 3000);
        for (const char* language : languages) {
            auto plan = SyntaxHighlightPlanner::plan(text, language, SyntaxHighlightLimits::screen());
            // Texts of about 3000 units stay far below the screen limits for bytes and tokens, so
            // a limited plan here is an error.
            ASSERT_TRUE(plan && plan->wasHighlighted && !plan->reachedLimit);
            uint64_t previousEnd = 0;
            const SyntaxHighlightToken* previous = nullptr;
            for (const SyntaxHighlightToken& token : plan->tokens) {
                // Gaps between tokens are allowed, overlaps are not. Two tokens of one kind that
                // touch, say 0..3 and 3..5, should have been merged into one.
                const bool wellFormed = token.range.length >= 1 && token.range.location >= previousEnd &&
                                        token.range.end() <= text.size() &&
                                        !(previous && previous->kind == token.kind &&
                                          previous->range.end() == token.range.location);
                ASSERT_TRUE(wellFormed) << "seed " << seed << " round " << round << " language " << language
                                        << " token at " << token.range.location << "\n"
                                        << render(text, plan->tokens);
                previousEnd = token.range.end();
                previous = &token;
            }
            EXPECT_EQ(plan, SyntaxHighlightPlanner::plan(text, language, SyntaxHighlightLimits::screen()));
        }
    }
}

} // namespace
} // namespace velto
