/*
 * Checks the editing commands that work on whole lines and blocks by running planners over small
 * texts and comparing the text and selection that come out. In the marked texts one bar is a caret
 * and two bars are the ends of a selection. Most cases go through checkCommands, with sourceOnly
 * adapting each planner to the signature it takes. Where a table is inserted, the result holds
 * bars of its own, so text and caret are compared separately through an EditingDocument. A planner
 * answers with no plan when there is nothing to do, written as std::nullopt.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/commands/EditorBlockCommands.hpp"
#include "editor/commands/EditorCommands.hpp"
#include "editor/tests/commands/CommandTestSupport.hpp"

namespace velto {
namespace {

using testing::checkCommands;

// Drops the syntax spans and swaps the two remaining arguments, since these planners take the
// selection first. The spelled-out return type lets a planner that returns a bare EditPlan convert
// to the optional.
template <typename Planner>
testing::CommandPlanner sourceOnly(Planner planner) {
    return [planner](const MarkdownSource& source, std::span<const SyntaxSpan>,
                     EditorSelection selection) -> std::optional<EditPlan> { return planner(selection, source); };
}

TEST(EditorBlockCommandsTests, InsertTableAfterTheLine) {
    auto start = testing::marked("ab|c\nd");
    testing::EditingDocument document(start.text);
    ASSERT_TRUE(document.editPath().apply(EditorBlockCommands::insertTable(start.selection, *document.source)));
    // The insertion happens at offset 3, the end of the touched line, so the line feed that was
    // already there now makes the blank line before "d".
    EXPECT_EQ(document.text(), "abc\n\n|  |  |\n| --- | --- |\n|  |  |\n\nd");
    // Offset 6 is just past the first bar of the header row: three letters, two line feeds and the
    // bar itself.
    EXPECT_EQ(document.editPath().selection(), EditorSelection::caret(6));
}

// Blocks added after a line ending in CR LF go before the carriage return,
// never between it and its line feed.
TEST(EditorBlockCommandsTests, BlocksAfterALineGoBeforeItsCarriageReturn) {
    testing::EditingDocument document("ab\r\nc");
    ASSERT_TRUE(
        document.editPath().apply(EditorBlockCommands::insertTable(EditorSelection::caret(1), *document.source)));
    // The added line breaks are plain line feeds; the document's own CR LF is kept whole and ends
    // up after the table.
    EXPECT_EQ(document.text(), "ab\n\n|  |  |\n| --- | --- |\n|  |  |\n\r\nc");
    checkCommands({{"paragraph after", "a|b\r\nc", "ab\n\n|\r\nc"}},
                  sourceOnly([](EditorSelection selection, const MarkdownSource& source) {
                      return std::optional<EditPlan>(EditorBlockCommands::insertParagraphAfter(selection, source));
                  }));
    checkCommands({{"rule", "a|b\r\nc", "ab\n\n---\n|\r\nc"}}, sourceOnly(EditorCommands::insertHorizontalRule));
    checkCommands({{"code fence around the line", "|ab|\r\nc", "```\n|ab|\n```\r\nc"}},
                  sourceOnly([](EditorSelection selection, const MarkdownSource& source) {
                      return EditorCommands::wrapBlock("```", selection, source);
                  }));
}

TEST(EditorBlockCommandsTests, ToggleCallout) {
    // Binds the callout kind, so one planner can be run over several texts.
    auto callout = [](CalloutKind kind) {
        return sourceOnly([kind](EditorSelection selection, const MarkdownSource& source) {
            return EditorBlockCommands::toggleCallout(kind, selection, source);
        });
    };
    // The header takes 13 bytes and each quote marker 2, so the selection's end moves from 3 to 3
    // + 13 + 2 * 2 = 20.
    checkCommands({{"two plain lines", "|a\nb|", "> [!WARNING]\n> |a\n> b|"}}, callout(CalloutKind::warning));
    // Removal looks for a callout header above the touched line and ignores its kind. It strips
    // the quoted lines that follow up to the first unquoted one and leaves a caret where the
    // content now starts, whatever was selected before.
    checkCommands(
        {
            {"again, of another kind, removes it", "> [!WARNING]\n> |a\n> b|", "|a\nb"},
            {"caret on the header line", "> [!NOTE]|\n> a", "|a"},
            {"caret on a quoted line below the header", "x\n\n> [!TIP]\n> a\n> |b\n\nc", "x\n\n|a\nb\n\nc"},
            {"a bare quote marker line", "> [!NOTE]\n> a\n>\n> b|", "|a\n\nb"},
            {"unquoting stops at the first unquoted line", "> [!NOTE]|\n> a\n\n> b", "|a\n\n> b"},
            {"a plain line gets a header", "x|", "> [!NOTE]\n> x|"},
            {"empty document", "|", std::nullopt},
        },
        callout(CalloutKind::note));
}

// The box must follow a list marker and spaces, after optional indentation. On success the caret
// lands just behind the closing bracket, wherever it was on the line.
TEST(EditorBlockCommandsTests, TaskStatus) {
    checkCommands(
        {
            {"unchecked bullet", "- [ ] t|ask", "- [x]| task"},
            {"checked ordered item", "12. [x] d|one", "12. [ ]| done"},
            {"wide gap and capital X", "+   [X] tw|o", "+   [ ]| two"},
            {"indented item", "a\n  * [ ] |b", "a\n  * [x]| b"},
            {"tab after the marker", "-\t[ ] x|", std::nullopt},
            {"quote markers are not skipped", "> - [ ] q|", std::nullopt},
            {"no box", "- it|em", std::nullopt},
        },
        sourceOnly(EditorBlockCommands::toggleTaskStatus));
    testing::EditingDocument document("- [x] a\n9) [ ] b");
    EXPECT_EQ(EditorBlockCommands::taskMarkerRange(4, *document.source), (ByteRange{2, 5}));
    // Offset 12 lies on the second line, which starts at 8; the marker "9)" and a space put its
    // box at 11 to 14. The range covers both brackets.
    EXPECT_EQ(EditorBlockCommands::taskMarkerRange(12, *document.source), (ByteRange{11, 14}));
}

TEST(EditorBlockCommandsTests, IndentAndParagraphs) {
    // Indenting adds four spaces to each touched line, and a backwards selection comes out
    // forwards. The two flags in a case give the direction before and after.
    checkCommands({{"backwards over three lines", "a|b\nc\nd|e", "    a|b\n    c\n    d|e", true, false},
                   {"caret after the final line feed", "a\n|", std::nullopt}},
                  sourceOnly(EditorBlockCommands::indent));
    // Two line feeds go in at the start of the touched line and the caret stays in front of them,
    // on the new empty line.
    checkCommands({{"before the first touched line", "a\nb|c", "a\n|\n\nbc"}, {"empty document", "|", std::nullopt}},
                  sourceOnly(EditorBlockCommands::insertParagraphBefore));
    checkCommands({{"after the last touched line", "a|b\nc", "ab\n\n|\nc"}},
                  sourceOnly(EditorBlockCommands::insertParagraphAfter));
}

TEST(EditorBlockCommandsTests, DeleteBlock) {
    // A block is the run of nonblank lines around the caret. It goes together with its last line
    // feed, while the blank lines on both sides stay, including their spaces and tabs.
    checkCommands(
        {
            {"paragraph between blank lines", "x\n\np|ara\nmore\n\ny", "x\n\n|\ny"},
            {"last paragraph without a final line feed", "x\n\nla|st", "x\n\n|"},
            {"lines of blanks bound the block", "x\n \t\np|q\n  \ny", "x\n \t\n|  \ny"},
            {"the only paragraph", "a|b\n", "|"},
            {"empty document", "|", std::nullopt},
        },
        sourceOnly(EditorBlockCommands::deleteBlock));
}

TEST(EditorBlockCommandsTests, LinkReferenceAndImage) {
    // One plan edits two places: the brackets at the selection and a definition stub after the end
    // of the line. Without a selection the caret goes between the first brackets; with one, it
    // goes behind the label in the stub.
    checkCommands({{"caret", "a|b\nc", "a[|][]b\n\n[]: \nc"},
                   {"selected word", "|word| x", "[word][] x\n\n[word|]: "},
                   {"selection at the line end", "x |word|\ny", "x [word][]\n\n[word|]: \ny"}},
                  sourceOnly(EditorBlockCommands::insertLinkReference));
    // Ten leading bytes tell an absolute offset from one counted from the insertion: the caret
    // case must end at 10 + 4 = 14, between the parentheses.
    checkCommands({{"caret at 10", "0123456789|", "0123456789![](|)"},
                   {"word at 10 to 15", "0123456789|word5| tail", "0123456789![word5]()| tail"}},
                  sourceOnly(EditorBlockCommands::insertImage));
}

} // namespace
} // namespace velto
