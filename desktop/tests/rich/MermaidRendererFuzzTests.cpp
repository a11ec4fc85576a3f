/*
 * Throws valid, mutated and random diagram sources at the renderer under small random budgets, and
 * checks that each attempt ends in a drawable image within the size limit or in diagnostics with
 * expected codes. Time comes from a clock that advances with each reading and cancellation from a
 * counter of questions, so neither depends on the speed of the machine. Outcomes are tallied and
 * printed at the end, which shows how the attempts were spread over success and the kinds of
 * refusal.
 */
#include "desktop/rich/mermaid/MermaidRenderer.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "desktop/graphics/VeltoImage.hpp"
#include "desktop/tests/text/TextTestSupport.hpp"
#include "markdown/tests/math/FuzzSupport.hpp"
#include "markdown/tests/mermaid/MermaidFuzzCorpus.hpp"

namespace velto {
namespace {

using namespace FuzzSupport;
using MermaidFuzzCorpus::mermaidTokens;
using MermaidFuzzCorpus::validDiagrams;

// The renderer's own messages; anything else must come from the parser.
const std::set<std::string> rendererMessages = {
    "Mermaid render was cancelled",
    "Mermaid render was cancelled or exceeded its deadline",
    "Mermaid vector primitive count exceeds the limit",
    "Mermaid node count exceeds the limit",
    "Mermaid edge count exceeds the limit",
    "Mermaid participant count exceeds the limit",
    "Mermaid message count exceeds the limit",
    "Mermaid output cannot remain legible within the layout limits",
};

// Half of the widths are ordinary whole numbers from 0 to 1199; infinity, NaN and zero each get
// one draw in six.
double randomWidth(std::mt19937_64& random) {
    switch (below(random, 6)) {
    case 0: return std::numeric_limits<double>::infinity();
    case 1: return std::numeric_limits<double>::quiet_NaN();
    case 2: return 0;
    default: return static_cast<double>(below(random, 1200));
    }
}

TEST(MermaidRendererFuzz, RandomAndMutatedDiagramsUnderSmallBudgets) {
    testing::ensureGuiApplication();
    const VeltoTheme theme = VeltoTheme::named(defaultVeltoThemeName, 1, false);
    std::mt19937_64 random = generator("MermaidRendererFuzz.RandomAndMutatedDiagramsUnderSmallBudgets");
    const uint64_t count = iterations(300);
    std::map<std::string, int> outcomes;
    for (uint64_t iteration = 0; iteration < count; ++iteration) {
        SCOPED_TRACE(::testing::Message() << "iteration " << iteration);
        const std::string& valid = validDiagrams[below(random, validDiagrams.size())];
        const uint64_t kind = below(random, 3);
        std::string source = kind == 0 ? valid : kind == 1 ? mutate(random, valid, mermaidTokens)
                                                           : randomBytes(random, mermaidTokens, 200);
        // Random bytes rarely begin with a diagram header, so many get one in front. Otherwise the
        // parser would seldom get beyond the first line.
        if (kind == 2 && chance(random, 70)) source.insert(0, chance(random, 50) ? "graph TD\n" : "sequenceDiagram\n");
        MarkdownLimits limits = MarkdownLimits::standard();
        // Limits this low, zero included, let even the valid diagrams run into the count checks.
        if (chance(random, 30)) {
            limits.maximumMermaidNodes = static_cast<int64_t>(below(random, 8));
            limits.maximumMermaidEdges = static_cast<int64_t>(below(random, 8));
            limits.maximumMermaidPrimitives = static_cast<int64_t>(below(random, 64));
        }
        // The time budget runs from 0 to 3999 microseconds. With the stepping clock below, that is
        // also about the number of readings after which the deadline has passed.
        const MermaidRenderLimits budget(RichContentRenderMode::screen, 50 + static_cast<double>(below(random, 2000)),
                                         static_cast<double>(below(random, 50)) / 100,
                                         static_cast<int64_t>(below(random, 60000)),
                                         std::chrono::microseconds(below(random, 4000)),
                                         static_cast<int64_t>(below(random, 2'000'000)));
        // Every reading a microsecond later: deterministic deadlines.
        uint64_t now = 0;
        MonotonicClock stepping = [&now] { return now += 1000; };
        // The callback answers no for the first cancelAfter questions and yes from then on. Zero
        // cancels at the very first question, larger values somewhere further along.
        const uint64_t cancelAfter = below(random, 300);
        uint64_t asked = 0;
        auto result = MermaidRenderer::render(source, theme, randomWidth(random), limits, budget,
                                              [&] { return ++asked > cancelAfter; }, stepping);
        // Refusals are grouped by the message of their first diagnostic.
        ++outcomes[result.image ? "image" : result.diagnosticDetails.front().message];
        if (result.image) {
            ASSERT_TRUE(result.diagnosticDetails.empty());
            const QSizeF size = result.image->size();
            ASSERT_TRUE(size.width() > 0 && size.height() > 0);
            ASSERT_LE(std::max(size.width(), size.height()), budget.maximumOutputDimension);
            QImage pixels(QSize(64, 64), QImage::Format_ARGB32_Premultiplied);
            pixels.fill(Qt::white);
            QPainter painter(&pixels);
            // Drawing into a fixed square scales the image, whatever its proportions. No pixels
            // are compared: the draw only has to complete.
            result.image->draw(painter, QRectF(0, 0, 64, 64));
            continue;
        }
        ASSERT_FALSE(result.diagnosticDetails.empty());
        // Every diagnostic is examined, not just the first, and a mismatch does not stop the loop,
        // so one run reports them all.
        for (const auto& detail : result.diagnosticDetails) {
            if (detail.code == "KX-LIM-011" && rendererMessages.contains(detail.message)) continue;
            EXPECT_TRUE(detail.code == "KX-SYN-101" || detail.code == "KX-SYN-102" || detail.code == "KX-LIM-010" ||
                        detail.code == "KX-LIM-011")
                << detail.description();
        }
    }
    printOutcomes(outcomes);
}

} // namespace
} // namespace velto
