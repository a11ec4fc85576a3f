/*
 * Checks the recognition of math delimiters at two levels: the MathSyntax functions on single
 * lines and strings, then the block hooks of MathFeature built around the same forms. Display math
 * is tested line by line, either as a delimiter alone on its line or as a formula complete on one
 * line. Inline math is tested from the offset of an opener, with readers that report reads past
 * the end or count them. Openers on one line can share a ClosingScanMemo, which must save repeated
 * searches without changing the matches.
 */
#include <gtest/gtest.h>

#include "markdown/features/MathFeature.hpp"
#include "markdown/features/MathSyntax.hpp"
#include "markdown/tests/features/MarkupTestSupport.hpp"

namespace velto {
namespace {

using markup_testing::CountingReader;
using markup_testing::Line;
using markup_testing::StringReader;
using MathSyntax::DisplayForm;

TEST(MathSyntax, DelimiterLines) {
    struct Case {
        const char* label;
        const char* line;
        // The flag is true for a line that can open a display and false for one that can only
        // close it. Two dollars do both and give true, so whether they open or close depends on
        // the state of the caller.
        std::optional<MathSyntax::DelimiterLine> expected;
    };
    // Blanks may surround the delimiter, but an indent of four columns rules it out, as does
    // anything else on the line, further dollars included.
    const Case cases[] = {
        {"dollars", "$$", MathSyntax::DelimiterLine{DisplayForm::dollars, true}},
        {"dollars with trailing blanks", "  $$ \t", MathSyntax::DelimiterLine{DisplayForm::dollars, true}},
        {"opening bracket", "\\[", MathSyntax::DelimiterLine{DisplayForm::brackets, true}},
        {"closing bracket", "\\]", MathSyntax::DelimiterLine{DisplayForm::brackets, false}},
        {"text follows", "$$ trailing", std::nullopt},
        {"four dollars", "$$$$", std::nullopt},
        {"indented four columns", "    $$", std::nullopt},
        {"one byte", "$", std::nullopt},
        {"blank", "   ", std::nullopt},
        {"parenthesis", "\\(", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Line line(c.line);
        EXPECT_EQ(MathSyntax::displayDelimiterLine(line.facts, line.window), c.expected);
    }
}

TEST(MathSyntax, SingleLineDisplay) {
    struct Case {
        const char* label;
        const char* line;
        std::optional<MathSyntax::SingleLineDisplay> expected;
    };
    // The range holds the content without its delimiters, end exclusive, in offsets of the whole
    // line. With three leading blanks the dollars take bytes 3 and 4, so x is {5, 6}. A single
    // space counts as content, but four dollars in a row leave none.
    const Case cases[] = {
        {"dollars", "$$x^2$$", MathSyntax::SingleLineDisplay{{2, 5}, DisplayForm::dollars}},
        {"brackets", "\\[x\\]", MathSyntax::SingleLineDisplay{{2, 3}, DisplayForm::brackets}},
        {"one space inside", "$$ $$", MathSyntax::SingleLineDisplay{{2, 3}, DisplayForm::dollars}},
        {"indented, trailing blanks", "   $$x$$  ", MathSyntax::SingleLineDisplay{{5, 6}, DisplayForm::dollars}},
        {"four dollars", "$$$$", std::nullopt},
        {"mixed delimiters", "$$x\\]", std::nullopt},
        {"indented four columns", "    $$x$$", std::nullopt},
        {"text after", "$$x$$ y", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Line line(c.line);
        EXPECT_EQ(MathSyntax::singleLineDisplay(line.facts, line.window), c.expected);
    }
}

TEST(MathSyntax, InlineDollar) {
    struct Case {
        const char* label;
        std::string text;
        uint64_t at;
        std::optional<MathSyntax::InlineMatch> expected;
    };
    // A match gives the content range and then the offset just past the closer, both counted from
    // the start of the text. A dollar followed by a digit does not close, but the search goes on:
    // in the digit row the dollar at byte 2 is passed over and the one at byte 6 closes, giving
    // {1, 6} and 7. An escaped dollar is passed over in the same way.
    const Case cases[] = {
        {"simple", "$x$", 0, MathSyntax::InlineMatch{{1, 2}, 3}},
        {"space after opener", "$ x$", 0, std::nullopt},
        {"display form", "$$x$", 0, std::nullopt},
        {"space before closer", "$x $", 0, std::nullopt},
        {"prices", "$5 and $10", 0, std::nullopt},
        {"escaped dollar passed over", "$a\\$b$", 0, MathSyntax::InlineMatch{{1, 5}, 6}},
        {"digit after closer", "$a$1 b$", 0, MathSyntax::InlineMatch{{1, 6}, 7}},
        {"line feed", "$a\nb$", 0, std::nullopt},
        {"too short", "$a", 0, std::nullopt},
        {"longer formula", "see $a+b$ here", 4, MathSyntax::InlineMatch{{5, 8}, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // StringReader reports a failure for a read at or past the end, so each row also checks
        // that the search stays within the given limit.
        EXPECT_EQ(MathSyntax::matchInline(c.at, c.text.size(), StringReader{c.text}), c.expected);
    }
}

TEST(MathSyntax, InlineParenthesis) {
    struct Case {
        const char* label;
        std::string text;
        std::optional<MathSyntax::InlineMatch> expected;
    };
    // A space before the first closer ends the attempt, even though a second closer at byte 8
    // follows a letter. A backslash that does not begin a closer is content: in the row with two
    // letters the one at byte 3 is passed over and the closer starts at byte 5, so the match ends
    // at 7.
    const Case cases[] = {
        {"simple", "\\(x\\)", MathSyntax::InlineMatch{{2, 3}, 5}},
        {"space after opener", "\\( x\\)", std::nullopt},
        {"space before first closer", "\\(x \\) y\\)", std::nullopt},
        {"empty", "\\(\\)", std::nullopt},
        {"other backslashes passed over", "\\(a\\b\\)", MathSyntax::InlineMatch{{2, 5}, 7}},
        {"no closer", "\\(abc", std::nullopt},
        {"line feed", "\\(a\nb\\)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(MathSyntax::matchInlineParen(0, c.text.size(), StringReader{c.text}), c.expected);
    }
}

// Every opener of a long line asks for a closer; with the segment's memo the
// line is searched once, not once per opener.
TEST(MathSyntax, RepeatedOpenersSearchOnce) {
    struct Case {
        const char* label;
        std::string unit;
        bool paren;
    };
    const Case cases[] = {{"dollar prices", "$5 ", false}, {"parenthesis openers", "\\(a ", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string text;
        while (text.size() < 65536) {
            text += c.unit;
        }
        uint64_t reads = 0;
        const CountingReader reader{text, &reads};
        // One memo serves all the openers of a text, and each row starts with a new one, since
        // what it remembers belongs to a single text.
        ClosingScanMemo memo;
        // Each step is one unit long, so every offset tried is that of an opener.
        for (uint64_t at = 0; at < text.size(); at += c.unit.size()) {
            const auto match = c.paren ? MathSyntax::matchInlineParen(at, text.size(), reader, memo)
                                       : MathSyntax::matchInline(at, text.size(), reader, memo);
            // Stops at the first wrong match and prints its offset, instead of repeating the
            // failure for thousands of openers.
            ASSERT_EQ(match, std::nullopt) << at;
        }
        // For the dollar row the text has 65538 bytes and 21846 openers, so the limit is 262152
        // reads. If each opener searched to the end of the text, the count would be about 716
        // million.
        EXPECT_LT(reads, 4 * text.size());
    }
}

TEST(MathSyntax, MemoDoesNotCarryAcrossAFoundCloser) {
    // The first opener finds its closer; a later opener past that closer
    // searches afresh and finds its own.
    const std::string text = "$a$ $b$";
    ClosingScanMemo memo;
    const StringReader reader{text};
    // The calls go from left to right on one memo. The first closer is at byte 2, before the
    // second opener at byte 4, so it cannot serve as the answer to the second call, which must
    // find the dollar at byte 6.
    EXPECT_EQ(MathSyntax::matchInline(0, text.size(), reader, memo), (MathSyntax::InlineMatch{{1, 2}, 3}));
    EXPECT_EQ(MathSyntax::matchInline(4, text.size(), reader, memo), (MathSyntax::InlineMatch{{5, 6}, 7}));
}

TEST(MathFeature, HookAnswers) {
    const BlockHooks& hooks = *MathFeature::feature().blockHooks;
    using Role = MarkdownTokenRole;
    {
        const Line line("$$x$$");
        const auto start = hooks.start(line.facts, line.window);
        // The checks below dereference the answer, so the test must end here if the line starts
        // nothing.
        ASSERT_TRUE(start);
        EXPECT_EQ(start->kind, MarkdownKind::mathBlock);
        // A formula complete on its own line has no later lines to continue, so there is no state
        // to keep.
        EXPECT_EQ(start->leafStateWord, std::nullopt);
        EXPECT_TRUE(start->canInterruptParagraph);
        // The fragments cover the five bytes without a gap: opener, content, closer.
        EXPECT_EQ(start->fragments, (FragmentList{SpanFragment::marker({0, 2}, Role::mathDelimiter),
                                                  SpanFragment::text({2, 3}),
                                                  SpanFragment::marker({3, 5}, Role::mathDelimiter)}));
    }
    {
        const Line line(" \\[");
        const auto start = hooks.start(line.facts, line.window);
        ASSERT_TRUE(start);
        // The state word records the form that opened the block. It is the same value that
        // continueLeaf receives below, where it decides which line may close.
        EXPECT_EQ(start->leafStateWord, MathSyntax::rawValue(DisplayForm::brackets));
        // The leading blank is not part of the marker, so the range starts at 1.
        EXPECT_EQ(start->fragments, (FragmentList{SpanFragment::marker({1, 3}, Role::mathDelimiter)}));
    }
    {
        const Line line("\\]");
        EXPECT_FALSE(hooks.start(line.facts, line.window)) << "a closing line opens nothing";
    }

    struct Continuation {
        const char* label;
        const char* line;
        DisplayForm form;
        LeafLineResult expected;
    };
    // Only the closing delimiter of the form that opened the block ends it. Any other delimiter is
    // consumed as formula text, and a second opening bracket does not nest. An empty line is
    // consumed too, with no fragments, so a display can run over blank lines.
    const Continuation rows[] = {
        {"dollars close", "$$", DisplayForm::dollars,
         LeafLineResult::close({SpanFragment::marker({0, 2}, Role::mathDelimiter)})},
        {"bracket closer inside dollars", "\\]", DisplayForm::dollars, LeafLineResult::consume({SpanFragment::text({0, 2})})},
        {"bracket close", "\\]", DisplayForm::brackets,
         LeafLineResult::close({SpanFragment::marker({0, 2}, Role::mathDelimiter)})},
        {"second opener inside brackets", "\\[", DisplayForm::brackets,
         LeafLineResult::consume({SpanFragment::text({0, 2})})},
        {"dollars inside brackets", "$$", DisplayForm::brackets, LeafLineResult::consume({SpanFragment::text({0, 2})})},
        {"formula line", "x^2", DisplayForm::dollars, LeafLineResult::consume({SpanFragment::text({0, 3})})},
        {"empty line", "", DisplayForm::dollars, LeafLineResult::consume({})},
    };
    for (const Continuation& row : rows) {
        SCOPED_TRACE(row.label);
        const Line line(row.line);
        EXPECT_EQ(hooks.continueLeaf(line.facts, line.window, MathSyntax::rawValue(row.form)), row.expected);
    }
}

} // namespace
} // namespace velto
