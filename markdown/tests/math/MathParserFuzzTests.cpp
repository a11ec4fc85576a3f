/*
 * Runs the math parser on seeded random inputs and checks properties that hold for any input,
 * since no exact result is known in advance. Two tests feed random bytes and altered valid
 * formulas through one helper, which also draws random limits, budget, deadline and cancellation
 * point, then inspects the result. A third test parses very long, deeply nested sources to show
 * that nesting stops at a fixed ceiling. The inputs and the settings come from one generator, so
 * the order of draws is part of what a seed replays.
 */
#include "markdown/math/MathParser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "markdown/base/Utf8.hpp"
#include "markdown/tests/math/FuzzSupport.hpp"
#include "markdown/tests/math/MathFuzzCorpus.hpp"

namespace velto {
namespace {

using namespace FuzzSupport;
using MathFuzzCorpus::mathTokens;
using MathFuzzCorpus::validFormulas;


// One run with random limits, budget, deadline and cancellation; checks the
// result's shape and that the guard was not consulted past its first stop.
// Tallies each outcome ("parsed" or the diagnostic's message) in `outcomes`.
void runOnce(std::mt19937_64& random, const std::string& source, std::map<std::string, int>& outcomes) {
    MarkdownLimits limits = MarkdownLimits::standard();
    // In about one run in five the limits are tiny, so that limit failures are common. The byte
    // limit ranges from -8 to 503 and so covers negative limits too.
    if (chance(random, 20)) {
        limits.maximumNestingDepth = static_cast<int64_t>(below(random, 8));
        limits.maximumMathNodes = static_cast<int64_t>(below(random, 64));
        limits.maximumMathGlyphs = static_cast<int64_t>(below(random, 64));
        limits.maximumMathMatrixRows = static_cast<int64_t>(below(random, 4));
        limits.maximumMathMatrixColumns = static_cast<int64_t>(below(random, 4));
        limits.maximumMathMatrixCells = static_cast<int64_t>(below(random, 8));
        limits.maximumLaTeXBytes = static_cast<int64_t>(below(random, 512)) - 8;
    }
    if (chance(random, 5)) {
        limits.maximumNestingDepth = 1'000'000; // the recursion ceiling still applies
    }
    // The small budget ranges from -16 to 8175, the large one is meant to stay out of the way.
    const int64_t scratch = chance(random, 20) ? static_cast<int64_t>(below(random, 8192)) - 16 : 16'777'216;
    const uint64_t ticks = chance(random, 8) ? below(random, 6) : 1'000'000;
    // The callback counts from 1, so 0 means it never cancels.
    const uint64_t cancelAt = chance(random, 8) ? 1 + below(random, 4) : 0;

    TickingClock ticking;
    uint64_t checks = 0;
    uint64_t checksAfterStop = 0;
    bool stopped = false;
    // Answers true on the cancelAt-th call only. A later call would get false, so a parser that
    // asked again could carry on unnoticed; checksAfterStop exposes that. It is raised before
    // stopped is set, so the stopping call itself is not counted.
    auto isCancelled = [&] {
        ++checks;
        if (stopped) {
            ++checksAfterStop;
        }
        stopped = stopped || checks == cancelAt;
        return checks == cancelAt;
    };
    MathParseResult result = MathParser::parse(source, limits, scratch, std::chrono::nanoseconds(ticks), isCancelled,
                                               ticking.clock());
    // Tallied before the assertions, which can leave the function early.
    ++outcomes[result.diagnosticDetails.empty() ? std::string("parsed") : result.diagnosticDetails.front().message];

    // The guard is asked before parsing and every 256 row steps; after it
    // answers stop, nothing more runs. On the ticking clock the creation is
    // reading 1 and the deadline reading 1 + ticks, so the first check at or
    // past it is the last reading.
    const uint64_t stoppingReading = std::max<uint64_t>(ticks + 1, 2);
    // With ticks 5 the deadline is reading 6. With ticks 0 it is reading 1, already used at
    // creation, so the first check can stop no earlier than reading 2; hence the lower bound of 2.
    EXPECT_EQ(checksAfterStop, 0u);
    EXPECT_LE(*ticking.readings, stoppingReading);

    const int64_t length = static_cast<int64_t>(source.size());
    EXPECT_GE(result.nodeCount, 0);
    EXPECT_GE(result.glyphCount, 0);
    if (result.succeeded()) {
        EXPECT_LE(result.nodeCount, limits.maximumMathNodes);
        EXPECT_LE(result.glyphCount, limits.maximumMathGlyphs);
        EXPECT_TRUE(Utf8::isValid(result.root.plainText()));
        return;
    }
    // A failure carries exactly one diagnostic: parsing stops at the first problem.
    ASSERT_EQ(result.diagnosticDetails.size(), 1u);
    const RichContentDiagnostic& diagnostic = result.diagnosticDetails.front();
    EXPECT_TRUE(diagnostic.code == "KX-LIM-014" || diagnostic.code == "KX-SYN-201") << diagnostic.code;
    EXPECT_EQ(result.diagnostics, std::vector<std::string>{diagnostic.description()});
    // The end may equal the length, since a problem at the end of the source has an empty range
    // there.
    EXPECT_LE(diagnostic.range.end(), length);
    ASSERT_EQ(result.root.kind(), MathNode::Kind::text);
    // The root holds the source as text, and must be valid UTF-8 even when the random source is
    // not.
    EXPECT_TRUE(Utf8::isValid(result.root.as<MathNode::Text>()->text));
    if (diagnostic.message == "Math parse or layout was cancelled or exceeded its deadline") {
        // This message needs a cause: either the callback cancelled or the clock reached the
        // deadline.
        EXPECT_TRUE(stopped || *ticking.readings == stoppingReading);
    }
}

TEST(MathParserFuzz, ArbitraryBytes) {
    std::mt19937_64 random = generator("MathParserFuzz.ArbitraryBytes");
    const uint64_t count = iterations(3000);
    std::map<std::string, int> outcomes;
    for (uint64_t iteration = 0; iteration < count; ++iteration) {
        std::string source = randomBytes(random, mathTokens, 200);
        SCOPED_TRACE(testing::Message() << "iteration " << iteration);
        runOnce(random, source, outcomes);
        // An ASSERT in runOnce returns from that function only, so the loop has to look for
        // failures itself. Stopping at once keeps the report to the first bad input.
        if (HasFailure()) {
            return;
        }
    }
    printOutcomes(outcomes);
}

TEST(MathParserFuzz, MutatedFormulas) {
    std::mt19937_64 random = generator("MathParserFuzz.MutatedFormulas");
    const uint64_t count = iterations(3000);
    std::map<std::string, int> outcomes;
    for (uint64_t iteration = 0; iteration < count; ++iteration) {
        // Starting from formulas that parse takes the parser deeper into commands and environments
        // than random bytes tend to.
        std::string source = mutate(random, validFormulas[below(random, validFormulas.size())], mathTokens);
        SCOPED_TRACE(testing::Message() << "iteration " << iteration);
        runOnce(random, source, outcomes);
        if (HasFailure()) {
            return;
        }
    }
    printOutcomes(outcomes);
}

// Inputs at the size limit that once nested or repeated deeply.
TEST(MathParserFuzz, PathologicalInputsStayBounded) {
    // Raised far out of reach, so that only the parser's own nesting ceiling can end these runs.
    MarkdownLimits unlimited = MarkdownLimits::standard();
    unlimited.maximumNestingDepth = 1'000'000;
    unlimited.maximumMathNodes = 1'000'000;
    unlimited.maximumMathGlyphs = 1'000'000;
    struct Case {
        const char* label;
        std::string source;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"braces", std::string(65536, '{'), "Math nesting exceeds the limit"},
        {"scripts", [] {
             // Grows to 65533 bytes, the last length the loop condition allows, with each "^{x"
             // opening one more level.
             std::string s = "x";
             while (s.size() + 3 < 65536) {
                 s += "^{x";
             }
             return s;
         }(),
         "Math nesting exceeds the limit"},
        {"fractions", [] {
             std::string s;
             while (s.size() + 6 < 65536) {
                 s += "\\frac{";
             }
             return s;
         }(),
         "Math nesting exceeds the limit"},
        {"environments", [] {
             std::string s;
             while (s.size() + 14 < 65536) {
                 s += "\\begin{matrix}";
             }
             return s;
         }(),
         "Math nesting exceeds the limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MathParseResult result =
            MathParser::parse(c.source, unlimited, 1'000'000'000, std::chrono::seconds(60), nullptr);
        ASSERT_EQ(result.diagnosticDetails.size(), 1u);
        EXPECT_EQ(result.diagnosticDetails.front().message, c.message);
        // The reported limit is 256, not the 1,000,000 asked for: the ceiling wins over a larger
        // configured depth.
        EXPECT_EQ(result.diagnosticDetails.front().allowed, 256);
    }
}

} // namespace
} // namespace velto
