/*
 * Runs short Mermaid sources through the parser and pins what happens around the statements
 * themselves: size and budget checks, header recognition, line splitting, cancellation polls and
 * the deadline. Failing inputs sit in one table whose rows pair a source with the exact diagnostic
 * expected, optionally under a tightened limit or scratch budget. Ranges are a byte offset and a
 * byte length in the source, so editing a source string means recounting them. The cancellation
 * test also fixes how often and in what order the parser polls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "markdown/tests/mermaid/MermaidTestSupport.hpp"

namespace velto {
namespace {

using namespace MermaidTest;

TEST(MermaidEntry, EntryDiagnostics) {
    // Twelve header bytes, a newline, `A` and a final newline make 15 bytes, one over the limit of
    // 14 that the byte limit row sets.
    std::string tooLong = "flowchart TD\nA\n";
    // The last two fields of a row tighten the parser: a function that edits the limits, then a
    // scratch budget, with nullptr standing in when only the budget changes. A range of zero marks
    // a failure tied to no line; otherwise the range covers the offending line with its
    // terminator. A negative budget acts as 0, so `A` needs 2 and is refused, while the empty
    // source needs 0 and gets as far as the syntax error. The vertical tab line is not dropped as
    // blank, which is why its message carries range(0, 2) and not zero.
    expectFailures({
        {"empty source", "", syntax("Mermaid diagram is empty", MarkdownSourceRange::zero)},
        {"blank lines and comments only", "\n  \t\n%% note\r\n%%\n",
         syntax("Mermaid diagram is empty", MarkdownSourceRange::zero)},
        {"initialization directive in the header", "%%{init: {}}%%\nflowchart TD\nA",
         syntax("Mermaid initialization and configuration directives are not supported", range(0, 15))},
        {"initialization directive later", "flowchart TD\n  %%{init}%%\nA",
         syntax("Mermaid initialization and configuration directives are not supported", range(13, 13))},
        {"byte limit", tooLong,
         {"KX-LIM-010", "Mermaid source exceeds the byte limit", range(0, 15), 15, 14},
         [](MarkdownLimits& l) { l.maximumMermaidBytes = 14; }},
        {"scratch below twice the length", "flowchart TD\nA",
         limit("Mermaid scratch storage exceeds the render budget", MarkdownSourceRange::zero, 28, 27), nullptr, 27},
        {"negative scratch limit", "A", limit("Mermaid scratch storage exceeds the render budget",
                                              MarkdownSourceRange::zero, 2, 0),
         nullptr, -1},
        {"negative scratch limit admits the empty source", "",
         syntax("Mermaid diagram is empty", MarkdownSourceRange::zero), nullptr, -1},
        // 2 * 14 up front, then the header's 128 + 12 fits but the second statement's 128 + 1 does not.
        {"statement charge refused", "flowchart TD\nA",
         limit("Mermaid scratch storage exceeds the render budget", range(13, 1), 28 + 140 + 129, 28 + 140 + 128),
         nullptr, 28 + 140 + 128},
        {"statement count counts the header but no comment", "flowchart TD\n%% c\n\nA\nB",
         limit("Mermaid statement count exceeds the limit", range(21, 1), 3, 2),
         [](MarkdownLimits& l) { l.maximumMermaidStatements = 2; }},
        {"unknown diagram kind", "pie title Pets\n\"Dogs\" : 3",
         {"KX-SYN-102", "Mermaid diagram kind not supported in 1.0", range(0, 15), std::nullopt, std::nullopt}},
        {"sequenceDiagram with another word", "sequenceDiagram autonumber\nA->B: x",
         {"KX-SYN-102", "Mermaid diagram kind not supported in 1.0", range(0, 27), std::nullopt, std::nullopt}},
        {"header made of a vertical tab", "\v\nA", syntax("Mermaid diagram is empty", range(0, 2))},
        {"flowchart without direction", "flowchart\nA",
         syntax("Flowcharts require one of TB, TD, BT, LR, or RL", range(0, 10))},
        {"direction in lower case", "graph td\nA", syntax("Flowcharts require one of TB, TD, BT, LR, or RL", range(0, 9))},
        {"three header words", "graph TD LR\nA",
         syntax("Flowcharts require one of TB, TD, BT, LR, or RL", range(0, 12))},
        {"flowchart header alone", "flowchart LR", syntax("Flowchart has no nodes", MarkdownSourceRange::zero)},
        {"sequence header alone", "sequenceDiagram\n",
         syntax("Sequence diagram has no participants", MarkdownSourceRange::zero)},
    });

    std::string exact = "flowchart TD\nA";
    MarkdownLimits limits = MarkdownLimits::standard();
    // The limit is inclusive: 14 bytes under a limit of 14 still parse.
    limits.maximumMermaidBytes = static_cast<int64_t>(exact.size());
    EXPECT_TRUE(parseWith(exact, limits).succeeded());
}

TEST(MermaidEntry, HeaderDirections) {
    struct Case {
        const char* header;
        MermaidDirection direction;
    };
    // `TB` and `TD` must give the same direction, and the tab in the last case shows that header
    // words may be separated by something other than a space.
    for (Case c : {Case{"flowchart TB", MermaidDirection::topDown}, Case{"flowchart TD", MermaidDirection::topDown},
                   Case{"graph BT", MermaidDirection::bottomUp}, Case{"graph LR", MermaidDirection::leftRight},
                   Case{"flowchart\tRL", MermaidDirection::rightLeft}}) {
        SCOPED_TRACE(c.header);
        MermaidParseResult result = parseWith(std::string(c.header) + "\nA");
        // The streamed text is evaluated only when the assertion fails, so reading the front
        // diagnostic does no harm on success, when there may be none.
        ASSERT_TRUE(result.succeeded()) << result.diagnostics.front();
        EXPECT_EQ(result.diagram->asFlowchart()->direction, c.direction);
    }
}

TEST(MermaidEntry, LineRangesCountSourceBytes) {
    struct Case {
        const char* label;
        std::string source;
        MarkdownSourceRange nodeRange;
        std::string nodeLabel;
    };
    // With the LF header the node line starts at byte 9, after `graph TD` and its newline. Lengths
    // count raw bytes, not decoded text: the ill-formed row has two bytes between the brackets and
    // spans 6 in all, although its label grows to four bytes once U+FFFD replaces the bad one.
    // Trimmed spaces still count, so the em space row is 3 + 5 = 8. Its literal is split before
    // `A` because `A` is a hex digit and would otherwise extend the `\x83` escape.
    const std::vector<Case> cases = {
        {"LF", "graph TD\nA[x]\n", range(9, 5), "x"},
        {"CR LF includes both bytes", "graph TD\r\nA[x]\r\n", range(10, 6), "x"},
        {"lone CR", "graph TD\rA[x]\r", range(9, 5), "x"},
        {"last line without terminator ends at the end", "graph TD\n  A[x]  ", range(9, 8), "x"},
        {"ill-formed UTF-8 becomes U+FFFD", "graph TD\nA[\xC3\x28]\n", range(9, 6), "\xEF\xBF\xBD("},
        {"Unicode space separators are trimmed", "graph TD\n\xE2\x80\x83" "A[x]\n", range(9, 8), "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MermaidParseResult result = parseWith(c.source);
        ASSERT_TRUE(result.succeeded()) << result.diagnostics.front();
        const MermaidDiagram::Flowchart& flowchart = *result.diagram->asFlowchart();
        // Must stop the test on a mismatch, since the next lines index the first node.
        ASSERT_EQ(flowchart.nodes.size(), 1u);
        EXPECT_EQ(flowchart.nodes[0].sourceRange, c.nodeRange);
        EXPECT_EQ(flowchart.nodes[0].label, c.nodeLabel);
    }
}

// A clock that moves only when read: the first reading gives 1, the next 2, and so on. The lambda
// shares the counter through the pointer, so copies of the clock advance the same count and the
// test can see how many readings were taken.
struct TickingClock {
    std::shared_ptr<uint64_t> readings = std::make_shared<uint64_t>(0);
    MonotonicClock clock() const {
        return [readings = readings] { return ++*readings; };
    }
};

TEST(MermaidEntry, CancellationAndDeadline) {
    const std::string source = "graph TD\nA\nB\nC\n";
    int calls = 0;
    MermaidParseResult cancelled = MermaidParser::parse(source, MarkdownLimits::standard(), generousScratch, 10s, [&] {
        ++calls;
        return true;
    });
    ASSERT_EQ(cancelled.diagnosticDetails.size(), 1u);
    EXPECT_EQ(cancelled.diagnosticDetails.front(),
              (RichContentDiagnostic{"KX-LIM-011", "Mermaid parse or layout was cancelled or exceeded its deadline",
                                     MarkdownSourceRange::zero, std::nullopt, std::nullopt}));
    // One call proves that polling ends with the first true answer.
    EXPECT_EQ(calls, 1);

    // Asked once before the work, before each of the 4 lines and each of the 3 statements.
    calls = 0;
    EXPECT_TRUE(MermaidParser::parse(source, MarkdownLimits::standard(), generousScratch, 10s, [&] {
                    ++calls;
                    return false;
                }).succeeded());
    EXPECT_EQ(calls, 8);

    // Turning true at the third line stops there, with that line's range.
    calls = 0;
    MermaidParseResult atLine = MermaidParser::parse(source, MarkdownLimits::standard(), generousScratch, 10s,
                                                     [&] { return ++calls == 4; });
    // Call 1 comes before the work and calls 2 to 5 before the four lines, so call 4 falls on the
    // line holding `B`, at byte 11.
    ASSERT_EQ(atLine.diagnosticDetails.size(), 1u);
    EXPECT_EQ(atLine.diagnosticDetails.front().range, range(11, 2));

    // At the second statement after the header.
    calls = 0;
    MermaidParseResult atStatement = MermaidParser::parse(source, MarkdownLimits::standard(), generousScratch, 10s,
                                                          [&] { return ++calls == 7; });
    // The range equals the one above, but the stop comes in a later phase. All four lines are
    // polled before the first statement, so calls 6, 7 and 8 belong to `A`, `B` and `C`. Polling
    // lines and statements in turn would break both expectations.
    ASSERT_EQ(atStatement.diagnosticDetails.size(), 1u);
    EXPECT_EQ(atStatement.diagnosticDetails.front().range, range(11, 2));

    // A negative time budget has run out before the first check, so no line is blamed. The null
    // callback means that only the deadline can stop this parse.
    MermaidParseResult late = MermaidParser::parse(source, MarkdownLimits::standard(), generousScratch, -1s, nullptr);
    ASSERT_EQ(late.diagnosticDetails.size(), 1u);
    EXPECT_EQ(late.diagnosticDetails.front().range, MarkdownSourceRange::zero);

    // Injected clock: created at reading 1 with a deadline 3 ticks later; the
    // check before the work (2) and the first line (3) pass, the second line (4) stops.
    TickingClock ticking;
    MermaidParseResult timed = MermaidParser::parse(source, MarkdownLimits::standard(), generousScratch,
                                                    std::chrono::nanoseconds(3), nullptr, ticking.clock());
    // The deadline is 1 + 3 = 4, and a reading equal to it already counts as exceeded. The second
    // line, `A` at byte 9, therefore gets the blame.
    ASSERT_EQ(timed.diagnosticDetails.size(), 1u);
    EXPECT_EQ(timed.diagnosticDetails.front().range, range(9, 2));
    // Also rules out further clock readings once the deadline has been hit.
    EXPECT_EQ(*ticking.readings, 4u);
}

} // namespace
} // namespace velto
