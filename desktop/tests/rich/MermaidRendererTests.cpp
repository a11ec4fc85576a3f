/*
 * Checks how MermaidRenderer keys, caches, refuses and sizes its images. Most cases render source
 * text through the fixture, while those about count limits and placeholders pass in diagrams built
 * by hand and so need no parser. The memory cache is shared by the whole process, so the fixture
 * empties it around each test, and a test that expects a hit first renders the same source itself.
 * Diagnostics are compared as full strings in many places, so a change of wording or of a default
 * limit shows up here.
 */
#include "desktop/rich/mermaid/MermaidRenderer.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "desktop/graphics/VeltoImage.hpp"
#include "desktop/rich/MermaidImageMemoryCache.hpp"
#include "desktop/rich/mermaid/MermaidDrawingPrimitives.hpp"
#include "desktop/tests/text/TextTestSupport.hpp"
#include "markdown/mermaid/MermaidParser.hpp"

namespace velto {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
const std::string flowchartSource = "flowchart TD\nA[Start] --> B{Choose}\nB -->|yes| C[Done]\n";

// Only the time limit is replaced; the other limits stay those of the base budget.
MermaidRenderLimits budgetWithTime(double seconds, const MermaidRenderLimits& base = MermaidRenderLimits::screen()) {
    MermaidRenderLimits limits = base;
    limits.timeLimit = std::chrono::duration<double>(seconds);
    return limits;
}

// Nodes get the distinct ids n0, n1 and so on, but share the label N, so their count can grow
// while each box stays the same.
std::vector<MermaidNode> nodes(int count) {
    std::vector<MermaidNode> list;
    for (int i = 0; i < count; ++i) list.push_back(MermaidNode{"n" + std::to_string(i), "N", {}, {}, {}});
    return list;
}

class MermaidRendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureGuiApplication(); }
    // Clearing before as well as after means that entries left by other code in the process cannot
    // turn a first render into a hit.
    void SetUp() override { MermaidRenderer::clearMemoryCache(); }
    void TearDown() override { MermaidRenderer::clearMemoryCache(); }
    VeltoTheme theme = VeltoTheme::named(defaultVeltoThemeName, 1, false);

    // A long time limit, so the load of the machine never refuses a render.
    MermaidRenderLimits screen = budgetWithTime(30);

    MermaidImageResult render(std::string_view source, double width, const MermaidRenderLimits& limits,
                              std::function<bool()> isCancelled = [] { return false; }, MonotonicClock clock = {}) {
        // An empty clock stands for the default and is replaced here by the boot-time clock.
        return MermaidRenderer::render(source, theme, width, MarkdownLimits::standard(), limits, isCancelled,
                                       clock ? clock : bootTimeClock());
    }

    QImage pixelsOf(const VeltoImage& image) {
        // One pixel per point, with no device pixel ratio.
        QImage pixels(image.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        pixels.fill(Qt::white);
        QPainter painter(&pixels);
        image.draw(painter, QRectF(QPointF(0, 0), image.size()));
        return pixels;
    }
};

