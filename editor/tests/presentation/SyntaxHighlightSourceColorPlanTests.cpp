/*
 * Checks the plan that assigns a colour role to ranges of Markdown source. A text is parsed into a
 * window, its code blocks get a colour table, and the plan merges both into ordered runs that do
 * not overlap. Besides the runs, the tests look at the status, since a plan that is stale,
 * cancelled, limited or invalid must be told apart from a complete one that merely has nothing to
 * colour. Some cases go through the helper below; others build the plan directly to pass a
 * generation, a cancel callback or a hand-made window.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/presentation/SyntaxHighlightSourceColorPlan.hpp"
#include "editor/tests/editing/EditingTestSupport.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto {
namespace {

using Plan = SyntaxHighlightSourceColorPlan;
using Role = SyntaxHighlightSourceColorRole;
using PlanRun = Plan::Run;
using Runs = std::vector<PlanRun>;

// Keeps the source, the parsed window and the code colours together, because a plan needs offsets
// that refer to the same text.
struct Parsed {
    BufferMarkdownSource source;
    ParsedWindow window;
    SyntaxHighlightColorTable codeColors;

    explicit Parsed(std::string_view text) : source(testing::bytes(text)) {
        // Built on first use and shared by later instances, so the features are not registered
        // again for each text.
        static const ContainerEngine engine(FeatureRegistry::registeredFeatures());
        window = engine.parse(source, {0, source.byteCount()}, ParseContext::documentStart());
        // Has to follow the parse, as the code colours are derived from the window's spans.
        codeColors = SyntaxHighlightColorTable(window.spans, source);
    }

    Plan plan(SyntaxHighlightSourceColorLimits limits = SyntaxHighlightSourceColorLimits::screen(),
              std::optional<ByteRange> covered = std::nullopt) const {
        // Without a covered range the plan spans the whole source; no expected generation and no
        // cancel callback are given.
        return Plan(window, covered.value_or(ByteRange{0, source.byteCount()}), codeColors, limits, std::nullopt, {});
    }
};

// A marker is cut out of the construct around it: the heading spans 0 to 8, its # takes 0 to 1,
// and the heading role keeps 1 to 8 with the line feed. Plain paragraph text gets no run, which
// leaves the gap from 8 to 15.
TEST(SyntaxHighlightSourceColorPlanTests, MarkupOutranksItsConstruct) {
    Parsed parsed("# Title\n\nplain *it* `c`");
    const Plan plan = parsed.plan();
    EXPECT_EQ(plan.status(), Plan::Status::complete);
    EXPECT_EQ(plan.runs(), (Runs{{{0, 1}, Role::Case::marker},
                                 {{1, 8}, Role::heading(1)},
                                 {{15, 16}, Role::Case::marker},
                                 {{16, 18}, Role::Case::emphasis},
                                 {{18, 19}, Role::Case::marker},
                                 {{20, 21}, Role::Case::marker},
                                 {{21, 22}, Role::Case::code},
                                 {{22, 23}, Role::Case::marker}}));
    EXPECT_EQ(plan.generation(), parsed.window.generation);
    EXPECT_TRUE(plan.limitNotices().empty());
    // One run inside: returned whole.
    const auto inside = plan.runs(ByteRange{2, 4});
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].range, (ByteRange{1, 8}));
    // Ranges are half-open, so neither the run ending at 8 nor the one starting at 15 is met.
    EXPECT_EQ(plan.runs(ByteRange{8, 15}).size(), 0u);
}

// Markup roles and lexical roles end up in one list. The line feed at byte 9 and the text between
// tokens, such as bytes 12 to 14, fall back to the plain code role.
TEST(SyntaxHighlightSourceColorPlanTests, FencedCodeTakesItsCodeColours) {
    Parsed parsed("```python\nif a: pass\n```\n");
    const Plan plan = parsed.plan();
    EXPECT_EQ(plan.status(), Plan::Status::complete);
    const Runs& runs = plan.runs();
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0], (PlanRun{{0, 3}, Role::Case::marker}));
    EXPECT_EQ(runs[1], (PlanRun{{3, 9}, Role::Case::metadata}));
    EXPECT_EQ(runs[2], (PlanRun{{9, 10}, Role::Case::code}));
    EXPECT_EQ(runs[3], (PlanRun{{10, 12}, Role::lexical(SyntaxHighlightTokenKind::keyword)}));
    EXPECT_EQ(runs[4], (PlanRun{{12, 14}, Role::Case::code}));
    for (std::size_t index = 1; index < runs.size(); ++index) {
        EXPECT_LE(runs[index - 1].range.upperBound, runs[index].range.lowerBound);
        // Runs may touch when their roles differ, and gaps between them are allowed.
        EXPECT_FALSE(runs[index - 1].range.upperBound == runs[index].range.lowerBound &&
                     runs[index - 1].role == runs[index].role)
            << "adjacent runs of one role are merged";
    }
}

TEST(SyntaxHighlightSourceColorPlanTests, CoveredRangeAndGenerations) {
    Parsed parsed("# Title");
    // The text has 7 bytes, so a range from 20 on is reduced to an empty one at its lower bound
    // and the plan still counts as complete.
    const Plan outside = parsed.plan(SyntaxHighlightSourceColorLimits::screen(), ByteRange{20, 30});
    EXPECT_EQ(outside.status(), Plan::Status::complete);
    EXPECT_TRUE(outside.isEmpty());
    EXPECT_EQ(outside.coveredRange(), (ByteRange{20, 20}));

    const Plan part = parsed.plan(SyntaxHighlightSourceColorLimits::screen(), ByteRange{3, 5});
    // Unlike a query on a finished plan, the covered range cuts the runs: the heading from 1 to 7
    // becomes 3 to 5.
    EXPECT_EQ(part.runs(), (Runs{{{3, 5}, Role::heading(1)}}));

    // Expecting a generation other than the window's makes the plan stale, and no runs are kept.
    const Plan stale(parsed.window, {0, 7}, parsed.codeColors, SyntaxHighlightSourceColorLimits::screen(),
                     parsed.window.generation + 1, {});
    EXPECT_EQ(stale.status(), Plan::Status::stale);
    EXPECT_TRUE(stale.isEmpty());
    EXPECT_EQ(Plan().status(), Plan::Status::complete);
}

TEST(SyntaxHighlightSourceColorPlanTests, Limits) {
    Parsed parsed("# Title");
    // The text needs two runs, a marker and a heading, where one is allowed. The plan then drops
    // both instead of keeping the first, and its notice covers the 7 bytes with 2 observed and 1
    // allowed.
    const Plan runs = parsed.plan({100, 1, 10, 1});
    EXPECT_EQ(runs.status(), Plan::Status::limited);
    EXPECT_TRUE(runs.isEmpty());
    ASSERT_EQ(runs.limitNotices().size(), 1u);
    EXPECT_EQ(runs.limitNotices()[0],
              (VeltoLimitNotice{"KX-LIM-013", "Source remains readable without syntax colors after reaching a highlighting limit",
                                ByteRange{0, 7}, 2, 1}));
    const Plan candidates = parsed.plan({1, 100, 10, 1});
    EXPECT_EQ(candidates.status(), Plan::Status::limited);
    EXPECT_EQ(candidates.limitNotices()[0].observed, 2);
    // The marker lies inside the heading, so both are active at once and exceed an allowance of
    // one.
    const Plan active = parsed.plan({100, 100, 1, 1});
    EXPECT_EQ(active.status(), Plan::Status::limited);
    EXPECT_EQ(active.limitNotices()[0].allowed, 1);

    // The first three limits are raised to at least 0 and the last to at least 1.
    const SyntaxHighlightSourceColorLimits adjusted(-1, -2, -3, 0);
    EXPECT_EQ(adjusted, SyntaxHighlightSourceColorLimits(0, 0, 0, 1));

    // A code table that hit a limit leaves the source uncoloured with its notices.
    std::string big = "```python\n";
    while (big.size() < 600000) big += "x = 1\n";
    // The size is written out here, not read from the limits, so it has to stay above what the
    // code table accepts or this case no longer reaches a limit.
    Parsed code(big + "```\n");
    const Plan limitedByCode = code.plan();
    EXPECT_EQ(limitedByCode.status(), Plan::Status::limited);
    EXPECT_EQ(limitedByCode.limitNotices(), code.codeColors.limitNotices());
}

TEST(SyntaxHighlightSourceColorPlanTests, CancellationAndNesting) {
    Parsed parsed("# a *b* c **d** e");
    for (int allowedCalls : {0, 1, 3, 5}) {
        int calls = 0;
        // The callback answers false for the allowed number of calls and true from then on, so the
        // last round needs at least six checks during the build. The final limit of 0 is raised to
        // 1.
        const Plan plan(parsed.window, {0, parsed.source.byteCount()}, parsed.codeColors, {100, 100, 10, 0},
                        std::nullopt, [&] { return calls++ >= allowedCalls; });
        EXPECT_EQ(plan.status(), Plan::Status::cancelled) << allowedCalls;
        EXPECT_TRUE(plan.isEmpty());
    }

    ParsedWindow crossing;
    crossing.scannedRange = {0, 10};
    // Bytes 3 to 5 belong to both spans, yet neither contains the other. Such crossing spans
    // cannot be nested, so the plan is invalid, and no limit notice is added because no limit was
    // reached.
    crossing.spans = {{{0, 5}, MarkdownKind::emphasis, std::nullopt, 0}, {{3, 8}, MarkdownKind::strong, std::nullopt, 0}};
    const Plan invalid(crossing, {0, 10}, {}, SyntaxHighlightSourceColorLimits::screen(), std::nullopt, {});
    EXPECT_EQ(invalid.status(), Plan::Status::invalid);
    EXPECT_TRUE(invalid.limitNotices().empty());
}

TEST(SyntaxHighlightSourceColorPlanTests, ThemeColoursOfRoles) {
    const VeltoThemeDefinition theme = VeltoThemeCatalog::definition(VeltoThemeName::veltoLight);
    EXPECT_EQ(Role(Role::Case::marker).colorToken(theme), theme.codeOperator);
    EXPECT_EQ(Role::heading(2).colorToken(theme), theme.headingTint(2));
    EXPECT_EQ(Role(Role::Case::quote).colorToken(theme), theme.mutedText);
    EXPECT_EQ(Role(Role::Case::escape).colorToken(theme), theme.codeKeyword);
    EXPECT_EQ(Role::lexical(SyntaxHighlightTokenKind::deletion).colorToken(theme), theme.danger);
    EXPECT_EQ(Role::forToken(MarkdownTokenRole::referenceLabel), Role(Role::Case::metadata));
    EXPECT_EQ(Role::forToken(MarkdownTokenRole::emojiShortcode), Role(Role::Case::builtin));
    EXPECT_EQ(Role::forConstruct(MarkdownKind::tableHeader), Role(Role::Case::strong));
    // Having no role is a valid answer; it is why paragraph text stays without a run.
    EXPECT_EQ(Role::forConstruct(MarkdownKind::paragraph), std::nullopt);
    EXPECT_NE(Role::heading(1), Role::heading(2));
}

} // namespace
} // namespace velto
