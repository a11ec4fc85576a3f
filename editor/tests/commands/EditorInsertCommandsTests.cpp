/*
 * Checks the commands that add block fences, a horizontal rule or a link, and the one that clears
 * inline styles. They plan from the source and selection alone, so the adapters here ignore the
 * syntax spans. The expected texts also fix where the caret ends up, which is the place to type
 * next.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/commands/EditorCommands.hpp"
#include "editor/tests/commands/CommandTestSupport.hpp"

namespace velto {
namespace {

using testing::checkCommands;

TEST(EditorInsertCommandsTests, WrapBlock) {
    auto wrap = [](std::string fence) -> testing::CommandPlanner {
        return [fence](const MarkdownSource& source, std::span<const SyntaxSpan>, EditorSelection selection) {
            return EditorCommands::wrapBlock(fence, selection, source);
        };
    };
    // The selection stays on the same characters: the opening fence and its line feed are 3 bytes,
    // so the caret moves from 3 to 6. A last line without a line feed gets one before the closing
    // fence, and none is added after it.
    checkCommands(
        {
            {"math on one line", "x =| 1", "$$\nx =| 1\n$$"},
            {"last line without a final line feed", "a\nla|st", "a\n$$\nla|st\n$$"},
            {"empty document", "|", std::nullopt},
        },
        wrap("$$"));
    // The fence goes around whole lines, even where the selection starts and ends inside them.
    checkCommands({{"whole lines from mid-line to mid-line", "a|b\nc|d\ne", "```\na|b\nc|d\n```\ne"}}, wrap("```"));
}

TEST(EditorInsertCommandsTests, RuleAndLink) {
    // The caret follows the rule's own line feed, at 3 + 6 = 9, with the original line feed still
    // behind it.
    checkCommands({{"rule after the caret's line", "a|bc\ndef", "abc\n\n---\n|\ndef"},
                   {"rule at the end", "abc|", "abc\n\n---\n|"}},
                  [](const MarkdownSource& source, std::span<const SyntaxSpan>, EditorSelection selection) {
                      return EditorCommands::insertHorizontalRule(selection, source);
                  });
    // Selected text becomes the link text, so the caret goes to the missing address; without a
    // selection it goes to the missing text.
    checkCommands({{"selected word", "|site|", "[site](|)"},
                   {"backwards selection", "a |site| b", "a [site](|) b", true},
                   {"caret", "a|b", "a[|]()b"}},
                  [](const MarkdownSource& source, std::span<const SyntaxSpan>, EditorSelection selection) {
                      return EditorCommands::hyperlink(selection, source);
                  });
}

TEST(EditorInsertCommandsTests, ClearFormat) {
    // One call removes one style, strong before strike, so nested styles take repeated calls. A
    // style counts only if its markers touch the selection's ends from inside or outside.
    checkCommands(
        {
            {"strong inside strike goes first", "~~**|word|**~~", "~~|word|~~"},
            {"then the strike", "~~|word|~~", "|word|"},
            {"markers inside the selection", "a |*word*| b", "a |word| b"},
            {"code", "`|x|`", "|x|"},
            {"plain text", "|plain|", std::nullopt},
            {"a caret inside a run is not enclosed", "**wo|rd**", std::nullopt},
            {"inline math is not tried", "$|x|$", std::nullopt},
            {"every toggle refused after an escape", "a\\|b|", std::nullopt},
        },
        [](const MarkdownSource& source, std::span<const SyntaxSpan>, EditorSelection selection) {
            return EditorCommands::clearInlineFormat(selection, source);
        });
}

} // namespace
} // namespace velto
