/*
 * Tests how a canvas picks the byte range it parses and lays out, called a band, and what follows
 * from that choice. A test opens text in a window, asks for a band or forces one with
 * reparseAndLayout(centre), then reads the covered range, the parse and layout counters or the
 * lines. A band reaches 4096 bytes to both sides of its centre or of the visible lines and is
 * clamped to the document. Layout positions and heights count 1/65536 of a canvas unit.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;
using Mode = VeltoMacCanvasView::Mode;

class CanvasBandTest : public testing::CanvasTest {};

// Swaps one byte range for new text through the document's edit path, not through the canvas; the
// tests then call reparseAndLayout themselves. It returns void because ASSERT_TRUE needs that. The
// caret goes to the start of the range, an offset that exists however short the new text is.
void replace(testing::EditingDocument& document, ByteRange range, std::string_view text) {
    EditPlan plan;
    plan.edits.push_back({range, std::vector<uint8_t>(text.begin(), text.end())});
    plan.selectionAfter = EditorSelection::caret(range.lowerBound);
    ASSERT_TRUE(document.editPath().apply(std::move(plan)).has_value());
}

TEST_F(CanvasBandTest, EmptyDocumentLaysOutNothingInACanvasTwoHundredPointsTall) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("");
    EXPECT_EQ(view.canvas->band(std::nullopt), (ByteRange{0, 0}));
    ASSERT_TRUE(view.canvas->coveredRange());
    EXPECT_EQ(*view.canvas->coveredRange(), (ByteRange{0, 0}));
    EXPECT_DOUBLE_EQ(view.canvas->frameHeight(), VeltoMacCanvasView::minimumFrameHeight);
}

TEST_F(CanvasBandTest, BandsFromCentresAndFromTheViewport) {
    const std::string text = testing::mixedDocument(200'000);
    const uint64_t count = text.size();
    CanvasServices services;
    CanvasWindow view(services);
    view.open(text);
    auto& canvas = *view.canvas;

    struct Case {
        const char* label;
        uint64_t centre;
        ByteRange expected;
    };
    // Ranges run from centre - 4096 to centre + 4096, cut at 0 and count: centre 1000 gives {0,
    // 5096}. At count + 4096 the lower end would reach count and leave nothing, so the band
    // becomes the whole document. UINT64_MAX checks that adding the overscan does not wrap round.
    const Case cases[] = {
        {"centre inside the first overscan", 1000, {0, 5096}},
        {"centre at the overscan", 4096, {0, 8192}},
        {"centre in the middle", 100'000, {95'904, 104'096}},
        {"centre near the end", count - 10, {count - 4106, count}},
        {"centre 4096 past the end", count + 4096, {0, count}},
        {"centre far past the end", UINT64_MAX, {0, count}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(canvas.band(c.centre), c.expected);
    }

    // Near case: the band widens the visible lines by the overscan.
    const ByteRange visible = canvas.band(std::nullopt, 0);
    EXPECT_EQ(visible.lowerBound, 0u);
    EXPECT_GT(visible.upperBound, 0u);
    EXPECT_EQ(canvas.band(std::nullopt), (ByteRange{0, std::min(count, visible.upperBound + 4096)}));

    // Far case: a clip far below the laid-out lines (moved while settling,
    // so no seek runs) gets offsets from the height estimate.
    canvas.withSettling([&] { view.scrollView->scrollClipTo(QPointF(0, canvas.frameHeight() / 2)); });
    const QRectF clip = view.scrollView->clipBounds();
    // Turns a canvas y into layout units: the top margin comes off first, since layout starts
    // below it, then 1.0 becomes 65536. With a margin of 20, y = 21 gives 65536.
    auto units = [&](double y) { return static_cast<int64_t>((y - canvas.topMargin()) * 65536); };
    const uint64_t top = canvas.estimatedOffset(units(clip.top()));
    const uint64_t bottom = canvas.estimatedOffset(units(clip.bottom()));
    // These two checks keep the expected range inside the document, so top - 4096 cannot wrap and
    // no clamping enters the comparison.
    ASSERT_GT(top, 4096u);
    ASSERT_LT(bottom + 4096, count);
    EXPECT_EQ(canvas.band(std::nullopt), (ByteRange{top - 4096, bottom + 4096}));
    EXPECT_TRUE(canvas.needsViewportReparse());
}

TEST_F(CanvasBandTest, FirstBandPreviewBandAndWholeDocumentOutsideAWindow) {
    const std::string text = testing::mixedDocument(50'000);
    CanvasServices services;
    {
        // The first band of a canvas is the first 4096 bytes.
        CanvasWindow view(services);
        view.open(text);
        EXPECT_EQ(view.canvas->lastParseBandStart(), 0u);
        EXPECT_LT(view.canvas->coveredRange()->upperBound, 4096u + 512u);
    }
    {
        CanvasWindow view(services);
        // The third argument limits the preview to its first 1000 bytes. The band is the same with
        // and without overscan, so the overscan does not widen a preview past its limit.
        view.canvas->applyPreview(defaultVeltoThemeName, 14, 1000, 1);
        view.open(text, Mode::view);
        EXPECT_EQ(view.canvas->band(std::nullopt), (ByteRange{0, 1000}));
        EXPECT_EQ(view.canvas->band(std::nullopt, 0), (ByteRange{0, 1000}));
    }
    {
        // Outside any window nothing is visible: after the first band the
        // whole document is laid out, as previews and print views need.
        VeltoMacCanvasView canvas(nullptr, services.environment());
        canvas.resize(600, 400);
        auto document = std::make_unique<testing::EditingDocument>(text);
        canvas.configure(document->sharedEditPath());
        EXPECT_EQ(canvas.band(std::nullopt), (ByteRange{0, text.size()}));
        canvas.reparseAndLayout();
        EXPECT_EQ(canvas.coveredRange()->upperBound, text.size());
        EXPECT_FALSE(canvas.visibleTopAnchor());
    }
}

TEST_F(CanvasBandTest, BandResumedInsideAListLaysOutFromItsTopLevelBlock) {
    std::string text = "Intro paragraph.\n\n";
    const uint64_t listStart = text.size();
    for (int item = 0; item < 1500; ++item) text += "- item number " + std::to_string(item) + "\n";
    CanvasServices services;
    CanvasWindow view(services);
    view.open(text);
    view.canvas->reparseAndLayout(12'000);
    // The band starts at byte 7904, four bytes into item 444. The parse has to resume before that
    // point, and the covered range then begins at the list's first byte, 18, not at an item in the
    // middle.
    EXPECT_EQ(view.canvas->lastParseBandStart(), 12'000u - 4096u);
    ASSERT_LT(view.canvas->lastParseResumeOffset(), view.canvas->lastParseBandStart());
    EXPECT_EQ(view.canvas->coveredRange()->lowerBound, listStart);
    EXPECT_EQ(view.canvas->layoutResultForTesting()->lines.front().sourceRange.lowerBound, listStart + 2);
}

TEST_F(CanvasBandTest, FrontMatterTitleChangesAreReportedOnlyFromBandsAtTheStart) {
    std::string text = "---\ntitle: First\nauthor: Ann\n---\n\n" + testing::mixedDocument(60'000);
    CanvasServices services;
    CanvasWindow view(services);
    int calls = 0;
    std::optional<std::string> lastTitle;
    view.canvas->onFrontMatterChange = [&](const std::optional<FrontMatterMetadata>& metadata) {
        ++calls;
        lastTitle = metadata ? metadata->value("title") : std::nullopt;
    };
    view.open(text);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lastTitle, "First");

    // Bob is as long as Ann, so no offsets move. The metadata changes but the title does not, so
    // the callback stays silent.
    replace(*view.document, {25, 28}, "Bob"); // author
    view.canvas->reparseAndLayout(0);
    EXPECT_EQ(calls, 1);

    replace(*view.document, {11, 16}, "Second");
    view.canvas->reparseAndLayout(40'000); // a band elsewhere keeps the stored metadata
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(view.canvas->frontMatter()->value("title"), "First");

    view.canvas->reparseAndLayout(0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(lastTitle, "Second");
}

TEST_F(CanvasBandTest, WidthChangesAndColumnBounds) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open(testing::mixedDocument(20'000));
    auto& canvas = *view.canvas;
    // Baselines taken after opening, so the checks below count what the resizes cause: nothing for
    // a height change, one parse for a single pixel of width.
    const auto parses = canvas.parseCount();
    const auto layouts = canvas.layoutCount();

    view.scrollView->resize(view.scrollView->width(), view.scrollView->height() - 40); // height only
    EXPECT_EQ(canvas.parseCount(), parses);
    EXPECT_EQ(canvas.layoutCount(), layouts);

    view.scrollView->resize(view.scrollView->width() - 1, view.scrollView->height());
    EXPECT_EQ(canvas.parseCount(), parses + 1);

    const auto& rhythm = canvas.themeDefinition().rhythm;
    view.scrollView->resize(100, view.scrollView->height());
    EXPECT_DOUBLE_EQ(canvas.columnWidth(), VeltoMacCanvasView::minimumColumnWidth);
    EXPECT_DOUBLE_EQ(canvas.columnLeadingInset(), rhythm.pageSideMargin);

    view.scrollView->resize(3000, view.scrollView->height());
    EXPECT_DOUBLE_EQ(canvas.columnWidth(), rhythm.maximumColumnWidth);
    // Spare width is split evenly and rounded to a whole unit: 801 to spare gives an inset of 401.
    EXPECT_DOUBLE_EQ(canvas.columnLeadingInset(), std::round((canvas.width() - rhythm.maximumColumnWidth) / 2));
}

TEST_F(CanvasBandTest, TallDocumentsAreCompressedBelowTheMaximumPageHeight) {
    CanvasServices services;
    CanvasWindow view(services);
    view.canvas->maximumPageHeightForTesting = 1000;
    view.open(testing::mixedDocument(100'000));
    auto& canvas = *view.canvas;
    const double total = canvas.layoutResultForTesting()->totalHeightEstimate / 65536.0;
    ASSERT_GT(total, 1000);
    EXPECT_LT(canvas.pageScale(), 1);
    // The scale maps the estimated total onto the maximum, so an estimate of 4000 gives 0.25. The
    // margins and the reveal padding are added to the frame height unscaled.
    EXPECT_NEAR(canvas.pageScale(), 1000 / total, 1e-9);
    EXPECT_NEAR(canvas.frameHeight(), 1000 + 2 * canvas.topMargin() + canvas.revealBottomPadding(), 0.5);
}

TEST_F(CanvasBandTest, SourceCodeModeLaysOutLiteralLinesWithoutPlaceholder) {
    CanvasServices services;
    CanvasWindow view(services);
    // The text has a heading and an empty list item, so a canvas that did not take the source
    // literally would have a marker to hide and a bullet to draw.
    view.open("# Title\n\n- \n", Mode::sourceCode);
    const auto& result = *view.canvas->layoutResultForTesting();
    ASSERT_FALSE(result.lines.empty());
    EXPECT_EQ(result.lines.front().sourceRange.lowerBound, 0u); // the heading marker stays
    EXPECT_FALSE(view.canvas->activeEmptyListPlaceholder());
    EXPECT_TRUE(view.canvas->listBadges().empty());
}

} // namespace
} // namespace velto
