/*
 * Checks the commands that rewrite the beginnings of lines: quote and bullet prefixes, task boxes,
 * outdenting and heading markers. Each applies to the touched lines as a whole and then maps the
 * selection to the new text. The recurring rule is that a position inside removed bytes moves to
 * where they began, never back onto the previous line. Heading commands also need the parsed
 * spans, since only the parser can tell a heading from a line that merely starts with hashes.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/commands/EditorCommands.hpp"
#include "editor/tests/commands/CommandTestSupport.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto {
namespace {

using testing::CommandCase;
using testing::checkCommands;

// Captures the prefix by value, as the planner outlives this call.
testing::CommandPlanner linePrefix(std::string prefix) {
    return [prefix](const MarkdownSource& source, std::span<const SyntaxSpan>, EditorSelection selection) {
        return EditorCommands::toggleLinePrefix(prefix, selection, source);
    };
}

TEST(EditorLineCommandsTests, ToggleLinePrefix) {
    // The prefix is removed only when each touched line has it; otherwise all of them get it, even
    // those already quoted. For a caret inside a removed prefix, as in "> a\n>| b", offset 5 minus
    // 2 would be 3, the end of the first line, so it is held at 4. An empty line after a final
    // line feed is not touched, unlike a line with text whose start the selection reaches.
    checkCommands(
        {
            {"quotes every line, also one already quoted", "|a\n> b|", "> |a\n> > b|"},
            {"unquotes when every line is quoted", "|> a\n> b|", "|a\nb|"},
            {"a selection into the next line's start touches both", "a|b\n|c", "> a|b\n> |c"},
            {"a final line feed adds no line", "|a\n|", "> |a\n|"},
            {"a backwards selection comes out forwards", "a|b|", "> a|b|", true, false},
            {"removal of a backwards selection", "> a|b|", "a|b|", true, false},
            {"removal keeps a caret at a line start on its line", "> a\n|> b", "> a\n|b"},
            {"removal keeps a caret inside the prefix on its line", "> a\n>| b", "> a\n|b"},
            {"removal maps a selection starting inside a prefix", "> a\n>| b\n> c|", "> a\n|b\nc|"},
            {"empty document", "|", std::nullopt},
        },
        linePrefix("> "));
    checkCommands({{"bullet prefix", "|x", "- |x"}}, linePrefix("- "));
    checkCommands({{"empty prefix", "|x", std::nullopt}}, linePrefix(""));
}

TEST(EditorLineCommandsTests, ToggleTaskBox) {
    struct Case {
        const char* text;
        ByteRange box;
        std::optional<const char*> after;
    };
    // A box range must be exactly 3 bytes and lie within the text: 2 to 4 is too short, and "- ["
    // ends at 3. Both x and X count as checked, and a different character in the box is replaced
    // by x.
    const std::vector<Case> cases{
        {"- [ ] a", {2, 5}, "- [x]| a"},
        {"- [x] a", {2, 5}, "- [ ]| a"},
        {"- [X] a", {2, 5}, "- [ ]| a"},
        {"- [?] a", {2, 5}, "- [x]| a"},
        {"- [ ] a", {2, 4}, std::nullopt},
        {"- [", {2, 5}, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        testing::EditingDocument document(test.text);
        auto plan = EditorCommands::toggleTaskBox(test.box, *document.source);
        ASSERT_EQ(plan.has_value(), test.after.has_value());
        // A refused plan has been compared already and there is nothing to apply.
        if (!plan) continue;
        ASSERT_TRUE(document.editPath().apply(*plan).has_value());
        EXPECT_EQ(testing::withCaret(document.text(), document.editPath().selection().focus), *test.after);
    }
}

TEST(EditorLineCommandsTests, Outdent) {
    // One step removes either a single leading tab or up to four spaces, not a mixture, so the tab
    // in "  \tx" stays. Lines without indentation are left alone as long as another line changes.
    // In "x\n  |  y" the caret goes from 4 to 2, the start of its line.
    checkCommands(
        {
            {"a leading tab", "|\tab", "|ab"},
            {"six spaces keep two", "      six|", "  six|"},
            {"every touched line", "|  a\n\tb\nc|", "|a\nb\nc|"},
            {"a tab after spaces stays", "  \tx|", "\tx|"},
            {"a caret among removed spaces stays on its line", "x\n  |  y", "x\n|y"},
            {"nothing to remove", "|abc", std::nullopt},
            {"empty document", "|", std::nullopt},
        },
        [](const MarkdownSource& source, std::span<const SyntaxSpan>, EditorSelection selection) {
            return EditorCommands::outdent(selection, source);
        });
}

TEST(EditorLineCommandsTests, HeadingLevelAtOffset) {
    struct Case {
        const char* label;
        const char* text;
        uint64_t offset;
        int level;
    };
    // Level 0 stands for text that is not a heading, which includes "#Title" and seven hashes. The
    // offset may equal the text's length, as 5 does in "### x".
    const std::vector<Case> cases{
        {"ATX heading", "## Title", 4, 2},
        {"hash without space", "#Title", 3, 0},
        {"setext heading", "Setext\n===", 2, 1},
        {"paragraph", "para", 2, 0},
        {"empty document", "", 0, 0},
        {"end of the text counts", "### x", 5, 3},
        {"quoted heading", "> ### q", 6, 3},
        {"seven hashes", "####### x", 2, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        BufferMarkdownSource source(testing::bytes(test.text));
        EXPECT_EQ(EditorCommands::headingLevel(test.offset, source, testing::parsedSpans(source)), test.level);
    }
}

testing::CommandPlanner headingLevel(int level) {
    return [level](const MarkdownSource& source, std::span<const SyntaxSpan> spans, EditorSelection selection) {
        return EditorCommands::setHeadingLevel(level, selection, source, spans);
    };
}

TEST(EditorLineCommandsTests, SetHeadingLevel) {
    // An existing marker is replaced, also behind a quote marker. "#Ti|tle" is a paragraph to the
    // parser, so its hash is content and the new marker goes in front. Shrinking from five hashes
    // to three moves both selection ends back by 2.
    checkCommands({{"paragraph to level 3", "Tit|le", "### Tit|le"},
                   {"a caret at the marker's place moves with it", "|Title", "### |Title"},
                   {"hash without space keeps its hash", "#Ti|tle", "### #Ti|tle"},
                   {"shrinking keeps a selection", "##### |Ti|tle", "### |Ti|tle"},
                   {"quoted heading", "> ## q|", "> ### q|"}},
                  headingLevel(3));
    // Level 0 removes the marker with its space. In "a\n\n#|# Title" the marker covers 3 to 6, so
    // the caret at 4 goes to 3.
    checkCommands({{"heading to paragraph", "## Tit|le", "Tit|le"},
                   {"a caret inside the removed marker stays on its line", "a\n\n#|# Title", "a\n\n|Title"},
                   {"paragraph stays", "Ti|tle", std::nullopt},
                   {"empty document", "|", std::nullopt}},
                  headingLevel(0));
    checkCommands({{"levels above six give six", "Ti|tle", "###### Ti|tle"}}, headingLevel(9));
    // Asking for the level a line already has gives no plan, rather than an edit that changes
    // nothing. Unlike the prefix toggle, this command keeps a selection's direction.
    checkCommands({{"same level", "## Ti|tle", std::nullopt},
                   {"a backwards selection stays backwards", "|Ti|tle", "## |Ti|tle", true, true}},
                  headingLevel(2));
}

TEST(EditorLineCommandsTests, ScaleHeading) {
    auto scale = [](EditorCommands::HeadingScaleDirection direction) -> testing::CommandPlanner {
        return [direction](const MarkdownSource& source, std::span<const SyntaxSpan> spans,
                           EditorSelection selection) {
            return EditorCommands::scaleHeading(direction, selection, source, spans);
        };
    };
    // Larger means a lower level number, and a paragraph counts as the step below level 6. So
    // larger takes level 0 to 6 and 3 to 2, and stops at 1.
    checkCommands({{"paragraph becomes level 6", "Ti|tle", "###### Ti|tle"},
                   {"level 3 becomes 2", "### T|", "## T|"},
                   {"nothing above level 1", "# T|", std::nullopt}},
                  scale(EditorCommands::HeadingScaleDirection::larger));
    // The same ladder downwards: 2 becomes 3, 6 becomes 0, and a paragraph has nowhere further to
    // go.
    checkCommands({{"level 6 becomes a paragraph", "###### T|", "T|"},
                   {"level 2 becomes 3", "## T|", "### T|"},
                   {"nothing below a paragraph", "T|", std::nullopt}},
                  scale(EditorCommands::HeadingScaleDirection::smaller));
}

} // namespace
} // namespace velto
