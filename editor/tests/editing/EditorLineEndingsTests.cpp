/*
 * Checks how line endings are detected, normalised and carried into edit plans. The ending of a
 * document comes from its first line break, and pasted text is rewritten to a given ending. Plans
 * from the typing planner contain plain line feeds, so they pass through the adopting step before
 * the edit path applies them. That step also has to shift the selection stored in the plan, since
 * CR LF is one byte longer than the line feed it replaces.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/editing/EditorLineEndings.hpp"
#include "editor/editing/EditorTypingCommands.hpp"
#include "editor/tests/editing/EditingTestSupport.hpp"
#include "editor/tests/editing/TypingTestSupport.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto {
namespace {

using testing::bytes;

std::string text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Only the first break decides: "a\nb\r\n" gives a line feed although a CR LF follows. Text with
// no break falls back to a line feed. A carriage return counts as CR LF only when a line feed
// comes right after it, so one in the last byte is a lone CR.
TEST(EditorLineEndingsTests, TheDocumentsFirstLineEndingIsItsEnding) {
    const struct {
        const char* label;
        const char* text;
        const char* ending;
    } cases[] = {
        {"empty", "", "\n"},
        {"no line ending", "abc", "\n"},
        {"line feed first", "a\nb\r\n", "\n"},
        {"carriage return and line feed first", "a\r\nb\n", "\r\n"},
        {"lone carriage return", "a\rb\r", "\r"},
        {"carriage return as the last byte", "a\r", "\r"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        BufferMarkdownSource source(bytes(test.text));
        EXPECT_EQ(text(EditorLineEndings::of(source)), test.ending);
    }
}

// CR LF has to be read as one break before a lone CR is considered. In "\r\r\n" the first CR is
// one break and the CR LF another, which gives two line feeds and not three.
TEST(EditorLineEndingsTests, PastedLineBreaksTakeTheEnding) {
    const struct {
        const char* text;
        const char* ending;
        const char* expected;
    } cases[] = {
        {"a\nb\r\nc\rd", "\r\n", "a\r\nb\r\nc\r\nd"},
        {"a\r\nb\rc\n", "\n", "a\nb\nc\n"},
        {"a\r\n\nb", "\r", "a\r\rb"},
        {"\r\r\n", "\n", "\n\n"},
        {"no break", "\r\n", "no break"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(text(EditorLineEndings::normalized(bytes(test.text), bytes(test.ending))), test.expected);
    }
}

// Return, list continuation, fence closing and the other planners write a
// line feed; applied to a file with other line endings they write its own.
TEST(EditorLineEndingsTests, PlannedLineBreaksTakeTheDocumentsEnding) {
    const struct {
        const char* label;
        const char* before;
        // The range is in absolute bytes of the text without its caret mark: in "x\r\n\r\n```" the
        // fence takes bytes 5 to 8.
        const char* after;
        std::optional<ByteRange> inputting = std::nullopt;
    } cases[] = {
        {"paragraph, CR LF", "Included tools are:|\r\n", "Included tools are:\r\n|\r\n"},
        {"list item, CR LF", "- a\r\n- b|", "- a\r\n- b\r\n- |"},
        {"empty item ends the list, CR LF", "- a\r\n- |", "- a\r\n\r\n|"},
        {"quote level ends, CR LF", "> > a\r\n> > |", "> > a\r\n>\r\n> |"},
        {"fence closed for the user, CR LF", "x\r\n\r\n```|", "x\r\n\r\n```\r\n|\r\n```", ByteRange{5, 8}},
        {"fence closed before the line's CR LF", "x\r\n\r\n```|\r\n", "x\r\n\r\n```\r\n|\r\n```\r\n",
         ByteRange{5, 8}},
        {"paragraph, lone CR", "a\rb|", "a\rb\r|"},
        {"list item, lone CR", "- b|\r", "- b\r- |\r"},
        {"paragraph, line feed", "a\nb|", "a\nb\n|"},
        {"new document", "b|", "b\n|"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        testing::MarkedDocument document(test.before);
        EditPlan plan = EditorTypingCommands::contextualReturn(document.start.selection, document.source(),
                                                               test.inputting, document.spans,
                                                               ParseContext::documentStart());
        // Adopting comes between planning and applying because it reads the ending from the
        // document as it was before the edit.
        ASSERT_TRUE(document.path().apply(EditorLineEndings::adopting(std::move(plan), document.source())));
        EXPECT_EQ(document.caretText(), test.after);
    }
}

// Line feeds in several edits of one plan: the selection after follows the
// longer endings of the edits before it; a CR LF already in a replacement stays.
TEST(EditorLineEndingsTests, AdoptingMovesTheSelectionWithTheLongerEndings) {
    // The edits run from the end of the text to its start, while the selection counts bytes after
    // all of them. There the two line feeds of the last edit lie at 1 and 2, and the one in "x\ny"
    // lies at 12.
    const EditPlan plan{{testing::edit(8, 9, "x\ny"), testing::edit(4, 4, "\r\n"), testing::edit(1, 2, "\n\n")},
                        EditorSelection(3, 13), UndoCoalescingClass::structural,
                        EditorEditPresentationIntent::authoredLineBreaks};
    const EditPlan crlf = EditorLineEndings::adopting(plan, bytes("\r\n"));
    EXPECT_EQ(crlf.edits, (std::vector<ByteEdit>{testing::edit(8, 9, "x\r\ny"), testing::edit(4, 4, "\r\n"),
                                                 testing::edit(1, 2, "\r\n\r\n")}));
    // The anchor 3 follows two lengthened breaks and becomes 5. The focus 13 follows three and
    // becomes 16. The replacement that was already CR LF adds nothing.
    EXPECT_EQ(crlf.selectionAfter, EditorSelection(5, 16));
    EXPECT_EQ(crlf.coalescing, plan.coalescing);
    EXPECT_EQ(crlf.presentationIntent, plan.presentationIntent);

    // A lone CR is as long as a line feed, so the replacement changes but no offset moves.
    const EditPlan cr = EditorLineEndings::adopting(plan, bytes("\r"));
    EXPECT_EQ(cr.edits.front(), testing::edit(8, 9, "x\ry"));
    EXPECT_EQ(cr.selectionAfter, plan.selectionAfter);
    EXPECT_EQ(EditorLineEndings::adopting(plan, bytes("\n")), plan);
}

} // namespace
} // namespace velto
