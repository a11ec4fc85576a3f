/*
 * Checks HTML block recognition on single lines, first through the syntax functions and then
 * through the block hooks a parser calls. Each table row wraps its text in a Line and hands that
 * line's facts and window to the call under test. The two levels meet in the state word: the raw
 * value of the Condition that opened a block, returned by the start hook while the block stays
 * open and given back to continueLeaf for each later line. The raw values are therefore pinned by
 * a test of their own.
 */
#include <gtest/gtest.h>

#include "markdown/features/HtmlBlockFeature.hpp"
#include "markdown/features/HtmlBlockSyntax.hpp"
#include "markdown/tests/features/MarkupTestSupport.hpp"

namespace velto {
namespace {

using markup_testing::Line;
using HtmlBlockSyntax::Condition;

// The block tag rows need only the name and a fitting byte or line end after it, so "<div" and
// "<div> text" both open. When the name doesn't match, as in "<divx>", the line can still open as
// a completeTag, but then the tag must be well formed and only blanks may follow it.
TEST(HtmlBlockSyntax, Opens) {
    struct Case {
        const char* label;
        const char* line;
        // Empty when the line opens no HTML block. "<!-- x -->" is such a line because
        // HtmlCommentFeature starts comments itself.
        std::optional<Condition> condition;
    };
    const Case cases[] = {
        {"div", "<div>", Condition::blockTag},
        {"upper case with attribute", "<DIV class=x>", Condition::blockTag},
        {"closing div", "</div>", Condition::blockTag},
        {"div at the line end", "<div", Condition::blockTag},
        {"self-closing div", "<div/>", Condition::blockTag},
        {"div then text", "<div> text", Condition::blockTag},
        {"hyphenated name", "<div-x>", Condition::completeTag},
        {"longer name", "<divx>", Condition::completeTag},
        {"slash then letter", "<div/x>", std::nullopt},
        {"four columns", "    <div>", std::nullopt},
        {"three columns", "   <div>", Condition::blockTag},
        {"comment", "<!-- x -->", std::nullopt},
        {"pre", "<pre>", Condition::rawText},
        {"script with attribute", "<script type=x>", Condition::rawText},
        {"style at the line end", "<STYLE", Condition::rawText},
        {"prex", "<prex>", Condition::completeTag},
        {"closing pre alone", "</pre>", Condition::completeTag},
        {"cdata", "<![CDATA[", Condition::cdata},
        {"doctype", "<!DOCTYPE html>", Condition::declaration},
        {"bang digit", "<!1>", std::nullopt},
        {"processing instruction", "<?x ?>", Condition::processingInstruction},
        {"anchor alone", "<a href=x>", Condition::completeTag},
        {"anchor then text", "<a href=x> text", std::nullopt},
        {"bare attributes", "<a b c>", Condition::completeTag},
        {"unclosed quote", "<a b=\">", std::nullopt},
        {"quoted values", "<a b='1' c=\"2\">", Condition::completeTag},
        {"attributes not separated", "<a b='1'c>", std::nullopt},
        {"value after blanks", "<a b = x >", Condition::completeTag},
        {"closing with blanks", "</a  >", Condition::completeTag},
        {"closing with attribute", "</a b>", std::nullopt},
        {"self-closing anchor, trailing blanks", "<a/>  ", Condition::completeTag},
        {"slash without '>'", "<a / >", std::nullopt},
        {"unquoted value with backtick", "<a b=`x>", std::nullopt},
        {"empty name", "< div>", std::nullopt},
        {"not a tag", "a <div>", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Line line(c.line);
        const auto opening = HtmlBlockSyntax::opens(line.facts, line.window);
        // Stops the test when only one side has a value, so the dereference of c.condition below
        // is reached only when both do.
        ASSERT_EQ(opening.has_value(), c.condition.has_value());
        if (opening) {
            EXPECT_EQ(opening->condition, *c.condition);
            // A completeTag is the one condition that can't break into a paragraph; a line such as
            // "<a href=x>" opens a block only where no paragraph is running.
            EXPECT_EQ(opening->mayInterruptParagraph, *c.condition != Condition::completeTag);
        }
    }
}

// What ends a block depends on its condition alone. A raw text block doesn't remember which tag
// opened it, so "</STYLE>" ends one begun by "<pre>", in either case and anywhere in the line.
// Block tag and complete tag blocks end at a blank line, and blanks alone count as blank.
TEST(HtmlBlockSyntax, Closes) {
    struct Case {
        const char* label;
        Condition condition;
        const char* line;
        bool closes;
    };
    const Case cases[] = {
        {"pre closed by style", Condition::rawText, "x </STYLE> y", true},
        {"pre not closed", Condition::rawText, "</pre", false},
        {"textarea", Condition::rawText, "</textarea>", true},
        {"instruction", Condition::processingInstruction, "<?x ?>", true},
        {"instruction open", Condition::processingInstruction, "<?x", false},
        {"declaration", Condition::declaration, "<!DOCTYPE html>", true},
        {"cdata", Condition::cdata, "x ]]>", true},
        {"cdata open", Condition::cdata, "]]", false},
        {"block tag, blank", Condition::blockTag, "  ", true},
        {"block tag, text", Condition::blockTag, "text", false},
        {"complete tag, blank", Condition::completeTag, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Line line(c.line);
        EXPECT_EQ(HtmlBlockSyntax::closes(c.condition, line.facts, line.window), c.closes);
    }
}

TEST(HtmlBlockSyntax, ConditionRawValues) {
    // 2 is a gap inside the range 1 to 7, so converting a raw value takes more than a check of its
    // lower and upper bounds.
    for (uint64_t raw : {0u, 2u, 8u, 100u}) {
        EXPECT_EQ(fromRaw<Condition>(raw), std::nullopt) << raw;
    }
    // These values travel as leaf state words, so each must survive the trip to a Condition and
    // back. Renumbering one would also break the literal 1, 6 and 7 in HookAnswers.
    for (uint64_t raw : {1u, 3u, 4u, 5u, 6u, 7u}) {
        ASSERT_TRUE(fromRaw<Condition>(raw)) << raw;
        EXPECT_EQ(HtmlBlockSyntax::rawValue(*fromRaw<Condition>(raw)), raw);
    }
    // Adding or dropping a block tag name has to be matched by a change to this count.
    EXPECT_EQ(HtmlBlockSyntax::blockTagNames().size(), 62u);
}

TEST(HtmlBlockFeature, HookAnswers) {
    const BlockHooks& hooks = *HtmlBlockFeature::feature().blockHooks;
    struct StartCase {
        const char* label;
        const char* line;
        // Empty when the block ends on its opening line, so there is nothing to continue: "<pre>"
        // yields 1, while "<pre>x</pre>" yields no word.
        std::optional<uint64_t> leafStateWord;
        bool interrupts;
    };
    const StartCase starts[] = {
        {"block tag stays open", "  <div>", 6, true},
        {"complete tag cannot interrupt", "<a href=x>", 7, false},
        {"declaration closed on its line", "<!DOCTYPE html>", std::nullopt, true},
        {"instruction closed on its line", "<?x ?>", std::nullopt, true},
        {"raw text left open", "<pre>", 1, true},
        {"raw text closed on its line", "<pre>x</pre>", std::nullopt, true},
    };
    for (const StartCase& c : starts) {
        SCOPED_TRACE(c.label);
        const Line line(c.line);
        const auto start = hooks.start(line.facts, line.window);
        ASSERT_TRUE(start);
        EXPECT_EQ(start->kind, MarkdownKind::htmlBlock);
        EXPECT_EQ(start->leafStateWord, c.leafStateWord);
        EXPECT_EQ(start->canInterruptParagraph, c.interrupts);
        // The opening line becomes one inline text fragment over its whole range, with the tag
        // itself not split off.
        EXPECT_EQ(start->fragments, (FragmentList{SpanFragment::inlineText(line.facts.lineRange)}));
        EXPECT_FALSE(start->container);
    }

    struct Continuation {
        const char* label;
        const char* line;
        // 99 maps to no Condition and is handled like 6, which is why the empty line in that row
        // ends the block rather than being consumed.
        uint64_t stateWord;
        // A blank line that finishes a block gives end, whereas a line holding the end marker
        // gives close and still contributes its own fragment.
        LeafLineResult::Disposition disposition;
    };
    const Continuation rows[] = {
        {"block tag, text", "text", 6, LeafLineResult::Disposition::consume},
        {"block tag, blank", "", 6, LeafLineResult::Disposition::end},
        {"raw text, blank", "", 1, LeafLineResult::Disposition::consume},
        {"raw text, end marker", "</script>", 1, LeafLineResult::Disposition::close},
        {"unknown state word taken as block tag", "", 99, LeafLineResult::Disposition::end},
    };
    for (const Continuation& row : rows) {
        SCOPED_TRACE(row.label);
        const Line line(row.line);
        const LeafLineResult result = hooks.continueLeaf(line.facts, line.window, row.stateWord);
        EXPECT_EQ(result.disposition, row.disposition);
        // No row returns a new word: the condition is settled by the opening line and stays the
        // same until the block is over.
        EXPECT_EQ(result.stateWord, std::nullopt);
        if (result.disposition != LeafLineResult::Disposition::end) {
            // An empty line inside raw text is consumed but adds no fragment, so no zero-length
            // span arises from it.
            EXPECT_EQ(result.fragments.size(), line.facts.lineRange.isEmpty() ? 0u : 1u);
        }
    }
}

} // namespace
} // namespace velto