TEST_F(MermaidRendererTest, SourceDigestIsFnv1a64) {
    // With no bytes to mix in, the digest is FNV-1a's 64-bit starting value.
    EXPECT_EQ(MermaidRenderer::sourceDigest(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(MermaidRenderer::sourceDigest("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(MermaidRenderer::sourceDigest("foobar"), 0x85944171f73967e8ull);
}

TEST_F(MermaidRendererTest, KeyWidthAndTextScale) {
    struct Case {
        const char* name;
        double width;
        double dimension;
        double textScale;
        // The key holds whole numbers: the width in tenths of a point and the text scale in
        // thousandths.
        int64_t keyWidth;
        int64_t keyScale;
    };
    // The width is first brought into range, then multiplied by ten and rounded. So 600.04 gives
    // 6000.4 and 6000, 600.05 gives 6001, 0.2 is raised to 1 and gives 10, and 5000 under an
    // output limit of 300 gives 3000.
    std::vector<Case> cases{
        {"tenths of a point", 600.04, 8192, 1, 6000, 1000},
        {"halves away from zero", 600.05, 8192, 1.0005, 6001, 1001},
        {"infinite width keys as 760", infinity, 8192, 1, 7600, 1000},
        {"NaN width keys as 760", std::numeric_limits<double>::quiet_NaN(), 8192, 1, 7600, 1000},
        {"width below 1", 0.2, 8192, 1, 10, 1000},
        {"within the output limit", 5000, 300, 1, 3000, 1000},
        {"an infinite limit counts as 8192", infinity, infinity, 1, 7600, 1000},
        {"beyond 64 bits saturates", 1e300, 1e300, 1e300, std::numeric_limits<int64_t>::max(),
         std::numeric_limits<int64_t>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto limits = MermaidRenderLimits::screen();
        limits.maximumOutputDimension = c.dimension;
        VeltoTheme scaled = theme;
        scaled.textScale = c.textScale;
        auto key = MermaidRenderer::cacheKey("x", scaled, c.width, MarkdownLimits::standard(), limits);
        EXPECT_EQ(key.width, c.keyWidth);
        EXPECT_EQ(key.textScale, c.keyScale);
        // The version is part of the key, so this number has to follow when the renderer's version
        // changes.
        EXPECT_EQ(key.rendererVersion, 2);
        EXPECT_EQ(key.sourceDigest, MermaidRenderer::sourceDigest("x"));
    }
}

TEST_F(MermaidRendererTest, ImageCost) {
    constexpr int64_t largest = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* name;
        QSizeF size;
        int64_t cost;
    };
    // An ordinary size costs its rounded-up area times 16 plus the second argument: 10.2 by 3
    // becomes 11 * 3 * 16 + 5 = 533, and an empty size 21. Sizes that are negative, not finite or
    // too large cost the largest 64-bit value instead of overflowing into a small one.
    std::vector<Case> cases{
        {"empty counts as one point", {0, 0}, 16 + 5},
        {"sides rounded up", {10.2, 3}, 11 * 3 * 16 + 5},
        {"negative", {-1, 3}, largest},
        {"not finite", {infinity, 3}, largest},
        {"not a number", {3, std::numeric_limits<double>::quiet_NaN()}, largest},
        {"beyond 2^63", {3, 2e19}, largest},
        {"the product saturates", {4e18, 4e18}, largest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MermaidRenderer::imageCost(c.size, 5), c.cost);
    }
}

TEST_F(MermaidRendererTest, RendersAVectorImageAndServesTheSecondCallFromTheCache) {
    auto first = render(flowchartSource, 760, screen);
    ASSERT_TRUE(first.succeeded()) << (first.diagnostics.empty() ? "" : first.diagnostics.front());
    EXPECT_FALSE(first.wasCached);
    EXPECT_TRUE(first.image->isVector());
    EXPECT_EQ(first.accessibilityDescription, "Mermaid diagram. Source: " + flowchartSource);
    EXPECT_EQ(first.image->accessibilityDescription(), first.accessibilityDescription);
    // The exact size pins the layout of this three-node chart, so a change to spacing or box sizes
    // has to update it.
    EXPECT_EQ(first.image->size(), QSizeF(206, 380));

    auto second = render(flowchartSource, 760, screen);
    EXPECT_TRUE(second.wasCached);
    EXPECT_TRUE(second.diagnostics.empty());
    // The pointers are equal, so a hit hands out the same image object and not an equal copy.
    EXPECT_EQ(second.image, first.image);

    auto nearby = render(flowchartSource, 760.04, screen); // the key keeps tenths
    EXPECT_TRUE(nearby.wasCached);
    // 760.06 gives 7600.6, which rounds to 7601 and so misses the entry stored under 7600.
    auto other = render(flowchartSource, 760.06, screen);
    EXPECT_FALSE(other.wasCached);
}

// Neither width is a whole tenth: 6000.1 and 6000.4 both round to 6000.
TEST_F(MermaidRendererTest, WidthsThatRoundToOneTenthShareAnEntry) {
    auto first = render(flowchartSource, 600.01, screen);
    ASSERT_TRUE(first.succeeded());
    auto second = render(flowchartSource, 600.04, screen);
    EXPECT_TRUE(second.wasCached);
    EXPECT_EQ(second.image, first.image);
}

TEST_F(MermaidRendererTest, ThePdfBudgetNeverCaches) {
    auto pdf = budgetWithTime(30, MermaidRenderLimits::pdf());
    auto first = render(flowchartSource, 760, pdf);
    auto second = render(flowchartSource, 760, pdf);
    ASSERT_TRUE(first.succeeded());
    ASSERT_TRUE(second.succeeded());
    EXPECT_FALSE(second.wasCached);
    // Two different objects show that the second call rendered anew. The lookup below also rules
    // out an entry that was stored but not used.
    EXPECT_NE(first.image, second.image);
    EXPECT_FALSE(MermaidImageMemoryCache::shared().contains(
        MermaidRenderer::cacheKey(flowchartSource, theme, 760, MarkdownLimits::standard(), pdf)));
}

TEST_F(MermaidRendererTest, AnAlreadyCancelledRenderNeitherParsesNorLooksUp) {
    ASSERT_TRUE(render(flowchartSource, 760, screen).succeeded()); // cached now
    // The first round has an entry that a lookup could return and the second has none. Both must
    // give the same refusal, so cancellation comes before either path.
    for (bool cached : {true, false}) {
        SCOPED_TRACE(cached);
        if (!cached) MermaidRenderer::clearMemoryCache();
        int asked = 0;
        auto result = render(flowchartSource, 760, screen, [&] { ++asked; return true; });
        EXPECT_EQ(asked, 1); // the parser and a hit would each ask again
        EXPECT_EQ(result.image, nullptr);
        EXPECT_EQ(result.diagnostics, std::vector<std::string>{"KX-LIM-011: Mermaid render was cancelled"});
    }
    // The second round began with an empty cache, so finding nothing here shows that the cancelled
    // render stored nothing.
    EXPECT_FALSE(MermaidImageMemoryCache::shared().contains(
        MermaidRenderer::cacheKey(flowchartSource, theme, 760, MarkdownLimits::standard(), screen)));
}

TEST_F(MermaidRendererTest, AParseFailurePassesTheParsersDiagnosticsAndIsNotKept) {
    const std::string source = "flowchart XY\nA-->B";
    // Parsing directly with the same limits gives the expected diagnostics, so the test does not
    // depend on the parser's wording.
    auto parsed = MermaidParser::parse(source, MarkdownLimits::standard(), screen.scratchByteLimit, screen.timeLimit, {});
    ASSERT_FALSE(parsed.diagram);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        int asked = 0;
        auto result = render(source, 760, screen, [&] { ++asked; return false; });
        EXPECT_EQ(result.image, nullptr);
        EXPECT_FALSE(result.wasCached);
        EXPECT_EQ(result.diagnosticDetails, parsed.diagnosticDetails);
        EXPECT_EQ(result.diagnostics, parsed.diagnostics);
        EXPECT_GT(asked, 1); // parsed again
    }
}

TEST_F(MermaidRendererTest, NoTimeLeftGivesNoImage) {
    auto zero = render(flowchartSource, 760, budgetWithTime(0));
    EXPECT_EQ(zero.image, nullptr);
    ASSERT_EQ(zero.diagnosticDetails.size(), 1u);
    EXPECT_EQ(zero.diagnosticDetails[0].code, "KX-LIM-011");

    // A clock that stands still through the parse and jumps past the deadline after it.
    std::atomic<int> reads = 0;
    // Counts how often a successful parse reads the clock. The time never moves, so the parse
    // cannot run out of it.
    MonotonicClock counting = [&] { ++reads; return uint64_t{1'000'000}; };
    ASSERT_TRUE(MermaidParser::parse(flowchartSource, MarkdownLimits::standard(), screen.scratchByteLimit,
                                     screen.timeLimit, {}, counting)
                    .diagram);
    const int parseReads = reads;
    int read = 0;
    // One reading more than the parse needs returns the old time, and later ones return 2^62
    // nanoseconds, far beyond the 30 second limit. The parse thus succeeds and the deadline is
    // found to have passed only afterwards. Measuring the count keeps this true when the parser
    // changes how often it looks.
    MonotonicClock jumping = [&] { return ++read <= parseReads + 1 ? uint64_t{1'000'000} : uint64_t{1} << 62; };
    auto late = render(flowchartSource, 760, screen, [] { return false; }, jumping);
    EXPECT_EQ(late.image, nullptr);
    EXPECT_EQ(late.diagnostics,
              std::vector<std::string>{"KX-LIM-011: Mermaid render was cancelled or exceeded its deadline"});
}

TEST_F(MermaidRendererTest, CountLimitsRefuseWithTheirNumbers) {
    MarkdownLimits limits = MarkdownLimits::standard();
    // Participants are held to the node limit and messages to the edge limit, so these two values
    // drive all four refusals below.
    limits.maximumMermaidNodes = 2;
    limits.maximumMermaidEdges = 2;
    auto participant = [](std::string id) { return MermaidParticipant{id, id, false, {}}; };
    auto event = [](MermaidSequenceEvent e) { return MermaidMessage("A", "B", "x", false, true, std::move(e), {}); };
    auto message = event(MermaidSequenceEvent::message(MermaidMessageTerminator::arrow));
    std::vector<MermaidMessage> manyNotes{message, message};
    // Ten notes and ten activations, alternately on and off, join the two messages. The list has
    // 22 entries, but only the two messages count, which is exactly the limit.
    for (int i = 0; i < 10; ++i) {
        manyNotes.push_back(event(MermaidSequenceEvent::note(MermaidNotePosition::over, {"A"})));
        manyNotes.push_back(event(MermaidSequenceEvent::activation("A", i % 2 == 0)));
    }
    struct Case {
        const char* name;
        MermaidDiagram diagram;
        std::vector<std::string> diagnostics;
    };
    std::vector<Case> cases{
        {"one node over", MermaidDiagram::flowchart(MermaidDirection::topDown, nodes(3), {}),
         {"KX-LIM-011: Mermaid node count exceeds the limit (observed 3, allowed 2)."}},
        {"one edge over",
         MermaidDiagram::flowchart(MermaidDirection::topDown, nodes(2),
                                   std::vector<MermaidEdge>(3, MermaidEdge{"n0", "n1", {}, {}, true, {}})),
         {"KX-LIM-011: Mermaid edge count exceeds the limit (observed 3, allowed 2)."}},
        {"one participant over", MermaidDiagram::sequence({participant("A"), participant("B"), participant("C")}, {}),
         {"KX-LIM-011: Mermaid participant count exceeds the limit (observed 3, allowed 2)."}},
        {"one message over", MermaidDiagram::sequence({participant("A"), participant("B")}, {message, message, message}),
         {"KX-LIM-011: Mermaid message count exceeds the limit (observed 3, allowed 2)."}},
        {"notes and activations do not count", MermaidDiagram::sequence({participant("A"), participant("B")}, manyNotes),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = MermaidRenderer::render(c.diagram, theme, 760, limits, screen, "d", [] { return false; });
        EXPECT_EQ(result.diagnostics, c.diagnostics);
        // An image is present exactly when there are no diagnostics.
        EXPECT_EQ(result.image != nullptr, c.diagnostics.empty());
    }
    limits = MarkdownLimits::standard();
    // Two nodes without edges come to 8 primitives, so 7 is the highest limit that still refuses
    // them.
    limits.maximumMermaidPrimitives = 7;
    auto over = MermaidRenderer::render(MermaidDiagram::flowchart(MermaidDirection::topDown, nodes(2), {}), theme, 760,
                                        limits, screen, "d", [] { return false; });
    EXPECT_EQ(over.diagnostics, std::vector<std::string>{
                                    "KX-LIM-011: Mermaid vector primitive count exceeds the limit (observed 8, allowed 7)."});
}

TEST_F(MermaidRendererTest, IllegibleLayoutsAreRefused) {
    auto tight = screen;
    // A minimum scale of 1 forbids any shrinking. This diagram is 542 points wide unscaled, so
    // fitting it into 200 would take a scale of about 0.37.
    tight.minimumLegibleScale = 1;
    auto result = render("sequenceDiagram\nA->>B: hi\nB->>C: there\n", 200, tight);
    EXPECT_EQ(result.diagnostics,
              std::vector<std::string>{"KX-LIM-011: Mermaid output cannot remain legible within the layout limits"});
}

TEST_F(MermaidRendererTest, AnInfiniteWidthLeavesTheSequenceUnscaled) {
    auto result = render("sequenceDiagram\nA->>B: hi\nB->>C: there\n", infinity, screen);
    ASSERT_TRUE(result.succeeded());
    // The height grows by 54 points for each of the two messages, on top of 70 and 28 fixed
    // points: 206 in all.
    EXPECT_EQ(result.image->size(), QSizeF(542, 70 + 2 * 54 + 28));
    // An infinite width is keyed as 760, so the entry is found under that finite width.
    EXPECT_TRUE(MermaidImageMemoryCache::shared().contains(
        MermaidRenderer::cacheKey("sequenceDiagram\nA->>B: hi\nB->>C: there\n", theme, 760, MarkdownLimits::standard(),
                                  screen)));
}

TEST_F(MermaidRendererTest, PlaceholderShowsTheFirstDiagnostic) {
    // One node more than the standard limit of 2048, so each call below has to fall back to the
    // placeholder.
    auto tooMany = MermaidDiagram::flowchart(MermaidDirection::topDown, nodes(2049), {});
    struct Case {
        double width;
        double expected;
    };
    // The card's width is the requested one held between 240 and 520, and NaN gets the lower
    // bound. The height is 92 throughout.
    for (auto [width, expected] : std::vector<Case>{{1000, 520}, {100, 240}, {300, 300},
                                                   {std::numeric_limits<double>::quiet_NaN(), 240}}) {
        SCOPED_TRACE(width);
        // This call returns a card in place of a null image when rendering is refused, so the
        // caller has something to draw.
        auto placeholder = MermaidRenderer::image(tooMany, theme, width);
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->size(), QSizeF(expected, 92));
        // Drawn exactly like a card with the node-limit diagnostic.
        auto card = VeltoImage::drawing(placeholder->size(), [&](QPainter& painter, const QRectF& rect) {
            return MermaidRenderer::drawUnavailableCard(
                painter, "KX-LIM-011: Mermaid node count exceeds the limit (observed 2049, allowed 2048).", theme, rect);
        });
        QImage expectedPixels = pixelsOf(*card);
        EXPECT_EQ(pixelsOf(*placeholder), expectedPixels);
    }
    auto fine = MermaidRenderer::image(MermaidDiagram::flowchart(MermaidDirection::topDown, nodes(1), {}), theme, 760);
    EXPECT_EQ(fine->size(), QSizeF(206, 112));
    // A diagram passed in without its source text gets the short description, with no source
    // appended.
    EXPECT_EQ(fine->accessibilityDescription(), "Mermaid diagram");
}

} // namespace
} // namespace velto
