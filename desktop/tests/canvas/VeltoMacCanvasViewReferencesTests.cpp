/*
 * Tests how a canvas finds link reference definitions that lie beyond the text it has parsed.
 * Opening a document leaves a demand, the set of labels still without a definition, and a
 * frontier, the byte offset up to which the text has been searched. While the demand holds a
 * label, a timer step moves the frontier on by about one 65536-byte window, until the label
 * resolves or the text ends. The tests drive these steps through the scheduler, by calling the
 * timer's handler directly, or by finishing at once, then compare demand, frontier and pending
 * timer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "editor/tests/find/SearchSessionTestSupport.hpp"

namespace velto::testing {
namespace {

using Mode = VeltoMacCanvasView::Mode;

class CanvasReferencesTest : public CanvasTest {
protected:
    // The window under test must be built on these services, because runSteps turns this scheduler
    // and no other.
    CanvasServices services;

    // Runs discovery steps until no timer is pending; answers their number.
    int runSteps(VeltoMacCanvasView& canvas) {
        int steps = 0;
        // The cap ends the loop if discovery keeps its timer forever, so the caller's expectations
        // fail instead of the test hanging.
        while (canvas.referenceDiscoveryPendingForTesting() && steps < 1000) {
            services.scheduler().runDue();
            ++steps;
        }
        return steps;
    }
};

TEST_F(CanvasReferencesTest, ResolvedOrSettledLabelsStartNoTimer) {
    CanvasWindow view(services);
    view.open("See [a][near] and [b][nowhere].\n\n[near]: https://example.com\n");
    // The opening window reached the end: one label resolved, the other settled.
    EXPECT_TRUE(view.canvas->referenceDemandForTesting().empty());
    EXPECT_FALSE(view.canvas->referenceDiscoveryPendingForTesting());
}

TEST_F(CanvasReferencesTest, AFarDefinitionResolvesAfterOneStepPerWindow) {
    CanvasWindow view(services);
    // The definition stands at the very end, so the frontier has to cross the filler before the
    // label can resolve.
    const std::string text = "See [a][far].\n\n" + fillerParagraphs(5 * 65536) + "[far]: https://example.com/far\n";
    view.open(text);
    VeltoMacCanvasView& canvas = *view.canvas;
    EXPECT_EQ(canvas.referenceDemandForTesting(), (std::set<std::string>{"far"}));
    const uint64_t start = canvas.referenceFrontierForTesting();
    // Guards the arithmetic below: had the opening parse already reached the end, there would be
    // no steps to count.
    ASSERT_LT(start, text.size());
    // Each step scans one window; the band is parsed again as soon as the
    // label resolves, which empties the demand.
    int steps = 0;
    while (!canvas.referenceDemandForTesting().empty() && steps < 100) {
        EXPECT_TRUE(canvas.referenceDiscoveryPendingForTesting());
        const uint64_t before = canvas.referenceFrontierForTesting();
        // Calling the handler directly makes one call exactly one step, whatever the scheduler's
        // clock says.
        canvas.referenceDiscoveryDidFire();
        // A step may overrun its window by up to 1024 bytes. The subtraction is unsigned, so a
        // frontier that moved backwards would wrap to a huge number and fail here too.
        EXPECT_LE(canvas.referenceFrontierForTesting() - before, 65536u + 1024u);
        ++steps;
    }
    // Rounds up: 197000 bytes left give (197000 + 65535) / 65536 = 4 windows. Overruns can save a
    // step, since three steps of up to 66560 bytes reach 199680, hence the lower bound of windows
    // - 1.
    const int windows = static_cast<int>((text.size() - start + 65535) / 65536);
    EXPECT_GE(steps, windows - 1);
    EXPECT_LE(steps, windows);
    EXPECT_TRUE(canvas.referenceDemandForTesting().empty());
    EXPECT_FALSE(canvas.referenceDiscoveryPendingForTesting());
}

TEST_F(CanvasReferencesTest, AnUndefinedLabelIsScannedForOnceThenSettled) {
    CanvasWindow view(services);
    const std::string text = "See [a][missing].\n\n" + fillerParagraphs(3 * 65536);
    view.open(text);
    VeltoMacCanvasView& canvas = *view.canvas;
    EXPECT_EQ(canvas.referenceDemandForTesting(), (std::set<std::string>{"missing"}));
    runSteps(canvas);
    EXPECT_EQ(canvas.referenceFrontierForTesting(), text.size());
    // Reaching the end of the text settles a label without a definition, so it leaves the demand
    // although nothing resolved it.
    EXPECT_TRUE(canvas.referenceDemandForTesting().empty());
    EXPECT_FALSE(canvas.referenceDiscoveryPendingForTesting());
}

TEST_F(CanvasReferencesTest, FinishingCompletesDiscoveryAtOnce) {
    CanvasWindow view(services);
    view.open("See [a][far].\n\n" + fillerParagraphs(4 * 65536) + "[far]: https://example.com/far\n");
    // No scheduler run comes before the checks, so the whole remaining scan has to happen inside
    // this call.
    view.canvas->finishReferenceDiscoveryForTesting();
    EXPECT_TRUE(view.canvas->referenceDemandForTesting().empty());
    EXPECT_FALSE(view.canvas->referenceDiscoveryPendingForTesting());
}

TEST_F(CanvasReferencesTest, AWindowThatCannotBeReadIsNotRetriedUntilTheNextBandParse) {
    // The opening text lies in the mapped file; the rest, with the
    // definition, was typed and is read back from the store.
    auto calls = std::make_shared<SearchSessionTestSupport::FailingReads>();
    const std::string opening = "See [a][far].\n\n" + fillerParagraphs(65536);
    const std::string typed = fillerParagraphs(2 * 65536) + "[far]: https://example.com/far\n";
    CanvasWindow view(services);
    view.document = std::make_unique<EditingDocument>(opening, VeltoPieceTableLimits{}, calls);
    // An insertion at the end of the opening text. It comes before configure, so the canvas first
    // sees the document with the definition already in it.
    ASSERT_TRUE(view.document->editPath().apply(
        EditPlan{{edit(opening.size(), opening.size(), typed)}, EditorSelection::caret(0)}));
    view.canvas->setMode(Mode::rendered);
    view.canvas->configure(view.document->sharedEditPath());
    VeltoMacCanvasView& canvas = *view.canvas;
    ASSERT_EQ(canvas.referenceDemandForTesting(), (std::set<std::string>{"far"}));
    ASSERT_TRUE(canvas.referenceDiscoveryPendingForTesting());

    // Reads fail only from here on, after the opening parse has recorded its demand.
    calls->failReads = true;
    const auto fireWhilePending = [&] {
        int steps = 0;
        while (canvas.referenceDiscoveryPendingForTesting() && steps < 100) {
            canvas.referenceDiscoveryDidFire();
            ++steps;
        }
        return steps;
    };
    // The steps stop at the window that reads nothing and leave no timer.
    EXPECT_LE(fireWhilePending(), 2);
    EXPECT_FALSE(canvas.referenceDiscoveryPendingForTesting());
    const uint64_t stuck = canvas.referenceFrontierForTesting();
    EXPECT_LT(stuck, opening.size() + typed.size());
    // Unlike reaching the end, a failed read settles nothing: the label stays in demand, and the
    // frontier stays before the unread text so that it is not skipped.
    EXPECT_EQ(canvas.referenceDemandForTesting(), (std::set<std::string>{"far"}));

    // Finishing returns there too; its band parse asks once more, and that
    // one step gives up again.
    canvas.finishReferenceDiscoveryForTesting();
    EXPECT_EQ(canvas.referenceFrontierForTesting(), stuck);
    EXPECT_LE(fireWhilePending(), 1);
    EXPECT_FALSE(canvas.referenceDiscoveryPendingForTesting());

    // Once the store reads again, discovery goes on from where it stopped.
    calls->failReads = false;
    canvas.finishReferenceDiscoveryForTesting();
    EXPECT_TRUE(canvas.referenceDemandForTesting().empty());
    EXPECT_FALSE(canvas.referenceDiscoveryPendingForTesting());
}

TEST_F(CanvasReferencesTest, DiscoveryBacksOffWhileTyping) {
    CanvasWindow view(services);
    view.open("See [a][far].\n\n" + fillerParagraphs(3 * 65536) + "[far]: https://example.com/far\n");
    VeltoMacCanvasView& canvas = *view.canvas;
    ASSERT_TRUE(canvas.referenceDiscoveryPendingForTesting());
    const uint64_t before = canvas.referenceFrontierForTesting();
    view.document->editPath().beginInputting(ByteRange{0, 1});
    // Due at once, the step waits 0.2 s instead of scanning, and waits again
    // while the typing goes on.
    services.scheduler().runDue();
    EXPECT_EQ(canvas.referenceFrontierForTesting(), before);
    EXPECT_TRUE(canvas.referenceDiscoveryPendingForTesting());
    services.scheduler().advance(0.25);
    EXPECT_EQ(canvas.referenceFrontierForTesting(), before);
    EXPECT_TRUE(canvas.referenceDiscoveryPendingForTesting());
    // Typing ends between two steps: the scan waits for the next one, 0.4 s in.
    view.document->editPath().endInputting();
    // Counted from the first runDue, the postponed steps fall at 0.2 s and 0.4 s. Typing ended at
    // 0.25 s, so 0.35 s still shows no progress and 0.45 s has passed the step that scans.
    services.scheduler().advance(0.1);
    EXPECT_EQ(canvas.referenceFrontierForTesting(), before);
    services.scheduler().advance(0.1);
    EXPECT_GT(canvas.referenceFrontierForTesting(), before);
}

TEST_F(CanvasReferencesTest, APreviewDiscoversNoFurtherThanItsPrefix) {
    const std::string text = "See [a][far].\n\n" + fillerParagraphs(4 * 65536) + "[far]: https://example.com/far\n";
    constexpr uint64_t prefix = 100'000;
    CanvasWindow preview(services);
    // Set before opening, so the limit already holds for the opening parse.
    preview.canvas->applyPreview(defaultVeltoThemeName, 14, prefix, 1);
    preview.open(text, Mode::view);
    VeltoMacCanvasView& canvas = *preview.canvas;
    EXPECT_EQ(canvas.referenceDemandForTesting(), (std::set<std::string>{"far"}));
    runSteps(canvas);
    // The window that crossed the prefix was the last.
    const uint64_t frontier = canvas.referenceFrontierForTesting();
    EXPECT_GE(frontier, prefix);
    // A step that starts just short of the prefix may pass it by less than a window, so the
    // frontier ends from 100000 up to 165535.
    EXPECT_LT(frontier, prefix + 65536);
    EXPECT_FALSE(canvas.referenceDiscoveryPendingForTesting());
    canvas.finishReferenceDiscoveryForTesting();
    EXPECT_EQ(canvas.referenceFrontierForTesting(), frontier);
    // The label is neither resolved nor settled, because the text past the prefix was not
    // searched. An open demand therefore does not imply a pending timer here.
    EXPECT_EQ(canvas.referenceDemandForTesting(), (std::set<std::string>{"far"}));
    EXPECT_FALSE(canvas.referenceDiscoveryPendingForTesting());
}

TEST_F(CanvasReferencesTest, OnlyALabelSpanInsideItsLinkNodeIsDemanded) {
    CanvasWindow view(services);
    view.open("See [a][far] and ![i][pic].\n\n" + fillerParagraphs(3 * 65536));
    VeltoMacCanvasView& canvas = *view.canvas;
    const std::vector<SyntaxSpan> parsed = canvas.spans();
    const auto isLabel = [](const SyntaxSpan& span) { return span.role == MarkdownTokenRole::referenceLabel; };
    // Node spans carry no role, while label spans do. The link comes before the image in the text,
    // so both searches are meant to stop at the link's own spans.
    const auto node = std::ranges::find_if(parsed, [](const SyntaxSpan& span) {
        return !span.role && span.kind.category() == MarkdownKindCategory::link;
    });
    ASSERT_NE(node, parsed.end());
    const auto label = std::ranges::find_if(parsed, isLabel);
    ASSERT_NE(label, parsed.end());
    // Indices rather than iterators, because each case changes its own copy of the spans.
    const std::size_t nodeIndex = static_cast<std::size_t>(node - parsed.begin());
    const std::size_t labelIndex = static_cast<std::size_t>(label - parsed.begin());

    using Change = std::function<void(std::vector<SyntaxSpan>&)>;
    // Shortening the link by one byte leaves its label sticking out, which drops "far". Erasing
    // that label leaves the image's as the next one, but it lies outside the link and counts for
    // the image alone.
    const struct {
        const char* name;
        Change change;
        std::set<std::string> demand;
    } cases[] = {
        {"as parsed", [](std::vector<SyntaxSpan>&) {}, {"far", "pic"}},
        {"the link ends before its label does",
         [&](std::vector<SyntaxSpan>& spans) { spans[nodeIndex].range.upperBound = spans[labelIndex].range.upperBound - 1; },
         {"pic"}},
        {"the first label after the link's start is the image's",
         [&](std::vector<SyntaxSpan>& spans) { spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(labelIndex)); },
         {"pic"}},
        {"no label spans at all", [&](std::vector<SyntaxSpan>& spans) { std::erase_if(spans, isLabel); }, {}},
        {"no spans", [](std::vector<SyntaxSpan>& spans) { spans.clear(); }, {}},
    };
    for (const auto& c : cases) {
        std::vector<SyntaxSpan> spans = parsed;
        c.change(spans);
        // The same canvas serves all cases, so each call has to replace the previous demand rather
        // than add to it, and an empty result has to drop the timer left by the case before.
        canvas.collectReferenceDemand(spans);
        EXPECT_EQ(canvas.referenceDemandForTesting(), c.demand) << c.name;
        EXPECT_EQ(canvas.referenceDiscoveryPendingForTesting(), !c.demand.empty()) << c.name;
    }
}

} // namespace
} // namespace velto::testing
