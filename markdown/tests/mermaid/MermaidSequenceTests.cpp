/*
 * Parses short sequence diagrams and compares the participants, messages and diagnostics with
 * expected values in full, source ranges included. The small builders below make those expected
 * values, and `parsed` puts the header in front of a body and returns the sequence. Ranges count
 * bytes from the start of the whole source, so the first body line begins at 16, and a line's
 * range takes in its newline if it has one. The last test runs a table of sources that must fail,
 * some under a lowered limit or scratch budget.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/tests/mermaid/MermaidTestSupport.hpp"

namespace velto {
namespace {

using namespace MermaidTest;
using Event = MermaidSequenceEvent;
using Kind = MermaidSequenceControlKind;
using Boundary = MermaidSequenceControlBoundary;

// The expected ranges in this file are written as plain numbers that build on this length, so a
// change to the header shifts all of them.
const std::string header = "sequenceDiagram\n"; // 16 bytes

MermaidParticipant participant(std::string id, std::string label, bool actor, MarkdownSourceRange at) {
    return MermaidParticipant{std::move(id), std::move(label), actor, at};
}

// The arrow flag is derived from the terminator: a cross and an open arrow count as arrows too,
// and only a plain line, as in `->`, leaves it false.
MermaidMessage message(std::string from, std::string to, std::string label, bool dotted,
                       MermaidMessageTerminator terminator, MarkdownSourceRange at) {
    bool arrow = terminator != MermaidMessageTerminator::line;
    return MermaidMessage(std::move(from), std::move(to), std::move(label), dotted, arrow, Event::message(terminator),
                          at);
}

// A control entry belongs to no participant, so sender and receiver stay empty and the label holds
// the text after the keyword.
MermaidMessage control(Kind kind, Boundary boundary, int64_t depth, std::string label, MarkdownSourceRange at) {
    return MermaidMessage({}, {}, std::move(label), false, false, Event::control(kind, boundary, depth), at);
}

// The source passed to the parser is the header followed by `body`, so callers leave the header
// out.
MermaidDiagram::Sequence parsed(const std::string& body) {
    MermaidParseResult result = parseWith(header + body);
    // An ASSERT cannot be used in a function that returns a value. On failure the test is marked
    // as failed and an empty sequence returned, which avoids reading a diagram that is not there.
    EXPECT_TRUE(result.succeeded()) << (result.diagnostics.empty() ? "" : result.diagnostics.front());
    if (!result.succeeded()) {
        return {};
    }
    // The sequence is copied out because `result`, which owns it, ends with this function.
    return *result.diagram->asSequence();
}

TEST(MermaidSequence, ArrowForms) {
    struct Case {
        const char* arrow;
        bool dotted;
        MermaidMessageTerminator terminator;
    };
    // Several forms contain others: `-->>` starts with `-->`, and `-->` holds `->` from its second
    // character. Matching a shorter form too early would leave part of the arrow in a name or lose
    // the dotted style, so each form is tested on its own.
    const std::vector<Case> cases = {
        {"-->>", true, MermaidMessageTerminator::arrow}, {"--x", true, MermaidMessageTerminator::cross},
        {"--)", true, MermaidMessageTerminator::openArrow}, {"-->", true, MermaidMessageTerminator::line},
        {"->>", false, MermaidMessageTerminator::arrow},  {"-x", false, MermaidMessageTerminator::cross},
        {"-)", false, MermaidMessageTerminator::openArrow}, {"->", false, MermaidMessageTerminator::line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrow);
        std::string line = std::string("Alice ") + c.arrow + " Bob: Hello there";
        MermaidDiagram::Sequence sequence = parsed(line);
        // The line is the whole body and has no newline, so its range is its own length: with
        // `-->>` that is 6 + 4 + 17 = 27 bytes from 16.
        const MarkdownSourceRange at = range(16, static_cast<int64_t>(line.size()));
        // Both participants come from the message alone, undeclared: the id doubles as the label,
        // and neither is an actor.
        EXPECT_EQ(sequence.participants,
                  (std::vector{participant("Alice", "Alice", false, at), participant("Bob", "Bob", false, at)}));
        EXPECT_EQ(sequence.messages,
                  std::vector{message("Alice", "Bob", "Hello there", c.dotted, c.terminator, at)});
    }
}

TEST(MermaidSequence, ParticipantsAndDeclarations) {
    // Lines: 16 "participant B as \"The B\"\n" (25), 41 "A->>B: hi\n" (10),
    // 51 "actor A as Al\n" (14), 65 "participant A\n" (14), 79 "B-->>A:" (7).
    MermaidDiagram::Sequence sequence =
        parsed("participant B as \"The B\"\nA->>B: hi\nactor A as Al\nparticipant A\nB-->>A:");
    // Participants keep the order of first appearance, B before A, but take the range of the last
    // statement that names them, here the message at 79. The later `participant A` replaces the
    // label "Al" with "A" yet does not undo the actor flag. Being used in a message leaves B's
    // label alone.
    EXPECT_EQ(sequence.participants,
              (std::vector{participant("B", "The B", false, range(79, 7)), participant("A", "A", true, range(79, 7))}));
    // Declarations add no entry to the message list. The text after the colon may be empty, but
    // the colon itself is required.
    EXPECT_EQ(sequence.messages,
              (std::vector{message("A", "B", "hi", false, MermaidMessageTerminator::arrow, range(41, 10)),
                           message("B", "A", "", true, MermaidMessageTerminator::arrow, range(79, 7))}));
}

TEST(MermaidSequence, NotesActivationsAndAutonumber) {
    // Lines: 16 "autonumber\n" (11), 27 "Note over A, B: both\n" (21),
    // 48 "Note left of A:\n" (16), 64 "activate A\n" (11), 75 "deactivate  A" (13).
    MermaidDiagram::Sequence sequence =
        parsed("autonumber\nNote over A, B: both\nNote left of A:\nactivate A\ndeactivate  A");
    // Being named in a note is enough to create a participant. A is named last by `deactivate` at
    // 75, while B appears only in the note at 27, so their ranges differ.
    EXPECT_EQ(sequence.participants,
              (std::vector{participant("A", "A", false, range(75, 13)), participant("B", "B", false, range(27, 21))}));
    // Notes, activations and autonumber share the message list with the arrows, in source order. A
    // note over two names runs from the first to the second; a note or activation with one name
    // uses it at both ends. The two spaces in `deactivate  A` are skipped but still count towards
    // its 13 bytes.
    EXPECT_EQ(sequence.messages,
              (std::vector{
                  MermaidMessage({}, {}, {}, false, false, Event::autonumber(), range(16, 11)),
                  MermaidMessage("A", "B", "both", false, false, Event::note(MermaidNotePosition::over, {"A", "B"}),
                                 range(27, 21)),
                  MermaidMessage("A", "A", "", false, false, Event::note(MermaidNotePosition::left, {"A"}),
                                 range(48, 16)),
                  MermaidMessage("A", "A", "", false, false, Event::activation("A", true), range(64, 11)),
                  MermaidMessage("A", "A", "", false, false, Event::activation("A", false), range(75, 13)),
              }));
}

TEST(MermaidSequence, ControlBlocksCarryTheirDepth) {
    // Lines: 16 "loop Every minute\n" (18), 34 "alt ok\n" (7), 41 "A->B: x\n" (8),
    // 49 "else\n" (5), 54 "par\n" (4), 58 "and  two\n" (9), 67 "end\n" (4), 71 "end\n" (4), 75 "end" (3).
    MermaidDiagram::Sequence sequence = parsed("loop Every minute\nalt ok\nA->B: x\nelse\npar\nand  two\nend\nend\nend");
    // `else` and `and` carry the kind and depth of the block they divide, and each `end` takes
    // those of the innermost open block, so the three closing lines step through 2, 1, 0. A block
    // keyword without text gives an empty label, and the extra space in `and  two` is not part of
    // it.
    EXPECT_EQ(sequence.messages,
              (std::vector{
                  control(Kind::loop, Boundary::start, 0, "Every minute", range(16, 18)),
                  control(Kind::alt, Boundary::start, 1, "ok", range(34, 7)),
                  message("A", "B", "x", false, MermaidMessageTerminator::line, range(41, 8)),
                  control(Kind::alt, Boundary::alternate, 1, "", range(49, 5)),
                  control(Kind::par, Boundary::start, 2, "", range(54, 4)),
                  control(Kind::par, Boundary::alternate, 2, "two", range(58, 9)),
                  control(Kind::par, Boundary::end, 2, "", range(67, 4)),
                  control(Kind::alt, Boundary::end, 1, "", range(71, 4)),
                  control(Kind::loop, Boundary::end, 0, "", range(75, 3)),
              }));
}

// Errors tied to a statement carry that statement's range; those about the diagram as a whole,
// such as no participants or too many primitives, carry the zero range. An unclosed block is
// reported at the innermost one: in the second case that is `loop` at 34, not `opt` at 24.
// Keywords are case-sensitive, so a lower-case `note` is read as a message and fails for want of
// an arrow. For `participant 1x as "a` the unbalanced quote is reported before the invalid
// identifier.
TEST(MermaidSequence, Diagnostics) {
    // Each entry gives a name, a source and the expected diagnostic, then optionally a function
    // that lowers a limit and a scratch budget. The two numbers in `limit` are the amount reached
    // and the amount allowed, so 2, 1 means a second item where one is permitted. The last two
    // cases set the budget one short of a charge. A needs 324 + 193 = 517 and gets 516; with both
    // participants paid, 2 * 193 = 386, the message needs 903 and gets 902. These sums change
    // whenever the parser's charges change.
    expectFailures({
        {"only autonumber", header + "autonumber", syntax("Sequence diagram has no participants", MarkdownSourceRange::zero)},
        {"block left open", header + "A->B: x\nopt maybe\nloop", syntax("Unclosed Mermaid sequence control block",
                                                                        range(34, 4))},
        {"receiver with a plus sign", header + "A->>+B: x", syntax("Unsupported Mermaid sequence message", range(16, 9))},
        {"no arrow", header + "A B: x", syntax("Unsupported Mermaid sequence message", range(16, 6))},
        {"no colon", header + "A->B", syntax("Unsupported Mermaid sequence statement", range(16, 4))},
        {"lower-case note is a message", header + "note over A: x",
         syntax("Unsupported Mermaid sequence message", range(16, 14))},
        {"activate alone", header + "activate", syntax("Unsupported Mermaid sequence statement", range(16, 8))},
        {"activate two names", header + "activate A B", syntax("Activation requires one participant", range(16, 12))},
        {"note without colon", header + "Note over A", syntax("Mermaid note requires text after `:`", range(16, 11))},
        {"note position", header + "Note above A: x", syntax("Unsupported Mermaid note position", range(16, 15))},
        {"left of two participants", header + "Note left of A, B: x",
         syntax("Malformed Mermaid note participants", range(16, 20))},
        {"trailing comma", header + "Note over A,: x", syntax("Malformed Mermaid note participants", range(16, 15))},
        {"over three participants", header + "Note over A,B,C: x",
         syntax("Malformed Mermaid note participants", range(16, 18))},
        {"duplicate autonumber", header + "autonumber\nA->B: x\nautonumber",
         syntax("Duplicate Mermaid autonumber", range(35, 10))},
        {"unexpected end", header + "A->B: x\nend", syntax("Unexpected Mermaid sequence `end`", range(24, 3))},
        {"else inside loop", header + "loop\nelse", syntax("Mermaid `else` is outside its matching block", range(21, 4))},
        {"and inside alt", header + "alt\nand x", syntax("Mermaid `and` is outside its matching block", range(20, 5))},
        {"else outside any block", header + "else", syntax("Mermaid `else` is outside its matching block", range(16, 4))},
        {"invalid participant", header + "participant 1x", syntax("Invalid Mermaid participant identifier",
                                                                  range(16, 14))},
        {"alias label problems come first", header + "participant 1x as \"a",
         syntax("Unbalanced quoted Mermaid label", range(16, 20))},
        {"unsupported escape in a message", header + "A->B: \"a\\tb\"",
         syntax("Unsupported escape in Mermaid label", range(16, 12))},
        {"directive word", header + "accDescr something", syntax("Unsupported Mermaid directive: accDescr",
                                                                 range(16, 18))},
        {"directive word with a colon is not one", header + "accTitle: x",
         syntax("Unsupported Mermaid sequence message", range(16, 11))},
        {"message count", header + "A->B: 1\nNote over A: n\nNote over B: m\nB->A: 2",
         limit("Mermaid message count exceeds the limit", range(54, 7), 2, 1),
         [](MarkdownLimits& l) { l.maximumMermaidEdges = 1; }},
        {"participant count", header + "A->B: x\nB->C: y",
         limit("Mermaid participant count exceeds the limit", range(24, 7), 3, 2),
         [](MarkdownLimits& l) { l.maximumMermaidNodes = 2; }},
        {"control nesting", header + "loop\nopt",
         limit("Mermaid sequence control nesting exceeds the limit", range(21, 3), 2, 1),
         [](MarkdownLimits& l) { l.maximumMermaidNestingDepth = 1; }},
        {"message text byte limit", header + "A->B: abcd",
         limit("Mermaid message, note, or label exceeds the byte limit", range(16, 10), 4, 3),
         [](MarkdownLimits& l) { l.maximumMermaidLabelBytes = 3; }},
        {"participant label byte limit without alias", header + "participant ABCD",
         limit("Mermaid participant label exceeds the byte limit", range(16, 16), 4, 3),
         [](MarkdownLimits& l) { l.maximumMermaidLabelBytes = 3; }},
        {"identifier byte limit", header + "ABCD->B: x", limit("Mermaid identifier exceeds the byte limit",
                                                               range(16, 10), 4, 3),
         [](MarkdownLimits& l) { l.maximumMermaidIdentifierBytes = 3; }},
        {"primitive count", header + "A->B: x",
         limit("Mermaid vector primitive count exceeds the limit", MarkdownSourceRange::zero, 13, 12),
         [](MarkdownLimits& l) { l.maximumMermaidPrimitives = 12; }},
        // Up front 2 * 23, statements 128 + 15 and 128 + 7: 324; A costs 193.
        {"participant charge refused", header + "A->B: x",
         limit("Mermaid scratch storage exceeds the render budget", range(16, 7), 324 + 193, 324 + 192), nullptr,
         324 + 192},
        {"message charge refused", header + "A->B: x",
         limit("Mermaid scratch storage exceeds the render budget", range(16, 7), 324 + 386 + 193, 324 + 386 + 192),
         nullptr, 324 + 386 + 192},
    });
}

} // namespace
} // namespace velto
