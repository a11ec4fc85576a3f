#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <string>

#include "desktop/canvas/VeltoMacCaretOverlayView.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

namespace velto::testing {
namespace {

class CanvasTablesTest : public CanvasTest {
protected:
    CanvasServices services;

    // A table of more columns than the window's column holds at their
    // narrowest, so it is laid out wider than its viewport.
    static std::string wideTable(int columns = 40) {
        std::string header = "|";
        std::string rule = "|";
        std::string row = "|";
        for (int column = 0; column < columns; ++column) {
            header += " h" + std::to_string(column) + " |";
            rule += "---|";
            row += " c" + std::to_string(column) + " |";
        }
        return header + "\n" + rule + "\n" + row + "\n" + row + "\n";
    }

    static const EditorTableFrame& onlyTable(const CanvasWindow& view, std::size_t index = 0) {
        return view.canvas->layoutResultForTesting()->tables.at(index);
    }

    // Sends a wheel event at `point` (view coordinates) and answers whether
    // the canvas took it.
    static bool wheel(CanvasWindow& view, QPointF point, QPoint pixels, Qt::KeyboardModifiers modifiers = {}) {
        const QPointF local = point - QPointF(0, view.scrollView->clipOriginY());
        QWheelEvent event(local, view.canvas->mapToGlobal(local), pixels, pixels * 8 / 10, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        event.setAccepted(false);
        QCoreApplication::sendEvent(view.canvas, &event);
        return event.isAccepted();
    }

    static QPointF inside(const CanvasWindow& view, const EditorTableFrame& frame) {
        const auto geometry = view.canvas->tableViewportGeometry(frame.blockRange);
        return geometry->rect.center();
    }

    // Draws the canvas and answers whether anything was painted to the right
    // of `viewport` along its rows, and whether something was inside it.
    struct Painted {
        bool inside = false;
        bool rightOf = false;
    };
    static Painted paintedAround(const CanvasWindow& view, const QRect& viewport, QSize size = {500, 600}) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view.canvas->draw(painter, QRectF(QPointF(0, 0), size));
        painter.end();
        Painted painted;
        for (int y = viewport.top() + 1; y < viewport.bottom() && !painted.rightOf; ++y)
            for (int x = viewport.right() + 2; x < image.width(); ++x)
                if (image.pixelColor(x, y) != image.pixelColor(image.width() - 1, y)) painted.rightOf = true;
        for (int x = viewport.left() + 4; x < viewport.right() - 4 && !painted.inside; ++x)
            painted.inside = image.pixelColor(x, viewport.top() + 12) != image.pixelColor(image.width() - 1, 0);
        return painted;
    }
};

TEST_F(CanvasTablesTest, GestureRuleChoosesTableOrPage) {
    struct Case {
        double horizontal, vertical;
        bool shifted;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {0, 10, false, std::nullopt},   // vertical: the page
        {3, 10, false, std::nullopt},   // mostly vertical
        {10, 3, false, 10},             // mostly horizontal
        {-10, 3, false, -10},
        {5, 5, false, std::nullopt},    // a tie is no horizontal gesture
        {0, 10, true, 10},              // Shift turns a vertical wheel sideways
        {0, -7, true, -7},
        {5, 5, true, 5},
        {10, 3, true, 10},              // Shift with a mostly horizontal gesture
        {0.01, 0, false, std::nullopt}, // too small either way
        {0, 0.01, true, std::nullopt},
        {0.02, 0, false, 0.02},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VeltoMacCanvasView::tableHorizontalScrollDelta(c.horizontal, c.vertical, c.shifted), c.expected)
            << c.horizontal << ", " << c.vertical << ", " << c.shifted;
}

TEST_F(CanvasTablesTest, WheelScrollsAWideTableAndLeavesEverythingElseToThePage) {
    CanvasWindow view(services, {500, 600});
    view.open("Before the tables.\n\n" + wideTable() + "\n| a | b |\n|---|---|\n| 1 | 2 |\n");
    const EditorTableFrame& wide = onlyTable(view, 0);
    const EditorTableFrame& fitting = onlyTable(view, 1);
    ASSERT_LT(wide.viewportWidth, wide.width);
    ASSERT_GE(fitting.viewportWidth, fitting.width);
    const QPointF overWide = inside(view, wide);

    EXPECT_FALSE(wheel(view, overWide, {0, -40}));
    EXPECT_EQ(view.canvas->tableScrollOffsetForTesting(wide.blockRange), 0);

    // Turning sideways scrolls the table; Shift turns a vertical wheel sideways.
    EXPECT_TRUE(wheel(view, overWide, {-30, -5}));
    EXPECT_DOUBLE_EQ(view.canvas->tableScrollOffsetForTesting(wide.blockRange), 30);
    EXPECT_TRUE(wheel(view, overWide, {0, -20}, Qt::ShiftModifier));
    EXPECT_DOUBLE_EQ(view.canvas->tableScrollOffsetForTesting(wide.blockRange), 50);

    // Elsewhere, or over a table that fits, the page scrolls.
    EXPECT_FALSE(wheel(view, QPointF(overWide.x(), view.canvas->topMargin() + 2), {-30, 0}));
    EXPECT_FALSE(wheel(view, inside(view, fitting), {-30, 0}));
    EXPECT_DOUBLE_EQ(view.canvas->tableScrollOffsetForTesting(fitting.blockRange), 0);

    // Past either end the offset clamps and the table still takes the event.
    const double maximum = (wide.width - wide.viewportWidth) / 65536.0;
    EXPECT_TRUE(wheel(view, overWide, {-100000, 0}));
    EXPECT_DOUBLE_EQ(view.canvas->tableScrollOffsetForTesting(wide.blockRange), maximum);
    EXPECT_TRUE(wheel(view, overWide, {100000, 0}));
    EXPECT_EQ(view.canvas->tableScrollOffsetForTesting(wide.blockRange), 0);
}

TEST_F(CanvasTablesTest, OffsetsShiftLinesAndGridAndSurviveRelayout) {
    CanvasWindow view(services, {500, 600});
    view.open(wideTable());
    const EditorTableFrame frame = onlyTable(view);
    const auto& lines = view.canvas->layoutResultForTesting()->lines;
    const auto line = std::ranges::find(lines, frame.blockRange, &EditorDisplayLine::blockRange);
    ASSERT_NE(line, lines.end());
    const EditorDisplayLine cell = *line;
    const double restingLine = view.canvas->originX(cell);
    const double restingTable = view.canvas->tableOriginX(frame);
    EXPECT_DOUBLE_EQ(view.canvas->scrollTableForTesting(frame.blockRange, 40.25), 40.25);
    EXPECT_DOUBLE_EQ(view.canvas->originX(cell), restingLine - 40.25);
    EXPECT_DOUBLE_EQ(view.canvas->tableOriginX(frame), restingTable - 40.25);
    // No frame: nothing scrolls.
    EXPECT_EQ(view.canvas->scrollTableForTesting(ByteRange{1, 2}, 10), 0);

    view.window.resize(520, 600);
    view.scrollView->setGeometry(view.window.rect());
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(view.canvas->tableScrollOffsetForTesting(frame.blockRange), 40.25);
}

TEST_F(CanvasTablesTest, AWideTablesContentIsCutAtItsViewport) {
    CanvasWindow view(services, {500, 600});
    view.open(wideTable());
    const auto geometry = view.canvas->tableViewportGeometry(onlyTable(view).blockRange);
    ASSERT_TRUE(geometry);
    ASSERT_LT(geometry->frame.viewportWidth, geometry->frame.width);
    const Painted painted = paintedAround(view, geometry->rect.toAlignedRect());
    EXPECT_TRUE(painted.inside);
    EXPECT_FALSE(painted.rightOf);
}

// A code line wider than its block is cut at the block's surface and scrolls
// sideways into reach, by a gesture or by the caret, as a wide table does.
TEST_F(CanvasTablesTest, ALongCodeLineStaysInsideItsBlockAndScrollsIntoReach) {
    CanvasWindow view(services, {500, 600});
    std::string longLine = "values = [";
    for (int value = 0; longLine.size() < 300; ++value) longLine += std::to_string(value) + ", ";
    const std::string text = "Before.\n\n```python\n" + longLine + "\nshort = 1\n```\n\n```\nfits\n```\n";
    view.open(text);
    VeltoMacCanvasView& canvas = *view.canvas;
    const auto& lines = canvas.layoutResultForTesting()->lines;
    const uint64_t lineStart = text.find("values");
    const auto codeLine = std::ranges::find_if(lines, [&](const EditorDisplayLine& line) {
        return line.sourceRange.lowerBound == lineStart;
    });
    ASSERT_NE(codeLine, lines.end());
    const ByteRange block = codeLine->blockRange;
    const auto geometry = canvas.tableViewportGeometry(block);
    ASSERT_TRUE(geometry);
    ASSERT_LT(geometry->frame.viewportWidth, geometry->frame.width);
    const Painted painted = paintedAround(view, geometry->rect.toAlignedRect());
    EXPECT_TRUE(painted.inside);
    EXPECT_FALSE(painted.rightOf);

    // A block that fits gets no viewport.
    const uint64_t fits = text.find("fits");
    const auto fitting = std::ranges::find_if(lines, [&](const EditorDisplayLine& line) {
        return line.sourceRange.lowerBound == fits;
    });
    ASSERT_NE(fitting, lines.end());
    EXPECT_FALSE(canvas.tableViewportGeometry(fitting->blockRange));

    // Scrolled to its end, the line's last character is inside the block.
    const double maximum = (geometry->frame.width - geometry->frame.viewportWidth) / 65536.0;
    EXPECT_TRUE(wheel(view, geometry->rect.center(), {-100000, 0}));
    EXPECT_DOUBLE_EQ(canvas.tableScrollOffsetForTesting(block), maximum);
    const uint64_t lineEnd = lineStart + longLine.size();
    ASSERT_TRUE(canvas.caretRect(lineEnd));
    EXPECT_LE(canvas.caretRect(lineEnd)->right(), geometry->rect.right());
    EXPECT_GE(canvas.caretRect(lineEnd)->left(), geometry->rect.left());
    EXPECT_TRUE(wheel(view, geometry->rect.center(), {100000, 0}));
    EXPECT_EQ(canvas.tableScrollOffsetForTesting(block), 0);

    // The caret at the line's end scrolls the block to show it.
    view.document->editPath().moveSelection(EditorSelection::caret(lineEnd));
    canvas.scrollCaretToVisible();
    EXPECT_GT(canvas.tableScrollOffsetForTesting(block), 0);
    EXPECT_NEAR(canvas.caretRect(lineEnd)->right(), geometry->rect.right() - 4, 0.01);
}

TEST_F(CanvasTablesTest, ScrollerExistsOnlyForRoomyViewportsThatOverflow) {
    struct Case {
        double viewport, content;
        bool scroller;
    };
    const Case cases[] = {
        {24, 400, false},      // too narrow a viewport
        {24.5, 400, true},
        {300, 300.5, false},   // half a point of overflow is none
        {300, 300.75, true},
        {300, 900, true},
    };
    for (const Case& c : cases) {
        TableViewportGeometry geometry;
        geometry.frame.width = static_cast<int32_t>(c.content * 65536);
        geometry.frame.viewportWidth = static_cast<int32_t>(c.viewport * 65536);
        geometry.rect = QRectF(10, 20, c.viewport, 100);
        EXPECT_EQ(TableScrollerGeometry::of(geometry).has_value(), c.scroller) << c.viewport << " of " << c.content;
    }
}

TEST_F(CanvasTablesTest, ThumbStaysBetweenItsMinimumAndTheTrack) {
    struct Case {
        double viewport, content, offset, thumbWidth, thumbLeft;
    };
    // Track: from x 15, viewport − 10 wide.
    const Case cases[] = {
        {300, 600, 0, 145, 15},            // proportional
        {300, 600, 300, 145, 15 + 145},    // at the end the thumb meets the track's end
        {300, 30000, 0, 32, 15},           // never below 32 pt
        {30, 40, 0, 20, 15},               // never wider than the track
        {30, 40, 10, 20, 15},              // a thumb as wide as its track never moves
    };
    for (const Case& c : cases) {
        TableViewportGeometry geometry;
        geometry.frame.width = static_cast<int32_t>(c.content * 65536);
        geometry.frame.viewportWidth = static_cast<int32_t>(c.viewport * 65536);
        geometry.rect = QRectF(10, 20, c.viewport, 100);
        geometry.offset = static_cast<int32_t>(c.offset * 65536);
        const auto scroller = TableScrollerGeometry::of(geometry);
        ASSERT_TRUE(scroller);
        EXPECT_EQ(scroller->track, QRectF(15, 113, c.viewport - 10, 3));
        EXPECT_NEAR(scroller->thumb.width(), c.thumbWidth, 1e-9) << c.viewport << " of " << c.content;
        EXPECT_NEAR(scroller->thumb.left(), c.thumbLeft, 1e-9) << c.viewport << " of " << c.content;
    }
}

TEST_F(CanvasTablesTest, DraggingTheScroller) {
    CanvasWindow view(services, {500, 600});
    view.open(wideTable());
    const EditorTableFrame frame = onlyTable(view);
    const auto track = view.canvas->tableScrollerTrackForTesting(frame.blockRange);
    const auto thumb = view.canvas->tableScrollerThumbForTesting(frame.blockRange);
    ASSERT_TRUE(track && thumb);
    const double overflow = (frame.width - frame.viewportWidth) / 65536.0;
    const double travel = track->width() - thumb->width();

    // Off the scroller: nothing starts.
    EXPECT_FALSE(view.canvas->beginTableScrollerDrag(track->center() - QPointF(0, 12)));
    EXPECT_FALSE(view.canvas->continueTableScrollerDrag(200));

    // On the thumb (within the enlarged hit area) the drag starts where it is.
    EXPECT_TRUE(view.canvas->beginTableScrollerDrag(QPointF(thumb->center().x(), track->top() - 4)));
    EXPECT_EQ(view.canvas->tableScrollOffsetForTesting(frame.blockRange), 0);
    EXPECT_TRUE(view.canvas->continueTableScrollerDrag(thumb->center().x() + travel / 4));
    EXPECT_NEAR(view.canvas->tableScrollOffsetForTesting(frame.blockRange), overflow / 4, 1e-4);
    EXPECT_TRUE(view.canvas->continueTableScrollerDrag(thumb->center().x() + travel * 3));
    EXPECT_DOUBLE_EQ(view.canvas->tableScrollOffsetForTesting(frame.blockRange), overflow);
    view.canvas->endTableScrollerDrag();
    EXPECT_FALSE(view.canvas->continueTableScrollerDrag(0));

    // Away from the thumb its middle jumps under the pointer first.
    view.canvas->scrollTableForTesting(frame.blockRange, -overflow);
    const double x = track->left() + thumb->width() / 2 + travel * 3 / 4;
    ASSERT_GT(x, thumb->right() + 2);
    EXPECT_TRUE(view.canvas->beginTableScrollerDrag(QPointF(x, track->center().y())));
    EXPECT_NEAR(view.canvas->tableScrollOffsetForTesting(frame.blockRange), overflow * 3 / 4, 1e-4);
    const auto moved = view.canvas->tableScrollerThumbForTesting(frame.blockRange);
    EXPECT_NEAR(moved->center().x(), x, 1e-3);
    EXPECT_TRUE(view.canvas->continueTableScrollerDrag(x - travel));
    EXPECT_EQ(view.canvas->tableScrollOffsetForTesting(frame.blockRange), 0);
    view.canvas->endTableScrollerDrag();
}

TEST_F(CanvasTablesTest, TheSixtyFifthTableForgetsTheLeastRecentlyScrolled) {
    CanvasWindow view(services, {500, 600});
    std::string text;
    std::string compact;
    for (int column = 0; column < 40; ++column) compact += "|a";
    for (int column = 0; column < 40; ++column) compact += column == 0 ? "|\n|-" : "|-";
    for (int table = 0; table < 65; ++table) text += compact + "|\n\n";
    view.open(text);
    // Scroll down the page, scrolling each table once as it is laid out.
    std::vector<ByteRange> ranges;
    for (double top = 0; ranges.size() < 65 && top < 100000; top += 300) {
        view.scrollView->scrollClipTo(QPointF(0, top));
        view.canvas->settleViewportBandForTesting();
        for (const EditorTableFrame& frame : view.canvas->layoutResultForTesting()->tables) {
            if (std::ranges::find(ranges, frame.blockRange) != ranges.end()) continue;
            EXPECT_GT(view.canvas->scrollTableForTesting(frame.blockRange, 10), 0);
            ranges.push_back(frame.blockRange);
        }
    }
    ASSERT_EQ(ranges.size(), 65u);
    view.scrollView->scrollClipTo(QPointF(0, 0));
    view.canvas->settleViewportBandForTesting();
    ASSERT_TRUE(view.canvas->tableViewportGeometry(ranges[2]));
    // The first is forgotten; scrolling the second again keeps it over the third.
    EXPECT_EQ(view.canvas->tableScrollOffsetForTesting(ranges[0]), 0);
    EXPECT_DOUBLE_EQ(view.canvas->tableScrollOffsetForTesting(ranges[1]), 10);
    view.canvas->scrollTableForTesting(ranges[1], 5);
    view.canvas->scrollTableForTesting(ranges[0], 7);
    EXPECT_DOUBLE_EQ(view.canvas->tableScrollOffsetForTesting(ranges[1]), 15);
    EXPECT_EQ(view.canvas->tableScrollOffsetForTesting(ranges[2]), 0);
    EXPECT_DOUBLE_EQ(view.canvas->tableScrollOffsetForTesting(ranges[0]), 7);
    EXPECT_EQ(view.canvas->tableScrollStatesForTesting().size(), 64u);
}

TEST_F(CanvasTablesTest, ScrollingTheCaretIntoViewScrollsItsTableToo) {
    CanvasWindow view(services);
    const std::string text = wideTable();
    view.open(text);
    const EditorTableFrame frame = onlyTable(view);
    // The caret in the last cell of the last row, far right of the viewport.
    const uint64_t caret = text.rfind("c39") + 1;
    view.document->editPath().moveSelection(EditorSelection::caret(caret));
    view.canvas->scrollCaretToVisible();
    const auto geometry = view.canvas->tableViewportGeometry(frame.blockRange);
    const auto box = view.canvas->caretRect(caret);
    ASSERT_TRUE(geometry && box);
    EXPECT_GT(view.canvas->tableScrollOffsetForTesting(frame.blockRange), 0);
    EXPECT_NEAR(box->right(), geometry->rect.right() - 4, 0.01);
}

TEST_F(CanvasTablesTest, ACaretScrolledOutOfAWideTablesViewportHidesAndShowsAgain) {
    CanvasWindow view(services, {500, 600});
    const std::string text = wideTable();
    view.open(text);
    view.window.activateWindow();
    QApplication::setActiveWindow(&view.window);
    view.canvas->setFocus();
    QApplication::processEvents();
    const ByteRange table = onlyTable(view).blockRange;
    const auto viewport = view.canvas->tableViewportGeometry(table)->rect;
    auto caretFrame = [&]() -> std::optional<QRectF> {
        const auto snapshot = view.canvas->caretPresentationForTesting();
        if (!snapshot || !snapshot->isVisible) return std::nullopt;
        return snapshot->frame;
    };

    // In the first cell the caret shows. Scrolled just past the viewport's
    // left edge it would stand over the page margin, inside the visible
    // area: it hides instead.
    const uint64_t caret = text.find("c0") + 1;
    view.document->editPath().moveSelection(EditorSelection::caret(caret));
    view.canvas->restartCaretBlink();
    ASSERT_TRUE(caretFrame());
    EXPECT_TRUE(viewport.contains(*caretFrame()));
    const double pastTheEdge = view.canvas->caretRect(caret)->right() - viewport.left() + 6;
    ASSERT_GT(viewport.left(), 10);
    view.canvas->scrollTableForTesting(table, pastTheEdge);
    ASSERT_TRUE(view.canvas->visibleRect().contains(*view.canvas->caretRect(caret)));
    EXPECT_FALSE(caretFrame());
    EXPECT_FALSE(view.canvas->caretOverlayForTesting()->timeline);
    view.canvas->updateCaretOverlay(true);
    EXPECT_FALSE(caretFrame());

    // Scrolling back shows it again, blinking from the start.
    view.canvas->scrollTableForTesting(table, -pastTheEdge);
    ASSERT_TRUE(caretFrame());
    EXPECT_EQ(*caretFrame(), *view.canvas->caretRect(caret));
    EXPECT_TRUE(view.canvas->caretPresentationForTesting()->hasCompositorAnimation);

    // A caret on the viewport's edge is cut to the part inside it.
    const double edge = view.canvas->caretRect(caret)->center().x() - viewport.left();
    view.canvas->scrollTableForTesting(table, edge);
    ASSERT_TRUE(caretFrame());
    EXPECT_DOUBLE_EQ(caretFrame()->left(), viewport.left());
    EXPECT_LT(caretFrame()->width(), view.canvas->caretRect(caret)->width());

    // Beside a table that fits, the caret is left whole.
    view.open("| a | b |\n|---|---|\n| 1 | 2 |\n");
    view.canvas->setFocus();
    view.document->editPath().moveSelection(EditorSelection::caret(3));
    view.canvas->restartCaretBlink();
    ASSERT_TRUE(caretFrame());
    EXPECT_EQ(*caretFrame(), *view.canvas->caretRect(3));
}

TEST_F(CanvasTablesTest, AdoptingALiveEditScrollsEveryTableBackToItsStart) {
    CanvasWindow view(services);
    const std::string text = wideTable();
    view.open(text);
    const ByteRange table = onlyTable(view).blockRange;
    ASSERT_GT(view.canvas->scrollTableForTesting(table, 30), 0);
    EditingDocument merged(text);
    view.canvas->adoptLiveEditPath(merged.sharedEditPath(), std::nullopt, nullptr, 0, std::nullopt);
    EXPECT_TRUE(view.canvas->tableScrollStatesForTesting().empty());
    EXPECT_EQ(view.canvas->tableScrollOffsetForTesting(table), 0);
}

// A long table between long stretches of prose: its first row holds column
// 0's widest word and its last row column 2's, so a band that starts or ends
// inside the table and measures only some rows gives other column edges.
TEST_F(CanvasTablesTest, ColumnEdgesStayWhereverTheBandStartsOrEnds) {
    CanvasWindow view(services);
    std::string words;
    while (words.size() < 480) words += "several plain words ";
    std::string table = "| Name | Description | Value |\n|---|---|---|\n";
    for (int row = 0; row < 40; ++row)
        table += "| " + std::string(row == 0 ? "Averyverylongnamethatcannotwrap" : "item") + " | " + words + " | " +
                 (row == 39 ? "Averyverylongvaluethatcannotwrap" : "v") + " |\n";
    const std::string text = fillerParagraphs(60'000) + table + "\n" + fillerParagraphs(200'000);
    const uint64_t tableStart = text.find("| Name");
    const ByteRange whole{tableStart, tableStart + table.size()};
    view.open(text);

    const auto settle = [&] {
        for (int passes = 0; passes < 1000 && view.canvas->isSeeking(); ++passes) services.scheduler().runDue();
    };
    // Scrolls so that about `offset` is at the top of the view.
    const auto scrollTo = [&](uint64_t offset) {
        double low = 0;
        double high = view.canvas->frameHeight();
        for (int step = 0; step < 60; ++step) {
            const double middle = (low + high) / 2;
            (view.canvas->estimatedOffset(static_cast<int64_t>(middle * 65536)) < offset ? low : high) = middle;
        }
        view.scrollView->scrollClipTo(QPointF(0, low));
        settle();
        // Once more from the laid-out lines, now that they are near.
        view.scrollView->scrollClipTo(QPointF(0, view.scrollView->clipOriginY() + 1));
        settle();
    };
    const auto laidOutTable = [&]() -> std::optional<EditorTableFrame> {
        for (const EditorTableFrame& frame : view.canvas->layoutResultForTesting()->tables)
            if (frame.blockRange.lowerBound >= tableStart - 1 && frame.blockRange.lowerBound <= whole.upperBound)
                return frame;
        return std::nullopt;
    };

    struct Case {
        const char* where;
        uint64_t top;
    };
    const Case cases[] = {
        {"just above the table: the band ends inside it", tableStart - 200},
        {"far below", text.size() - 1000},
        {"near the table's end: the band starts inside it", tableStart + 12'000},
        {"back far below", text.size() - 1000},
        {"in its middle", tableStart + 9'000},
        {"its top again", tableStart - 200},
    };
    std::optional<std::vector<int32_t>> first;
    for (const Case& c : cases) {
        scrollTo(c.top);
        const std::optional<EditorTableFrame> frame = laidOutTable();
        if (c.top > whole.upperBound + 100'000) {
            EXPECT_FALSE(frame) << c.where;
            continue;
        }
        ASSERT_TRUE(frame) << c.where;
        EXPECT_EQ(frame->blockRange.lowerBound, whole.lowerBound) << c.where;
        EXPECT_GE(frame->blockRange.upperBound, whole.upperBound - 1) << c.where;
        if (!first) first = frame->columnRules;
        EXPECT_EQ(frame->columnRules, *first) << c.where;
    }
}

} // namespace
} // namespace velto::testing
