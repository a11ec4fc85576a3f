/*
 * Throws random token strings and mutated valid formulas at MathTypesetter::typeset under small
 * random limits, with a callback that cancels after a random number of polls. Whatever happens,
 * the result must carry a text, and a failure must carry exactly one diagnostic with a known code.
 */
#include "desktop/rich/MathTypesetter.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "desktop/tests/text/TextTestSupport.hpp"
#include "markdown/tests/math/FuzzSupport.hpp"
#include "markdown/tests/math/MathFuzzCorpus.hpp"

namespace velto {
namespace {

using namespace FuzzSupport;
using MathFuzzCorpus::mathTokens;
using MathFuzzCorpus::validFormulas;

// The typesetter's own messages; anything else must come from the parser.
const std::set<std::string> typesetterMessages = {
    "Math render configuration is invalid",
    "Math render was cancelled",
    "Math scratch storage exceeds the render budget",
    "Math render was cancelled or exceeded its layout budget",
    "Math layout produced invalid output geometry",
    "Math output cannot remain legible within the dimension limit",
    "Math output exceeds the dimension limit after scaling",
    "Math render was cancelled or exceeded its deadline",
};

TEST(MathTypesetterFuzz, RandomAndMutatedSourcesUnderSmallBudgets) {
    testing::ensureGuiApplication();
    const VeltoTheme theme = VeltoTheme::named(defaultVeltoThemeName, 1, false);
    std::mt19937_64 random = generator("MathTypesetterFuzz.RandomAndMutatedSourcesUnderSmallBudgets");
    const uint64_t count = iterations(400);
    for (uint64_t iteration = 0; iteration < count; ++iteration) {
        SCOPED_TRACE(::testing::Message() << "iteration " << iteration);
        const std::string source = chance(random, 50)
                                       ? randomBytes(random, mathTokens, 120)
                                       : mutate(random, validFormulas[below(random, validFormulas.size())], mathTokens);
        // The draws stay within what counts as a valid configuration: dimensions from 20 to 419
        // and a legible scale from 0.05 to 0.99. The integer limits may be 0, which makes early
        // refusals likely.
        const MathRenderLimits limits(RichContentRenderMode::screen, 20 + static_cast<double>(below(random, 400)),
                                      0.05 + static_cast<double>(below(random, 95)) / 100,
                                      static_cast<int64_t>(below(random, 40000)), std::chrono::milliseconds(100),
                                      static_cast<int64_t>(below(random, 100000)));
        // The callback answers false this many times and true from then on; 0 cancels at the first
        // poll.
        const uint64_t cancelAfter = below(random, 400);
        uint64_t asked = 0;
        const auto result = MathTypesetter::typeset(source, theme, static_cast<double>(below(random, 60)),
                                                    chance(random, 50), MarkdownLimits::standard(), limits,
                                                    [&] { return ++asked > cancelAfter; });
        // Holds for failures too, since a failed typeset still returns the source as its text.
        ASSERT_TRUE(result.attributedString);
        if (result.succeeded()) continue;
        // ASSERT, because the next line reads element 0.
        ASSERT_EQ(result.diagnosticDetails.size(), 1u);
        const auto& detail = result.diagnosticDetails[0];
        if (detail.code == "KX-LIM-014" && typesetterMessages.contains(detail.message)) continue;
        EXPECT_TRUE(detail.code == "KX-SYN-201" || detail.code == "KX-LIM-014") << detail.description();
    }
}

} // namespace
} // namespace velto
