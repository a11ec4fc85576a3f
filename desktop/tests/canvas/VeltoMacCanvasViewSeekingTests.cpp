#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;

class CanvasSeekingTest : public testing::CanvasTest {};

TEST_F(CanvasSeekingTest, ScrollingInsideTheBandParsesNothing) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open(testing::mixedDocument(100'000));
    const auto parses = view.canvas->parseCount();
    for (int step = 1; step <= 5; ++step) view.scrollView->scrollClipTo(QPointF(0, step * 20));
    EXPECT_EQ(view.canvas->parseCount(), parses);
    EXPECT_FALSE(view.canvas->needsViewportReparse());
}

TEST_F(CanvasSeekingTest, ABandReachingTheEndNeverReparses) {
    CanvasServices services;
    CanvasWindow view(services, {800, 2000});
    view.open(testing::mixedDocument(3000));
    ASSERT_EQ(view.canvas->coveredRange()->upperBound, view.document->source->byteCount());
    const auto parses = view.canvas->parseCount();
    view.scrollView->scrollClipTo(QPointF(0, 1e9)); // clamped to the end
    EXPECT_EQ(view.scrollView->clipOriginY(), static_cast<double>(view.scrollView->maximumOriginY()));
    EXPECT_FALSE(view.canvas->needsViewportReparse());
    EXPECT_EQ(view.canvas->parseCount(), parses);
}

TEST_F(CanvasSeekingTest, DraggingFarIntoALargeDocumentSeeksInCoalescedSlices) {
    CanvasServices services;
    services.steppingClock = true; // every bounded seek stops after one slice
    CanvasWindow view(services);
    view.open(testing::mixedDocument(24 << 20));
    auto& canvas = *view.canvas;
    services.scheduler().runDue();
    const auto parses = canvas.parseCount();
    // Far enough that the structural index needs more than one step.
    const double middle = canvas.frameHeight() * 0.9;
    ASSERT_GT(canvas.estimatedOffset(static_cast<int64_t>(middle * 65536)), 5u << 20);

    view.scrollView->scrollClipTo(QPointF(0, middle));
    ASSERT_TRUE(canvas.isSeeking());
    EXPECT_EQ(canvas.parseCount(), parses);
    const auto pending = services.scheduler().pendingCount();
    // Each scroll event runs one more slice; none queues a second pass.
    for (int event = 1; event <= 10; ++event) {
        view.scrollView->scrollClipTo(QPointF(0, middle + event));
        EXPECT_LE(services.scheduler().pendingCount(), pending);
    }
    EXPECT_LE(canvas.parseCount(), parses + 1);

    // Main-queue passes finish what is left, one slice each.
    for (int passes = 0; canvas.isSeeking() && passes < 10'000; ++passes) services.scheduler().runDue();
    EXPECT_FALSE(canvas.isSeeking());
    EXPECT_EQ(canvas.parseCount(), parses + 1);
    EXPECT_GT(canvas.lastParseBandStart(), 5u << 20);
    EXPECT_LE(canvas.coveredRange()->lowerBound, canvas.band(std::nullopt, 0).lowerBound);
    EXPECT_FALSE(canvas.preparedSeekEntry());
}

TEST_F(CanvasSeekingTest, APreparedEntryIsUsedOnceByTheBandItWasPreparedFor) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open(testing::mixedDocument(300'000));
    auto& canvas = *view.canvas;
    // Slice by slice (the clock is real) until the entry is prepared.
    bool prepared = false;
    for (int slice = 0; slice < 1000 && !prepared; ++slice) prepared = canvas.prepareSeek(200'000, 0, true, [] {});
    ASSERT_TRUE(prepared);
    ASSERT_TRUE(canvas.preparedSeekEntry());
    EXPECT_EQ(canvas.preparedSeekEntry()->offset, 200'000u - 4096u);
    const uint64_t entry = canvas.preparedSeekEntry()->entry.entryOffset;
    canvas.reparseAndLayout(200'000);
    EXPECT_EQ(canvas.lastParseBandStart(), 200'000u - 4096u);
    EXPECT_EQ(canvas.currentParseContext().entryOffset, entry);
    EXPECT_FALSE(canvas.preparedSeekEntry());
}

TEST_F(CanvasSeekingTest, AnchorRestores) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open(testing::mixedDocument(40'000));
    auto& canvas = *view.canvas;
    view.scrollView->scrollClipTo(QPointF(0, 600));
    const auto anchor = canvas.visibleTopAnchor();
    ASSERT_TRUE(anchor);
    EXPECT_LE(anchor->y, 0);

    // Above the top: the origin stops at 0.
    canvas.restoreVisibleTopAnchor(VeltoMacCanvasView::VisibleTopAnchor{anchor->offset, 5000});
    EXPECT_EQ(view.scrollView->clipOriginY(), 0);

    // Back to where it was.
    canvas.restoreVisibleTopAnchor(anchor);
    EXPECT_NEAR(*view.lineTopInViewport(anchor->offset), anchor->y, 0.5);

    // Past every laid-out line: nothing.
    const double origin = view.scrollView->clipOriginY();
    canvas.restoreVisibleTopAnchor(VeltoMacCanvasView::VisibleTopAnchor{UINT64_MAX, 0});
    EXPECT_EQ(view.scrollView->clipOriginY(), origin);
}

TEST_F(CanvasSeekingTest, RestoresInsideARestoreAndSeeksWhileSettlingDoNothing) {
    CanvasServices services;
    services.steppingClock = true;
    CanvasWindow view(services);
    view.open(testing::mixedDocument(4 << 20));
    auto& canvas = *view.canvas;
    view.scrollView->scrollClipTo(QPointF(0, 300));
    const auto anchor = canvas.visibleTopAnchor();
    ASSERT_TRUE(anchor);
    view.scrollView->scrollClipTo(QPointF(0, 0));

    // A restore asked for by the bounds change of a restore is ignored.
    int nested = 0;
    auto connection = QObject::connect(view.scrollView, &CanvasScrollView::boundsChanged, [&] {
        ++nested;
        EXPECT_TRUE(canvas.isAnchoring());
        canvas.restoreVisibleTopAnchor(VeltoMacCanvasView::VisibleTopAnchor{anchor->offset, 100});
    });
    canvas.restoreVisibleTopAnchor(anchor);
    QObject::disconnect(connection);
    EXPECT_EQ(nested, 1);
    EXPECT_NEAR(*view.lineTopInViewport(anchor->offset), anchor->y, 0.5);

    // Moving the viewport far away while settling starts no seek.
    const auto parses = canvas.parseCount();
    canvas.withSettling([&] { view.scrollView->scrollClipTo(QPointF(0, canvas.frameHeight() / 2)); });
    EXPECT_FALSE(canvas.isSettling());
    EXPECT_FALSE(canvas.isSeeking());
    EXPECT_EQ(canvas.parseCount(), parses);
    EXPECT_TRUE(canvas.needsViewportReparse());
}

TEST_F(CanvasSeekingTest, ViewportAnchorSurvivesAWindowMove) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open(testing::mixedDocument(40'000));
    auto& canvas = *view.canvas;
    view.scrollView->scrollClipTo(QPointF(0, 400));
    const auto anchor = canvas.viewportAnchor();
    ASSERT_TRUE(anchor);
    EXPECT_EQ(canvas.firstVisibleOffset(), anchor->offset);

    view.window.move(view.window.pos() + QPoint(0, 50));
    const auto moved = canvas.screenY(anchor->offset);
    ASSERT_TRUE(moved);
    ASSERT_NEAR(*moved, anchor->y + 50, 0.5);

    canvas.restoreViewportAnchor(anchor->offset, anchor->y);
    EXPECT_NEAR(*canvas.screenY(anchor->offset), anchor->y, 0.5);
}

TEST_F(CanvasSeekingTest, SettlingBringsACaretBelowTheBandIntoTheBand) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open(testing::mixedDocument(200'000));
    const uint64_t caret = 150'000;
    view.document->editPath().moveSelection(EditorSelection::caret(caret));
    ASSERT_GT(caret, view.canvas->coveredRange()->upperBound);
    view.canvas->settleViewportAroundCaret();
    EXPECT_LE(view.canvas->coveredRange()->lowerBound, caret);
    EXPECT_GE(view.canvas->coveredRange()->upperBound, caret);
}

// After a jump to the middle the store holds no checkpoint for megabytes
// before the band's entry. A key whose band starts a little earlier, on a
// line without a restart of its own (a heading just after a code block),
// still finds an entry close to it instead of walking from the document's
// start.
TEST_F(CanvasSeekingTest, AKeyAfterAJumpToTheMiddleSeeksABoundedDistance) {
    std::string text = testing::mixedDocument(2 << 20) + "```\nlet y = 0;\n```\n\n";
    const uint64_t heading = text.size();
    text += "## A heading just after code\n\n";
    while (text.size() < heading + 12'000) text += "ab\n\n"; // a line every four bytes
    const uint64_t middle = heading + 6'000;
    text += testing::mixedDocument(2 << 20);
    CanvasServices services;
    CanvasWindow view(services);
    view.open(text);
    auto& canvas = *view.canvas;
    canvas.navigate(middle);
    canvas.finishSeekingForTesting();
    ASSERT_FALSE(canvas.isSeeking());

    // The top line of a band that starts inside the heading.
    const auto inHeading = [&](uint64_t offset) { return offset > heading + 3 && offset < heading + 28; };
    const EditorDisplayLine* top = nullptr;
    for (const auto& line : canvas.layoutResultForTesting()->lines)
        if (!top && line.sourceRange.lowerBound >= 4096 && inHeading(line.sourceRange.lowerBound - 4096)) top = &line;
    ASSERT_TRUE(top);
    ASSERT_LT(top->sourceRange.lowerBound - 4096, canvas.currentParseContext().entryOffset);
    view.scrollView->scrollClipTo(QPointF(0, top->y / 65536.0 + canvas.topMargin() + 1));
    ASSERT_TRUE(inHeading(canvas.band(std::nullopt).lowerBound));

    const uint64_t walked = canvas.unboundedSeekBytesForTesting();
    QTest::keyClick(view.canvas, Qt::Key_X);
    ASSERT_EQ(view.document->source->byteCount(), text.size() + 1);
    EXPECT_LE(canvas.unboundedSeekBytesForTesting() - walked, 16 * VeltoMacCanvasView::seekSliceBytes);
    EXPECT_LE(canvas.lastParseBandStart() - canvas.lastParseResumeOffset(), VeltoMacCanvasView::seekSliceBytes);
}

// The canvas leaves the wheel event unaccepted, so Qt hands it on to the
// viewport, where the scroll view scrolls the page.
TEST_F(CanvasSeekingTest, WheelEventsTheCanvasLeavesScrollThePage) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open(testing::mixedDocument(40'000));
    auto wheel = [&] {
        return QWheelEvent(QPointF(100, 100), view.canvas->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    };
    auto toCanvas = wheel();
    QApplication::sendEvent(view.canvas, &toCanvas);
    EXPECT_FALSE(toCanvas.isAccepted());
    auto toViewport = wheel();
    QApplication::sendEvent(view.scrollView->viewport(), &toViewport);
    EXPECT_GT(view.scrollView->clipOriginY(), 0);
    EXPECT_EQ(view.scrollView->verticalScrollBar()->value(), view.scrollView->clipOriginY());
}

TEST_F(CanvasSeekingTest, ScrollViewMapsTallFramesOntoItsScrollBar) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("Text.\n", VeltoMacCanvasView::Mode::view); // no format bar, so no inset yet
    auto& scroll = *view.scrollView;
    view.canvas->setFrameHeight(5e9);
    EXPECT_GT(scroll.scrollStep(), 1);
    scroll.scrollClipTo(QPointF(0, 4e9));
    EXPECT_EQ(scroll.clipOriginY(), 4e9);
    scroll.scrollClipTo(QPointF(0, 1e12));
    EXPECT_EQ(scroll.clipOriginY(), static_cast<double>(scroll.maximumOriginY()));
    scroll.scrollClipTo(QPointF(0, -10));
    EXPECT_EQ(scroll.clipOriginY(), 0);

    // The bottom inset lengthens the range.
    const auto maximum = scroll.maximumOriginY();
    scroll.setContentInsets(QMarginsF(0, 0, 0, 48));
    scroll.layoutSubtreeIfNeeded();
    EXPECT_EQ(scroll.maximumOriginY(), maximum + 48);
    // Revealing keeps a rectangle out of the inset, so the last pixel of the
    // canvas is revealed at the very end of the range.
    EXPECT_EQ(scroll.documentVisibleRect().height(), scroll.clipBounds().height() - 48);
    scroll.scrollClipTo(QPointF(0, 0));
    scroll.scrollRectToVisible(QRectF(0, view.canvas->frameHeight() - 1, 1, 1));
    EXPECT_EQ(scroll.clipOriginY(), static_cast<double>(scroll.maximumOriginY()));
    scroll.scrollClipTo(QPointF(0, 1000));
    scroll.scrollRectToVisible(QRectF(0, 1000 + scroll.clipBounds().height() - 40, 1, 20));
    EXPECT_EQ(scroll.clipOriginY(), 1000 + 28); // a rectangle under the inset moves just clear of it
}

} // namespace
} // namespace velto
