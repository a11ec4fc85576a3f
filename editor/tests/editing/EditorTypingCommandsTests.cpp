/*
 * Checks the planners behind Return, the deletion keys and literal typing. The tables write the
 * caret as a bar in the text; a test parses that text into spans, asks a planner for a plan, and
 * in most cases applies the plan through the edit path and compares the marked result. Planners
 * only compute edits and a selection, so spans and offsets must belong to the text as it stands
 * when the plan is made. Several cases differ only in the inputting range, which tells a marker
 * still being typed from one that was already there.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/editing/EditorTypingCommands.hpp"
#include "editor/tests/editing/EditingTestSupport.hpp"
#include "editor/tests/editing/TypingTestSupport.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto {
namespace {

using EditorTypingCommands::LiteralDeletionDirection;
using testing::EditingDocument;
using testing::marked;
using testing::withCaret;

// The inputting range, relative to the caret.
struct Inputting {
    // Both ends are signed because the range normally starts before the caret: -3 and 0 stand for
    // the three bytes just before it.
    int64_t fromCaret;
    int64_t toCaret;
};

// Adds in signed arithmetic and converts back, so caret 3 with -3 and 0 gives bytes 0 to 3. The
// caller must keep both sums at zero or above, since a negative one would wrap to a huge offset.
// No relative range stays no range.
std::optional<ByteRange> inputtingAt(std::optional<Inputting> relative, uint64_t caret) {
    if (!relative) return std::nullopt;
    return ByteRange{static_cast<uint64_t>(static_cast<int64_t>(caret) + relative->fromCaret),
                     static_cast<uint64_t>(static_cast<int64_t>(caret) + relative->toCaret)};
}

TEST(EditorTypingCommandsTests, LinePrefixes) {
    using Prefix = EditorTypingCommands::LinePrefix;
    struct Case {
        const char* label;
        std::string text;
        // May lie anywhere on the line, even inside the indentation or a marker; the prefix
        // returned describes the whole line either way.
        uint64_t offset;
        Prefix expected;
    };
    // Fills the three fields that the cases share. Fields left alone keep their defaults, which is
    // how a case states that the line has no quote, list, heading or task marker.
    auto prefixOf = [](uint64_t lineStart, ByteRange indent, uint64_t contentStart) {
        Prefix prefix;
        prefix.lineStart = lineStart;
        prefix.indent = indent;
        prefix.contentStart = contentStart;
        return prefix;
    };
    std::vector<Case> cases;
    {
        // The line starts at 4, after "abc\n". The first quote marker takes its following space, 6
        // to 8, but the second is followed by a tab and covers only its own byte, 8 to 9. The tab
        // at 9 belongs to no marker, and the bullet with both its spaces runs from 10 to 13, where
        // the content starts.
        Prefix p = prefixOf(4, {4, 6}, 12);
        p.quotes = {{6, 8}, {8, 9}};
        p.listMarker = ByteRange{10, 13};
        p.contentStart = 13;
        cases.push_back({"quotes and bullet", "abc\n  > >\t-  item", 15, p});
    }
    {
        // The list marker "12) " takes bytes 0 to 4 and the box with its space takes 4 to 8.
        // Number and delimiter are kept apart so that the next item can count up and still use the
        // same delimiter. An uppercase X is accepted as a checked box.
        Prefix p = prefixOf(0, {0, 0}, 0);
        p.listMarker = ByteRange{0, 4};
        p.ordinalValue = 12;
        p.ordinalDelimiter = ')';
        p.taskMarker = ByteRange{4, 8};
        p.contentStart = 8;
        cases.push_back({"ordered task", "12) [X] done", 3, p});
    }
    {
        // The offset 0 lies in the indentation, yet the heading marker after it is still found; it
        // covers the three hashes and the space, 1 to 5.
        Prefix p = prefixOf(0, {0, 1}, 5);
        p.headingMarker = ByteRange{1, 5};
        cases.push_back({"heading", " ### Title", 0, p});
    }
    // This and the next three lines look like markers but are plain text under CommonMark: a
    // heading needs a space after at most six hashes, an ordinal has at most nine digits, and a
    // bullet needs a blank after it. Their content therefore starts at 0.
    cases.push_back({"hash without space", "#Title", 2, prefixOf(0, {0, 0}, 0)});
    cases.push_back({"seven hashes", "####### x", 0, prefixOf(0, {0, 0}, 0)});
    cases.push_back({"ten digits", "1234567890. x", 0, prefixOf(0, {0, 0}, 0)});
    cases.push_back({"bullet without space", "-x", 0, prefixOf(0, {0, 0}, 0)});
    cases.push_back({"plain text", "  text", 6, prefixOf(0, {0, 2}, 2)});
    {
        // A tab serves as the gap after a marker just as a space does, and is counted as part of
        // the marker.
        Prefix p = prefixOf(0, {0, 0}, 2);
        p.listMarker = ByteRange{0, 2};
        cases.push_back({"bullet then tab", "-\titem", 3, p});
    }
    {
        Prefix p = prefixOf(0, {0, 0}, 3);
        p.listMarker = ByteRange{0, 3};
        p.ordinalValue = 7;
        p.ordinalDelimiter = '.';
        cases.push_back({"ordinal then tab", "7.\t", 3, p});
    }
    {
        // A box must be followed by a blank to be a task marker. Here the text ends at the
        // bracket, so the content starts at 2, right after the bullet, and the box is ordinary
        // text.
        Prefix p = prefixOf(0, {0, 0}, 6);
        p.listMarker = ByteRange{0, 2};
        p.contentStart = 2;
        cases.push_back({"box without space is content", "- [ ]", 5, p});
    }
    {
        // Nine digits is the longest ordinal allowed, the counterpart of the ten digit case above.
        // Nine digits, the dot and the space make a marker of 11 bytes.
        Prefix p = prefixOf(0, {0, 0}, 10);
        p.listMarker = ByteRange{0, 11};
        p.ordinalValue = 999999999;
        p.ordinalDelimiter = '.';
        p.contentStart = 11;
        cases.push_back({"nine digits", "999999999. x", 0, p});
    }
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        BufferMarkdownSource source(testing::bytes(test.text));
        EXPECT_EQ(EditorTypingCommands::prefix(test.offset, source), test.expected);
    }
}

struct KeyCase {
    const char* label;
    const char* before;
    const char* after;
    // Without a range the planner has to treat the markers around the caret as existing text, not
    // as something the user is typing.
    std::optional<Inputting> inputting = std::nullopt;
};

// Applies the Return planner through the edit path over the parsed text.
void checkReturn(const KeyCase& test) {
    SCOPED_TRACE(test.label);
    testing::MarkedDocument document(test.before);
    // Copied before the plan is applied, since the inputting range has to be resolved against the
    // caret in the text that was parsed.
    const EditorSelection start = document.start.selection;
    EditPlan plan = EditorTypingCommands::contextualReturn(start, document.source(),
                                                           inputtingAt(test.inputting, start.focus), document.spans,
                                                           ParseContext::documentStart());
    // Return has to be structural in every case, including a plain paragraph, so that it does not
    // merge into the typing step before it.
    EXPECT_EQ(plan.coalescing, UndoCoalescingClass::structural);
    ASSERT_TRUE(document.path().apply(plan)) << "plan refused";
    ASSERT_TRUE(document.path().selection().isCaret());
    // Compares text and caret together, so a plan with the right edit but a misplaced caret fails
    // too.
    EXPECT_EQ(document.caretText(), test.after);
}

// The new line repeats the quote and list markers with their own spacing, but a heading passes on
// only its indentation. Ordinals count up by value, so "007." is followed by "8." and "9)" by
// "10)", and a checked box is followed by an empty one. A selection is replaced by a bare line
// break with no marker. With the caret among leading spaces, the space before it stays on the old
// line and is not copied.
TEST(EditorTypingCommandsTests, ReturnContinuesPrefixes) {
    const std::vector<KeyCase> cases = {
        {"bullet item", "- item|", "- item\n- |"},
        {"star bullet with wide gap", "*   item|", "*   item\n*   |"},
        {"ordered item", "3. three|", "3. three\n4. |"},
        {"nine becomes ten", "9) nine|", "9) nine\n10) |"},
        {"zero padded", "007. x|", "007. x\n8. |"},
        {"checked task", "- [x] done|", "- [x] done\n- [ ] |"},
        {"two quote levels", "> > quoted|", "> > quoted\n> > |"},
        {"quoted list item", "> - a|", "> - a\n> - |"},
        {"heading keeps indentation only", "  ## Title|", "  ## Title\n  |"},
        {"item split in the middle", "- ab|cd", "- ab\n- |cd"},
        {"plain paragraph", "text|", "text\n|"},
        {"hash without space", "#Title|", "#Title\n|"},
        {"ten digit number", "1234567890. x|", "1234567890. x\n|"},
        {"selection is replaced", "- a|bc|", "- a\n|"},
        {"caret among spaces", "text\n |  ", "text\n \n|  "},
    };
    for (const KeyCase& test : cases) checkReturn(test);
}

// Return on a line that holds only markers removes the innermost one instead of repeating it. A
// nested bullet moves out to its parent's level and a line of spaces is just emptied, both without
// adding a line break. An empty top-level bullet or quote line becomes an empty line with the
// caret on the one after it.
TEST(EditorTypingCommandsTests, ReturnEndsEmptyItemsAndQuotes) {
    const std::vector<KeyCase> cases = {
        {"bare bullet", "- |", "\n|"},
        {"bare bullet after an item", "- a\n- |", "- a\n\n|"},
        {"nested bullet outdents", "- a\n    - |", "- a\n- |"},
        // Leaving a quote or a quoted list keeps a separator line, so that
        // text typed next does not continue the paragraph above lazily.
        {"bullet inside a quote", "> - |", ">\n> |"},
        {"bullet after a quoted item", "> - a\n> - |", "> - a\n>\n> |"},
        {"empty quote line", "> a\n> |", "> a\n\n|"},
        {"inner quote level", "> > a\n> > |", "> > a\n>\n> |"},
        {"indented quote", "  > a\n  > |", "  > a\n\n|"},
        {"empty task item", "- [ ] |", "\n|"},
        {"line of spaces", "text\n\n   |", "text\n\n|"},
    };
    for (const KeyCase& test : cases) checkReturn(test);
}

// The empty quote line left by Return: the text typed next is a paragraph
// after the quote, not a line of it.
TEST(EditorTypingCommandsTests, TextTypedAfterLeavingAQuoteIsOutsideIt) {
    const struct {
        const char* label;
        const char* before;
        // The container that the typed text must not end up in. For the quoted list that is the
        // list item only, as the caret stays inside the quote.
        MarkdownKindCategory container;
    } cases[] = {
        {"quote", "> line\n> |", MarkdownKindCategory::blockQuote},
        {"quoted list", "> - a\n> - |", MarkdownKindCategory::listItem},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        testing::MarkedDocument document(test.before);
        EditorEditPath& path = document.path();
        ASSERT_TRUE(path.apply(EditorTypingCommands::contextualReturn(document.start.selection, document.source(),
                                                                      std::nullopt, document.spans,
                                                                      ParseContext::documentStart())));
        // Taken before the insertion, so it is the offset where the new text begins.
        const uint64_t typed = path.selection().focus;
        ASSERT_TRUE(path.apply(EditorTypingCommands::literalInsertion(testing::bytes("next"), path.selection(),
                                                                      UndoCoalescingClass::typing,
                                                                      EditorEditPresentationIntent::none)));
        for (const SyntaxSpan& span : testing::parsedSpans(document.source())) {
            // Spans that carry a role are skipped, as are other kinds; the check is on the extent
            // of the container itself.
            if (span.role || span.kind.category() != test.container) continue;
            // A container may end at the insertion point but not reach past it. Lazy continuation
            // would stretch it over "next" and push its end beyond this offset.
            EXPECT_LE(span.range.upperBound, typed) << document.document.text();
        }
    }
}

// At the end of the last heading line the break goes after the underline, because a break right
// there would put an empty line between the text and its underline and undo the heading. Anywhere
// else, such as inside the text or at the end of an earlier heading line, Return splits at the
// caret. In "text\n\n---" the blank line makes the hyphens a rule, so nothing is skipped. The CR
// LF case still gains a plain line feed, because this test applies the plan without adopting the
// document's ending.
TEST(EditorTypingCommandsTests, ReturnAfterASetextHeadingStartsAParagraph) {
    const std::vector<KeyCase> cases = {
        {"equals underline", "APT|\n===", "APT\n===\n|"},
        {"hyphen underline", "Title|\n---\n", "Title\n---\n|\n"},
        {"paragraph after", "APT|\n===\n\nnext", "APT\n===\n|\n\nnext"},
        {"two lines of heading text", "A\nB|\n===", "A\nB\n===\n|"},
        {"underline with trailing blanks", "APT|\n===  \n", "APT\n===  \n|\n"},
        {"carriage return after the underline", "APT|\r\n===\r\n", "APT\r\n===\n|\r\n"},
        {"first of two heading lines splits", "A|\nB\n===", "A\n|\nB\n==="},
        {"inside the heading text", "AP|T\n===", "AP\n|T\n==="},
        {"at the end of the underline", "APT\n===|", "APT\n===\n|"},
        {"paragraph before a rule", "text|\n\n---", "text\n|\n\n---"},
    };
    for (const KeyCase& test : cases) checkReturn(test);
}

// Inside code a leading hyphen is content, so no list marker is repeated. A three backtick fence
// gets a closing partner only while it is being typed and has none yet; in "a\n\n```|\n\nb" that
// keeps the paragraph "b" from being swallowed by the open block. The indentation of the fence is
// repeated on the caret line and on the closing line. The nine bytes of "``` swift" show that the
// inputting range may include the info string.
TEST(EditorTypingCommandsTests, ReturnInCodeAndFences) {
    const std::vector<KeyCase> cases = {
        {"fenced code", "```\n- code|\n```\n", "```\n- code\n|\n```\n"},
        {"indented code", "para\n\n    - code|", "para\n\n    - code\n|"},
        {"fence just typed", "```|", "```\n|\n```", Inputting{-3, 0}},
        {"fence with info string", "``` swift|", "``` swift\n|\n```", Inputting{-9, 0}},
        {"indented fence just typed", "text\n\n  ```|", "text\n\n  ```\n  |\n  ```", Inputting{-3, 0}},
        {"fence before a paragraph", "a\n\n```|\n\nb", "a\n\n```\n|\n```\n\nb", Inputting{-3, 0}},
        {"fence already closed", "```|\n\n```", "```\n|\n\n```", Inputting{-3, 0}},
        {"fence not being typed", "```|", "```\n|"},
        {"four backticks", "````|", "````\n|", Inputting{-4, 0}},
    };
    for (const KeyCase& test : cases) checkReturn(test);
}

// The pair is dropped and the line broken in its place: in "a *|* b" the caret is at 3, the range
// is 2 to 4, and both stars go. It has to be made of marker characters with the caret exactly in
// the middle; two stars before and one after are kept as text.
TEST(EditorTypingCommandsTests, ReturnSplitsAnEmptyPairBeingTyped) {
    const std::vector<KeyCase> cases = {
        {"stars", "a *|* b", "a \n| b", Inputting{-1, 1}},
        {"backticks", "a `|` b", "a \n| b", Inputting{-1, 1}},
        {"four stars", "a **|** b", "a \n| b", Inputting{-2, 2}},
        {"caret off the middle", "a **|* b", "a **\n|* b", Inputting{-2, 1}},
        {"not markers", "a x|x b", "a x\n|x b", Inputting{-1, 1}},
    };
    for (const KeyCase& test : cases) checkReturn(test);
}

// The fence opened before the parsed window: its first line seen here is no opening.
TEST(EditorTypingCommandsTests, ReturnLeavesAFenceOpenedBeforeTheWindow) {
    auto start = marked("```|");
    EditingDocument document(start.text);
    // Parsed on its own, this text looks like an opening fence. Only the context passed to the
    // planner says otherwise.
    auto spans = testing::parsedSpans(*document.source);
    ParseContext context;
    context.entryOffset = 0;
    // States that a fenced code block is already open where the text begins, so these backticks
    // close it.
    context.entryState.openLeaf = ParserState::OpenLeaf{MarkdownKindCategory::fencedCodeBlock, 0, 1, 4};
    EditPlan plan = EditorTypingCommands::contextualReturn(start.selection, *document.source, ByteRange{0, 3},
                                                           spans, context);
    // The same text and inputting range as a fence just typed, which would gain a closing line;
    // here the plan holds one edit, the line break at the caret.
    EXPECT_EQ(plan.edits, (std::vector<ByteEdit>{testing::edit(3, 3, "\n")}));
}

// Typing the closing fence on the line above the fence that Return put
// there steps over it: one block, closed once.
TEST(EditorTypingCommandsTests, TypedClosingFenceStepsOverTheInsertedOne) {
    const struct {
        const char* label;
        const char* before;
        // The character about to be typed, not yet in the text. The plan has to account for it as
        // well as for the fence on the next line.
        const char* typed;
        const char* after; // nothing when the typing is literal
    } cases[] = {
        {"third backtick", "```python\ncode\n``|\n```", "`", "```python\ncode\n```|"},
        {"text after the block", "```\nx\n``|\n```\n\nmore", "`", "```\nx\n```|\n\nmore"},
        {"tildes", "~~~\nx\n~~|\n~~~\n", "~", "~~~\nx\n~~~|\n"},
        {"indented block", "  ```\n  x\n  ``|\n  ```", "`", "  ```\n  x\n  ```|"},
        {"carriage returns", "```\r\nx\r\n``|\r\n```\r\n", "`", "```\r\nx\r\n```|\r\n"},
        {"line not yet a fence", "```\nx\n`|\n```", "`", nullptr},
        {"other character", "```\nx\n``|\n```", "a", nullptr},
        {"next line is code", "```\nx\n``|\nmore\n```", "`", nullptr},
        {"longer fence stays content", "````\nx\n``|\n```\n````", "`", nullptr},
        {"caret before the line end", "```\nx\n|``\n```", "`", nullptr},
        {"outside a block", "``|\n```\nx\n```", "`", nullptr},
    };
    // The step over needs an open block, the caret at the end of its line, a typed character that
    // completes the fence, and a line right below that closes the block. In a block opened by four
    // backticks a line of three is content, so there is nothing to step over.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        testing::MarkedDocument document(test.before);
        auto plan = EditorTypingCommands::closingFenceStepOver(testing::bytes(test.typed), document.start.selection,
                                                               document.source(), document.spans);
        // No plan means that the caller inserts the character as ordinary typing.
        if (!test.after) {
            EXPECT_FALSE(plan);
            continue;
        }
        ASSERT_TRUE(plan);
        ASSERT_TRUE(document.path().apply(*plan));
        EXPECT_EQ(document.caretText(), test.after);
        const auto after = testing::parsedSpans(document.source());
        // Parsing again guards against a leftover fence line, which would open a second block
        // below the first.
        EXPECT_EQ(std::ranges::count_if(after, [](const SyntaxSpan& span) {
                      return !span.role && span.kind.category() == MarkdownKindCategory::fencedCodeBlock;
                  }),
                  1);
    }
}

struct DeleteCase {
    const char* label;
    const char* before;
    LiteralDeletionDirection direction;
    // The outer optional is about the plan itself: an empty string would mean a plan that leaves
    // no text, whereas no value means there is nothing to delete.
    std::optional<const char*> after; // nothing: no plan
    std::optional<Inputting> inputting = std::nullopt;
};

// Backspace at an empty item removes the marker as a unit. After another item the line goes too,
// while inside a quote the quote marker stays. Inside code, or with text in the item, one
// character is deleted. An empty pair goes whole if it is one or two stars a side, but of the four
// backticks only one is removed. Deleting forward at an empty bullet takes the line feed and joins
// the next line, and word deletion follows its destination without regard to the pair.
TEST(EditorTypingCommandsTests, DeletionKeys) {
    using enum LiteralDeletionDirection;
    const std::vector<DeleteCase> cases = {
        {"backspace in text", "ab|c", backwardCharacter, "a|c"},
        {"forward in text", "ab|c", forwardCharacter, "ab|"},
        {"nothing at the start", "|abc", backwardCharacter, std::nullopt},
        {"selection", "a|bc|d", backwardCharacter, "a|d"},
        {"empty bullet after an item", "- a\n- |", backwardCharacter, "- a|"},
        {"empty bullet on the first line", "- |", backwardCharacter, "|"},
        {"indented bullet on the first line", "  - |", backwardCharacter, "|"},
        {"empty ordered item", "1. a\n2. |", backwardCharacter, "1. a|"},
        {"empty bullet in a quote", "> - a\n> - |", backwardCharacter, "> - a\n> |"},
        {"forward at an empty bullet", "- a\n- |\nb", forwardCharacter, "- a\n- |b"},
        {"bullet with text", "- a|", backwardCharacter, "- |"},
        {"empty bullet in code", "```\n- |\n```", backwardCharacter, "```\n-|\n```"},
        {"empty pair backward", "a *|* b", backwardCharacter, "a | b", Inputting{-1, 1}},
        {"empty pair forward", "a ``|`` b", forwardCharacter, "a ``|` b", Inputting{-2, 2}},
        {"four stars", "a **|** b", forwardCharacter, "a | b", Inputting{-2, 2}},
        {"word deletion ignores the pair", "a *|* b", backwardWord, "|* b", Inputting{-1, 1}},
    };
    for (const DeleteCase& test : cases) {
        SCOPED_TRACE(test.label);
        auto start = marked(test.before);
        EditingDocument document(start.text);
        EditorEditPath& path = document.editPath();
        path.moveSelection(start.selection);
        auto spans = testing::parsedSpans(*document.source);
        uint64_t caret = start.selection.focus;
        // Stands in for the caller, which works out where a plain deletion would end. The planner
        // uses this destination when no special rule applies. At offset 0 it equals the caret, so
        // the range is empty and no plan is expected.
        uint64_t destination = caret;
        if (test.direction == backwardCharacter) destination = caret > 0 ? caret - 1 : 0;
        if (test.direction == forwardCharacter) destination = caret + 1;
        if (test.direction == backwardWord) destination = 0;
        auto plan = EditorTypingCommands::contextualDeletion(start.selection, *document.source, test.direction,
                                                             destination, spans, true,
                                                             inputtingAt(test.inputting, caret), std::nullopt, {});
        // Checked before the plan is read, so a missing plan stops the test instead of being
        // dereferenced.
        ASSERT_EQ(plan.has_value(), test.after.has_value());
        if (!plan) continue;
        EXPECT_EQ(plan->coalescing, UndoCoalescingClass::deletion);
        EXPECT_EQ(plan->presentationIntent, EditorEditPresentationIntent::none);
        ASSERT_TRUE(path.apply(*plan));
        EXPECT_EQ(withCaret(document.text(), path.selection().focus), *test.after);
    }
}

// With the backticks hidden, a deletion key at the edge of the span has to act on the character
// the user sees and not on the backtick beside the caret.
TEST(EditorTypingCommandsTests, InlineCodeCharactersDeleteAsVisible) {
    // "a `code` b": the span 2..8, content 3..7.
    const EditorInlineCodePresentation code{{2, 8}, {2, 3}, {3, 7}, {3, 7}, {7, 8}};
    // A span whose content range is empty: with no visible character to take, the deletion falls
    // back to the literal byte, here the backtick at 3.
    const EditorInlineCodePresentation empty{{2, 4}, {2, 3}, {3, 3}, {3, 3}, {3, 4}};
    struct Case {
        const char* label;
        uint64_t caret;
        LiteralDeletionDirection direction;
        // The visible destination and the literal one are passed separately. From caret 8 the
        // literal one is 7, the closing backtick, while a visible destination of 6 takes the "e"
        // at 6 to 7. Destination 3 would empty the content, so the whole span 2 to 8 goes and no
        // bare backticks stay behind.
        uint64_t visibleDestination;
        EditorInlineCodePresentation presentation;
        ByteRange deleted;
    };
    using enum LiteralDeletionDirection;
    const std::vector<Case> cases = {
        {"backward one character", 8, backwardCharacter, 6, code, {6, 7}},
        {"backward the last character", 8, backwardCharacter, 3, code, {2, 8}},
        {"forward one character", 2, forwardCharacter, 4, code, {3, 4}},
        {"forward the last character", 2, forwardCharacter, 7, code, {2, 8}},
        {"destination outside falls back", 8, backwardCharacter, 8, code, {7, 8}},
        {"no visible content falls back", 4, backwardCharacter, 3, empty, {3, 4}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EditingDocument document("a `code` b");
        const uint64_t literal = test.direction == backwardCharacter ? test.caret - 1 : test.caret + 1;
        auto plan = EditorTypingCommands::contextualDeletion(
            EditorSelection::caret(test.caret), *document.source, test.direction, literal, {}, true, std::nullopt,
            test.visibleDestination, std::span<const EditorInlineCodePresentation>(&test.presentation, 1));
        ASSERT_TRUE(plan.has_value());
        ASSERT_EQ(plan->edits.size(), 1u);
        EXPECT_EQ(plan->edits[0].replacedRange, test.deleted);
        // Deleting forward also ends at the lower bound: from caret 2 the "c" at 3 to 4 goes and
        // the caret moves to 3, inside the backticks.
        EXPECT_EQ(plan->selectionAfter, EditorSelection::caret(test.deleted.lowerBound));
    }
}

// An image counts as one character for the character keys. If it is all that a link contains, the
// link goes with it, since what remained would be a link without content; with other text in the
// link, only the image goes.
TEST(EditorTypingCommandsTests, ImagesAndTheirLinksDeleteWhole) {
    struct Case {
        const char* label;
        const char* before;
        LiteralDeletionDirection direction;
        // When this is off, images have no special treatment and Backspace removes just the
        // closing parenthesis.
        bool visualAtoms;
        const char* after;
    };
    using enum LiteralDeletionDirection;
    const std::vector<Case> cases = {
        {"backspace after an image alone in a link", "[![a](b)|](c) x", backwardCharacter, true, "| x"},
        {"backspace after that link", "[![a](b)](c)| x", backwardCharacter, true, "| x"},
        {"link that is the whole paragraph", "[![a](b)|](c)", backwardCharacter, true, "|"},
        {"delete before that link", "y |[![a](b)](c)", forwardCharacter, true, "y |"},
        {"link with text keeps the link", "[![a](b)| t](c)", backwardCharacter, true, "[| t](c)"},
        {"bare image", "x ![a](b)| y", backwardCharacter, true, "x | y"},
        {"bare image forward", "x |![a](b) y", forwardCharacter, true, "x | y"},
        {"without visual atoms", "x ![a](b)| y", backwardCharacter, false, "x ![a](b| y"},
        {"word deletion is literal", "x ![a](b)| y", backwardWord, true, "| y"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        auto start = marked(test.before);
        EditingDocument document(start.text);
        auto spans = testing::parsedSpans(*document.source);
        const uint64_t caret = start.selection.focus;
        // The destination is one byte away for the character keys, so a whole image disappears
        // only if the planner widens the range itself.
        uint64_t destination = caret + 1;
        if (test.direction == backwardCharacter) destination = caret - 1;
        if (test.direction == backwardWord) destination = 0;
        auto plan = EditorTypingCommands::contextualDeletion(start.selection, *document.source, test.direction,
                                                             destination, spans, test.visualAtoms, std::nullopt,
                                                             std::nullopt, {});
        ASSERT_TRUE(plan.has_value());
        ASSERT_TRUE(document.editPath().apply(*plan));
        EXPECT_EQ(withCaret(document.text(), document.editPath().selection().focus), test.after);
    }
}

TEST(EditorTypingCommandsTests, LiteralPlans) {
    // The selection ends are given in falling order, so the planner has to sort them into the
    // range 4 to 7. Three bytes go in at 4, which puts the caret at 4 + 3 = 7.
    EditPlan inserted = EditorTypingCommands::literalInsertion(testing::bytes("xyz"), EditorSelection(7, 4),
                                                               UndoCoalescingClass::typing,
                                                               EditorEditPresentationIntent::none);
    EXPECT_EQ(inserted, (EditPlan{{testing::edit(4, 7, "xyz")}, EditorSelection::caret(7), UndoCoalescingClass::typing,
                                  EditorEditPresentationIntent::none}));
    // A replacement keeps the selection the caller passes in and does not derive a caret from the
    // inserted length.
    EditPlan replaced = EditorTypingCommands::literalReplacement({1, 2}, testing::bytes("ab"), EditorSelection(1, 3),
                                                                 UndoCoalescingClass::structural);
    EXPECT_EQ(replaced.presentationIntent, EditorEditPresentationIntent::none);
    EXPECT_EQ(replaced.selectionAfter, EditorSelection(1, 3));

    BufferMarkdownSource source(testing::bytes("abcdef"));
    // The caret 40 is past the end of a six byte source and is clamped to 6, so the deletion
    // covers 2 to 6.
    auto clamped = EditorTypingCommands::literalDeletion(EditorSelection::caret(40), source, 2);
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->edits[0].replacedRange, (ByteRange{2, 6}));
    EXPECT_EQ(clamped->selectionAfter, EditorSelection::caret(2));
    // Clamped to 6, the caret meets its destination; the range is empty and no plan comes back.
    EXPECT_FALSE(EditorTypingCommands::literalDeletion(EditorSelection::caret(9), source, 6));
}

// Keystrokes typed through the edit path coalesce into one undo step.
TEST(EditorTypingCommandsTests, TypedKeystrokesAreOneUndoStep) {
    EditingDocument document("- item\n");
    EditorEditPath& path = document.editPath();
    // The insertions below read their position from the path, so the caret has to be set at the
    // end of "- item" first.
    path.moveSelection(EditorSelection::caret(6));
    for (char c : std::string(" more")) {
        ASSERT_TRUE(path.apply(EditorTypingCommands::literalInsertion({static_cast<uint8_t>(c)}, path.selection(),
                                                                      UndoCoalescingClass::typing,
                                                                      EditorEditPresentationIntent::none)));
    }
    // Parsed after the typing, because spans made from "- item" would not match the longer line
    // that Return now continues.
    auto spans = testing::parsedSpans(*document.source);
    ASSERT_TRUE(path.apply(EditorTypingCommands::contextualReturn(path.selection(), *document.source, std::nullopt,
                                                                  spans, ParseContext::documentStart())));
    ASSERT_TRUE(path.apply(EditorTypingCommands::literalInsertion(testing::bytes("x"), path.selection(),
                                                                  UndoCoalescingClass::typing,
                                                                  EditorEditPresentationIntent::none)));
    EXPECT_EQ(document.text(), "- item more\n- x\n");
    // Three steps: the five characters of " more" as one, the Return, and the "x". The structural
    // Return in between keeps the "x" from joining the earlier typing.
    EXPECT_EQ(path.history().undoDepth(), 3);
    // The break made by Return follows the 11 bytes of "- item more". The line feed at the end of
    // the document was there from the start and is not recorded as authored.
    EXPECT_EQ(path.authoredLineBreaks().offsets({0, 100}), (std::vector<uint64_t>{11}));

    // The first two undo the "x" and then the Return, which takes the repeated bullet along with
    // the line break.
    ASSERT_TRUE(path.undo().value());
    ASSERT_TRUE(path.undo().value());
    EXPECT_EQ(document.text(), "- item more\n");
    // One more undo removes all five characters at once and puts the caret back at 6, where the
    // typing began.
    ASSERT_TRUE(path.undo().value());
    EXPECT_EQ(document.text(), "- item\n");
    EXPECT_EQ(path.selection(), EditorSelection::caret(6));
}

} // namespace
} // namespace velto
