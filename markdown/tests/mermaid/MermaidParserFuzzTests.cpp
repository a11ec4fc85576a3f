/*
 * Feeds random, mutated and deliberately repetitive sources to the Mermaid parser and checks rules
 * that must hold whatever the input is. Each fuzz iteration builds a source and hands it to
 * runOnce, which draws limits, a scratch budget, a deadline and a cancellation point from the same
 * generator before parsing. A successful result goes on to the flowchart or sequence checks; a
 * failed one must carry exactly one well-formed diagnostic. Outcomes are tallied across iterations
 * and printed at the end, which shows how many sources got past the early errors. The last test
 * uses fixed sources and raised limits instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "markdown/base/Utf8.hpp"
#include "markdown/mermaid/MermaidParser.hpp"
#include "markdown/tests/math/FuzzSupport.hpp"
#include "markdown/tests/mermaid/MermaidFuzzCorpus.hpp"

namespace velto {
namespace {

using namespace FuzzSupport;
using MermaidFuzzCorpus::mermaidTokens;
using MermaidFuzzCorpus::validDiagrams;

// A range may end exactly at the end of the source, so a length of 10 admits an end of 10.
bool rangeInside(MarkdownSourceRange range, int64_t length) { return range.end() <= length; }

void checkFlowchart(const MermaidDiagram::Flowchart& flowchart, const MarkdownLimits& limits, int64_t length) {
    // An ASSERT leaves only this helper, not the running test, so the test loops look at
    // HasFailure themselves. If the node limit was drawn as 0, this check and the next cannot both
    // hold: the parser has to refuse every such source.
    ASSERT_FALSE(flowchart.nodes.empty());
    EXPECT_LE(static_cast<int64_t>(flowchart.nodes.size()), limits.maximumMermaidNodes);
    EXPECT_LE(static_cast<int64_t>(flowchart.edges.size()), limits.maximumMermaidEdges);
    std::unordered_set<std::string> ids;
    for (const MermaidNode& node : flowchart.nodes) {
        // insert reports false in `second` for an id already seen, so a duplicate node fails here.
        // The set must be complete before the edge loop, because an edge is checked against all
        // nodes.
        EXPECT_TRUE(ids.insert(node.id).second) << node.id;
        // The model has a stadium shape, but no parsed node is expected to carry it.
        EXPECT_NE(node.shape, MermaidNodeShape::stadium);
        EXPECT_TRUE(rangeInside(node.sourceRange, length));
        // A node lists its enclosing subgraphs from the outermost inwards, so the entry at index 0
        // has depth 0, the next depth 1, and so on without gaps.
        for (std::size_t depth = 0; depth < node.subgraphs.size(); ++depth) {
            EXPECT_EQ(node.subgraphs[depth].depth, static_cast<int64_t>(depth));
        }
        EXPECT_TRUE(Utf8::isValid(node.label));
    }
    for (const MermaidEdge& edge : flowchart.edges) {
        EXPECT_TRUE(ids.contains(edge.from) && ids.contains(edge.to));
        EXPECT_TRUE(rangeInside(edge.sourceRange, length));
    }
}

void checkSequence(const MermaidDiagram::Sequence& sequence, const MarkdownLimits& limits, int64_t length) {
    ASSERT_FALSE(sequence.participants.empty());
    EXPECT_LE(static_cast<int64_t>(sequence.participants.size()), limits.maximumMermaidNodes);
    std::unordered_set<std::string> ids;
    for (const MermaidParticipant& participant : sequence.participants) {
        EXPECT_TRUE(ids.insert(participant.id).second) << participant.id;
        EXPECT_TRUE(rangeInside(participant.sourceRange, length));
    }
    // `arrows` counts only real messages, since notes, activations and control entries do not use
    // up the edge limit. `open` is the number of control blocks open at the current entry.
    int64_t arrows = 0;
    int64_t open = 0;
    for (const MermaidMessage& message : sequence.messages) {
        EXPECT_TRUE(rangeInside(message.sourceRange, length));
        if (message.event.as<MermaidSequenceEvent::Message>()) {
            ++arrows;
            EXPECT_TRUE(ids.contains(message.from) && ids.contains(message.to));
        } else if (const auto* control = message.event.as<MermaidSequenceEvent::Control>()) {
            // A start carries the depth before it opens, an end the depth after it closes, and an
            // `else` or `and` that of the innermost open block. For loop, alt, else, end, end the
            // depths are 0, 1, 1, 1, 0 and `open` returns to 0.
            if (control->boundary == MermaidSequenceControlBoundary::start) {
                EXPECT_EQ(control->depth, open++);
            } else if (control->boundary == MermaidSequenceControlBoundary::end) {
                EXPECT_EQ(control->depth, --open);
            } else {
                EXPECT_EQ(control->depth, open - 1);
            }
        }
    }
    EXPECT_EQ(open, 0);
    EXPECT_LE(arrows, limits.maximumMermaidEdges);
}

// Tallies each outcome ("parsed" or the diagnostic's message) in `outcomes`.
void runOnce(std::mt19937_64& random, const std::string& source, std::map<std::string, int>& outcomes) {
    MarkdownLimits limits = MarkdownLimits::standard();
    if (chance(random, 20)) {
        // The draw runs from 0 to 1023, so subtracting 8 gives -8 to 1015 and includes negative
        // limits. The other limits go down to 0.
        limits.maximumMermaidBytes = static_cast<int64_t>(below(random, 1024)) - 8;
        limits.maximumMermaidStatements = static_cast<int64_t>(below(random, 16));
        limits.maximumMermaidNodes = static_cast<int64_t>(below(random, 8));
        limits.maximumMermaidEdges = static_cast<int64_t>(below(random, 8));
        limits.maximumMermaidNestingDepth = static_cast<int64_t>(below(random, 4));
        limits.maximumMermaidIdentifierBytes = static_cast<int64_t>(below(random, 8));
        limits.maximumMermaidLabelBytes = static_cast<int64_t>(below(random, 16));
        limits.maximumMermaidPrimitives = static_cast<int64_t>(below(random, 64));
    }
    const int64_t scratch = chance(random, 20) ? static_cast<int64_t>(below(random, 8192)) - 16 : 16'777'216;
    const uint64_t ticks = chance(random, 8) ? below(random, 12) : 1'000'000;
    // Zero means no cancellation: `checks` is incremented before it is compared, so it can never
    // equal 0. Otherwise one of the first eight checks answers stop.
    const uint64_t cancelAt = chance(random, 8) ? 1 + below(random, 8) : 0;

    TickingClock ticking;
    uint64_t checks = 0;
    uint64_t checksAfterStop = 0;
    bool stopped = false;
    // Stop is answered once only, and later calls answer false again. A parser that kept asking
    // after the stop would go on running and be caught by checksAfterStop.
    auto isCancelled = [&] {
        ++checks;
        if (stopped) {
            ++checksAfterStop;
        }
        stopped = stopped || checks == cancelAt;
        return checks == cancelAt;
    };
    MermaidParseResult result = MermaidParser::parse(source, limits, scratch, std::chrono::nanoseconds(ticks),
                                                     isCancelled, ticking.clock());
    ++outcomes[result.diagnosticDetails.empty() ? std::string("parsed") : result.diagnosticDetails.front().message];

    // The guard is asked before the work and before every line and statement;
    // after it answers stop, nothing more runs.
    const uint64_t stoppingReading = std::max<uint64_t>(ticks + 1, 2);
    EXPECT_EQ(checksAfterStop, 0u);
    EXPECT_LE(*ticking.readings, stoppingReading);

    const int64_t length = static_cast<int64_t>(source.size());
    if (result.succeeded()) {
        // The estimate is repeated on the returned diagram, so the parser cannot report success
        // for one that is over the primitive limit.
        EXPECT_LE(MermaidParser::estimatedPrimitiveCount(*result.diagram), limits.maximumMermaidPrimitives);
        if (const auto* flowchart = result.diagram->asFlowchart()) {
            checkFlowchart(*flowchart, limits, length);
        } else {
            checkSequence(*result.diagram->asSequence(), limits, length);
        }
        return;
    }
    // A failure never comes with a partial diagram. The single detail must use one of the four
    // known codes, and the plain text must be that detail's description.
    EXPECT_FALSE(result.diagram.has_value());
    ASSERT_EQ(result.diagnosticDetails.size(), 1u);
    const RichContentDiagnostic& diagnostic = result.diagnosticDetails.front();
    EXPECT_TRUE(diagnostic.code == "KX-LIM-010" || diagnostic.code == "KX-LIM-011" || diagnostic.code == "KX-SYN-101" ||
                diagnostic.code == "KX-SYN-102")
        << diagnostic.code;
    EXPECT_EQ(result.diagnostics, std::vector<std::string>{diagnostic.description()});
    EXPECT_TRUE(rangeInside(diagnostic.range, length));
    // This message is legitimate only if the callback answered stop or the clock reached its last
    // permitted reading, so the parser may not blame the deadline for another error.
    if (diagnostic.message == "Mermaid parse or layout was cancelled or exceeded its deadline") {
        EXPECT_TRUE(stopped || *ticking.readings == stoppingReading);
    }
}

TEST(MermaidParserFuzz, ArbitraryBytes) {
    // The source and the settings in runOnce draw from this one generator, so adding or removing a
    // draw changes every iteration after it.
    std::mt19937_64 random = generator("MermaidParserFuzz.ArbitraryBytes");
    const uint64_t count = iterations(3000);
    std::map<std::string, int> outcomes;
    for (uint64_t iteration = 0; iteration < count; ++iteration) {
        std::string source = randomBytes(random, mermaidTokens, 240);
        // Purely random text seldom begins with a valid header, so some sources get one in front
        // to reach the statement parsing.
        if (chance(random, 50)) {
            source.insert(0, chance(random, 50) ? "graph TD\n" : "sequenceDiagram\n");
        }
        SCOPED_TRACE(testing::Message() << "iteration " << iteration);
        runOnce(random, source, outcomes);
        // Stopping at the first failing iteration keeps the trace to one iteration number.
        if (HasFailure()) {
            return;
        }
    }
    printOutcomes(outcomes);
}

TEST(MermaidParserFuzz, MutatedDiagrams) {
    std::mt19937_64 random = generator("MermaidParserFuzz.MutatedDiagrams");
    const uint64_t count = iterations(3000);
    std::map<std::string, int> outcomes;
    for (uint64_t iteration = 0; iteration < count; ++iteration) {
        std::string source = mutate(random, validDiagrams[below(random, validDiagrams.size())], mermaidTokens);
        SCOPED_TRACE(testing::Message() << "iteration " << iteration);
        runOnce(random, source, outcomes);
        if (HasFailure()) {
            return;
        }
    }
    printOutcomes(outcomes);
}

// Statements at the size limit that a careless parser would scan again and
// again: each must stay one pass (the test would take minutes otherwise).
TEST(MermaidParserFuzz, PathologicalInputsStayBounded) {
    // Counts and label sizes are raised so that the sources are not turned away early by those
    // limits; the limit on source bytes keeps its standard value.
    MarkdownLimits generous = MarkdownLimits::standard();
    generous.maximumMermaidStatements = 1'000'000;
    generous.maximumMermaidNodes = 1'000'000;
    generous.maximumMermaidEdges = 1'000'000;
    generous.maximumMermaidPrimitives = 1'000'000'000;
    generous.maximumMermaidIdentifierBytes = 1'000'000;
    generous.maximumMermaidLabelBytes = 1'000'000;
    // Appends whole pieces while the result stays below 65536 bytes. "graph TD\nA" is 10 bytes and
    // "-->A" is 4, so 16381 pieces fit and give 65534 bytes. `piece` must not be empty, or the
    // loop would never end.
    auto repeated = [](std::string head, std::string_view piece) {
        while (head.size() + piece.size() < 65536) {
            head += piece;
        }
        return head;
    };
    struct Case {
        const char* label;
        std::string source;
        bool succeeds;
    };
    // The failing sources lack a closing bracket or quote, or the colon that a message or note
    // needs, and that shows only once the long run has been scanned.
    const std::vector<Case> cases = {
        {"one long edge chain", repeated("graph TD\nA", "-->A"), true},
        {"chain of labelled edges", repeated("graph TD\nA", "-->|x|A"), true},
        {"brackets hiding every operator", repeated("graph TD\nA[", "-->["), false},
        {"quotes hiding every operator", repeated("graph TD\nA[\"", "--> \\\" "), false},
        {"long identifier", repeated("graph TD\nA", "a"), true},
        {"message arrow search", repeated("sequenceDiagram\nA", "-"), false},
        {"many short statements", repeated("graph TD\n", "A-->B\n"), true},
        {"note with many commas", repeated("sequenceDiagram\nNote over A", ","), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A parse that outlasts the 60 seconds ends in a failure, so it would also break the cases
        // that expect success.
        MermaidParseResult result =
            MermaidParser::parse(c.source, generous, 1'000'000'000, std::chrono::seconds(60), nullptr);
        EXPECT_EQ(result.succeeded(), c.succeeds) << (result.diagnostics.empty() ? "" : result.diagnostics.front());
    }
}

} // namespace
} // namespace velto
