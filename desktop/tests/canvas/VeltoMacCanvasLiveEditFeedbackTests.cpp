/*
 * Checks what the canvas shows when its text changes from outside: a wash over visible changes, a
 * notice for others, and markers, a summary button and a popover for conflicts. Tests pass in byte
 * ranges, then compare the stored snapshot and the widgets with geometry derived from the laid-out
 * lines. Removals run on a manual scheduler, so time moves only when a test advances it, and the
 * fade test ties Qt's animations to the same clock. Line geometry is in document coordinates; a
 * widget's position is that minus the clip origin.
 */
#include <QAbstractAnimation>
#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "desktop/canvas/accessibility/VeltoMacCanvasAccessible.hpp"
#include "desktop/canvas/VeltoMacCaretOverlayView.hpp"
#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "desktop/text/VeltoMacChrome.hpp"
#include "desktop/text/VeltoMacInlineText.hpp"

namespace velto::testing {
namespace {

using Kind = VeltoMacLiveEditFeedbackSnapshot::Kind;
using Snapshot = VeltoMacLiveEditFeedbackSnapshot;

// Animation time is the manual clock's. An endless animation keeps the
// driver running from the start, so animations move only in `settle`.
class ManualAnimationClock : public QAnimationDriver {
public:
    // The driver is installed before the keeper starts, so that the keeper runs on it and not on
    // Qt's default driver. The final `settle` lets that queued start take effect.
    explicit ManualAnimationClock(ManualScheduler& clock) : clock_(clock) {
        install();
        keeper_.setStartValue(0.0);
        keeper_.setEndValue(1.0);
        keeper_.setDuration(1000);
        keeper_.setLoopCount(-1);
        keeper_.start();
        settle();
    }
    // Uninstalling hands animations back to Qt's default driver. Qt accepts a new driver only in
    // place of the default one, so a later clock depends on this.
    ~ManualAnimationClock() override {
        keeper_.stop();
        uninstall();
    }
    // Milliseconds since the driver started. Rounding matters because a difference such as 0.4 s
    // may be stored slightly low, and truncation would then give 399 instead of 400.
    qint64 elapsed() const override { return std::llround((clock_.now() - origin_) * 1000); }
    // Starts the animations begun since the last call and brings every
    // animation to the clock's time.
    void settle() {
        // Qt queues the start of a new animation, so events are processed first. Advancing alone
        // would miss animations begun since the last call.
        QCoreApplication::processEvents();
        advance();
    }

protected:
    // The origin is taken before the base class marks the driver as running, so elapsed time
    // counts from zero at each start.
    void start() override {
        origin_ = clock_.now();
        QAnimationDriver::start();
    }

private:
    ManualScheduler& clock_;
    double origin_ = 0;
    QVariantAnimation keeper_;
};

// Layout lengths are fixed-point with 65536 units to the point: 98304 units are 1.5 points.
double points(int64_t units) { return static_cast<double>(units) / 65536.0; }

class CanvasLiveEditFeedbackTest : public CanvasTest {
protected:
    // A member of the fixture, so it outlives the canvas windows that the test bodies create on
    // it.
    CanvasServices services;

    // The test body's windows are gone by now, so removals still queued are dropped and not run.
    void TearDown() override { services.scheduler().discardPending(); }

    // Ranges are half-open: an offset equal to a line's upper bound belongs to the next line. The
    // offset must lie in the laid-out band. The result refers into the canvas's current layout, so
    // copy it if it has to survive a new one.
    static const EditorDisplayLine& lineHolding(const VeltoMacCanvasView& canvas, uint64_t offset) {
        const auto& lines = canvas.layoutResultForTesting()->lines;
        const auto found = std::ranges::find_if(lines, [&](const EditorDisplayLine& line) {
            return line.sourceRange.lowerBound <= offset && offset < line.sourceRange.upperBound;
        });
        EXPECT_NE(found, lines.end()) << offset;
        return *found;
    }
    // A whole laid-out line in view coordinates, at least 8 points wide.
    static QRectF wholeLine(VeltoMacCanvasView& canvas, const EditorDisplayLine& line) {
        // The scroll position is left out here, so a comparison with a widget's geometry has to
        // subtract the clip origin.
        return {canvas.originX(line), canvas.topMargin() + points(line.y), std::max(points(line.width), 8.0),
                points(line.height)};
    }
    // Null when no feedback view is up and also when the view is not a label, so a non-null result
    // tells a notice from a wash.
    static QLabel* notice(const VeltoMacCanvasView& canvas) {
        return qobject_cast<QLabel*>(canvas.liveEditFeedbackViewForTesting());
    }
    // The two one-byte contents are arbitrary; these tests depend on the ranges and on their
    // order, which gives each conflict its index.
    static std::vector<EditorLiveConflict> conflictsAt(std::initializer_list<ByteRange> ranges) {
        std::vector<EditorLiveConflict> conflicts;
        for (const ByteRange range : ranges) conflicts.push_back({range, {'m'}, {'d'}});
        return conflicts;
    }
    // Two short paragraphs with the wash over one range of them.
    static VeltoMacCanvasView& washed(CanvasWindow& view, ByteRange range) {
        // Offsets used with this text: "alpha" is 0 to 5, "beta" 6 to 10, and "second" 18 to 24,
        // after 16 bytes of text and two newlines.
        view.open("alpha beta gamma\n\nsecond paragraph\n");
        view.canvas->showLiveEditFeedback(range);
        return *view.canvas;
    }
    // Reads the index that each button carries, which is the conflict's position in the list
    // passed in and not the button's own position. With only the second conflict laid out the
    // result is {1}.
    static std::vector<int64_t> markerIndices(const VeltoMacCanvasView& canvas) {
        std::vector<int64_t> indices;
        for (const QPushButton* marker : canvas.liveEditConflictMarkersForTesting())
            indices.push_back(marker->property("veltoConflictIndex").toLongLong());
        return indices;
    }
};

// The match is exact and case-sensitive, and each known kind must turn back into the string it
// came from.
TEST_F(CanvasLiveEditFeedbackTest, KindsComeOnlyFromTheirFourRawValues) {
    const std::pair<std::string_view, std::optional<Kind>> cases[] = {
        {"changedRegion", Kind::changedRegion},       {"updatedOffscreen", Kind::updatedOffscreen},
        {"localConflict", Kind::localConflict},       {"pausedConflict", Kind::pausedConflict},
        {"ChangedRegion", std::nullopt},              {"", std::nullopt},
    };
    for (const auto& [raw, kind] : cases) {
        SCOPED_TRACE(std::string(raw));
        EXPECT_EQ(Snapshot::kindFromRawValue(raw), kind);
        if (kind) {
            EXPECT_EQ(Snapshot::rawValue(*kind), raw);
        }
    }
}

TEST_F(CanvasLiveEditFeedbackTest, WashGeometryFollowsTheLaidOutLines) {
    CanvasWindow view(services);
    const std::string long_line = "alpha beta gamma delta epsilon\n\nsecond paragraph\n\nthird one\n\nfourth\n";
    view.open(long_line);
    VeltoMacCanvasView& canvas = *view.canvas;
    const EditorDisplayLine first = lineHolding(canvas, 0);
    ASSERT_EQ(first.sourceRange.lowerBound, 0u);

    // Inside one line: the extent of the changed bytes, from caret to caret.
    const auto inside = canvas.liveEditWashGeometry({6, 10});
    ASSERT_EQ(inside.rects.size(), 1u);
    EXPECT_EQ(inside.changedLineCount, 1);
    // The wash has to meet the carets before and after "beta", so its edges are compared with the
    // centres of those caret rectangles, within a point.
    EXPECT_NEAR(inside.rects[0].left(), canvas.caretRect(6)->center().x(), 1.0);
    EXPECT_NEAR(inside.rects[0].right(), canvas.caretRect(10)->center().x(), 1.0);
    EXPECT_DOUBLE_EQ(inside.rects[0].top(), wholeLine(canvas, first).top());
    EXPECT_DOUBLE_EQ(inside.rects[0].height(), wholeLine(canvas, first).height());

    // A range covering the line: the whole line.
    EXPECT_EQ(canvas.liveEditWashGeometry(first.sourceRange),
              (VeltoMacLiveEditWashGeometry{{wholeLine(canvas, first)}, 1}));

    // Three lines, with the blank lines between them: one rectangle, their
    // union, and every laid-out line counted.
    const EditorDisplayLine& third = lineHolding(canvas, long_line.find("third"));
    const auto three = canvas.liveEditWashGeometry({0, third.sourceRange.upperBound});
    const auto& lines = canvas.layoutResultForTesting()->lines;
    // Counts lines that overlap the range. The number is taken from the layout because blank lines
    // between paragraphs may have laid-out lines of their own.
    const auto touched = std::ranges::count_if(lines, [&](const EditorDisplayLine& line) {
        return line.sourceRange.upperBound > 0 && line.sourceRange.lowerBound < third.sourceRange.upperBound;
    });
    EXPECT_GE(touched, 3);
    // The union of the first and third lines can stand for all the lines because the one between
    // them, "second paragraph", is shorter than the first.
    EXPECT_EQ(three, (VeltoMacLiveEditWashGeometry{{wholeLine(canvas, first).united(wholeLine(canvas, third))},
                                                   static_cast<int64_t>(touched)}));

    // Nothing for an empty range or one past the laid-out text.
    EXPECT_EQ(canvas.liveEditWashGeometry({5, 5}), VeltoMacLiveEditWashGeometry{});
    EXPECT_EQ(canvas.liveEditWashGeometry({100000, 100010}), VeltoMacLiveEditWashGeometry{});
}

// The wash inside one line is the extent measured with the band's whole
// concealed list, on lines whose links, emphasis and code wrap or carry
// hidden markup on either side of the line.
TEST_F(CanvasLiveEditFeedbackTest, WashInsideALineIsMeasuredAsWithEveryConcealedRange) {
    // The narrow window makes the long paragraph and list items wrap, so concealed markup falls
    // before, inside and after single lines.
    CanvasWindow view(services, {360, 400});
    view.open("# A *heading* with [a link](https://example.com/a) and `code`\n\n"
              "Text with [a link whose words wrap over the narrow window's lines](https://example.com/long) "
              "and **strong words that also wrap over more than one line here** then ~~gone~~ and "
              "[another *emphasised* link](<https://example.com/b c>) with &amp; and :smile: at the end.\n\n"
              "- an item with [a link](x) and *emphasis that goes on long enough to wrap here*\n"
              "- > a quote inside with `code spans` and [links](y \"title\") on a line\n\n"
              "| a [link](z) | **b** |\n| - | - |\n| `c` | *d* [e](f) |\n");
    VeltoMacCanvasView& canvas = *view.canvas;
    const std::vector<ByteRange> concealed = canvas.concealedRanges();
    ASSERT_FALSE(concealed.empty());
    std::size_t measured = 0;
    for (const EditorDisplayLine& line : canvas.layoutResultForTesting()->lines) {
        // Takes the middle third, so that the range touches neither end of the line: a line of 12
        // bytes gives offsets 4 to 8. Below 6 bytes that third would shrink to a byte or two.
        if (line.sourceRange.count() < 6) continue;
        const uint64_t third = line.sourceRange.count() / 3;
        const ByteRange range{line.sourceRange.lowerBound + third, line.sourceRange.upperBound - third};
        SCOPED_TRACE(range.lowerBound);
        const double top = canvas.topMargin() + points(line.y);
        // The parts of the line that remain visible once the concealed ranges are taken out. They
        // are passed on only if measuring without them gives no extent.
        const auto pieces = VeltoMacInlineText::uncoveredRanges(line.sourceRange, concealed);
        auto extent = canvas.horizontalExtent(line, {}, range, canvas.originX(line), top, points(line.height));
        if (!extent)
            extent = canvas.horizontalExtent(line, pieces, range, canvas.originX(line), top, points(line.height),
                                             nullptr);
        // If neither measurement finds an extent, the wash is expected to fall back to the whole
        // line.
        const QRectF expected = extent ? *extent : wholeLine(canvas, line);
        EXPECT_EQ(canvas.liveEditWashGeometry(range), (VeltoMacLiveEditWashGeometry{{expected}, 1}));
        // Counts the lines with a real extent, so that the check after the loop fails if nearly
        // all of them took the fallback.
        measured += extent.has_value();
    }
    EXPECT_GT(measured, 8u);
}

TEST_F(CanvasLiveEditFeedbackTest, AnEmptyLineIsWashedAtLeastEightPointsWide) {
    CanvasWindow view(services);
    view.open("- one\n- \n- three\n");
    VeltoMacCanvasView& canvas = *view.canvas;
    // "- one" and its newline take 6 bytes, so offset 6 is the start of the item without text.
    const EditorDisplayLine& empty = lineHolding(canvas, 6);
    // The test depends on this line having no width; otherwise the minimum of 8 points would not
    // come into play.
    ASSERT_EQ(empty.width, 0);
    const auto geometry = canvas.liveEditWashGeometry(empty.sourceRange);
    ASSERT_EQ(geometry.rects.size(), 1u);
    EXPECT_EQ(geometry.rects[0].width(), 8.0);
    EXPECT_EQ(geometry.rects[0].left(), canvas.originX(empty));
}

TEST_F(CanvasLiveEditFeedbackTest, FeedbackForChangedRanges) {
    const std::string text = "alpha beta gamma\n\nsecond paragraph\n\n" + fillerParagraphs(12000);
    struct Case {
        const char* name;
        std::vector<ByteRange> ranges;
        std::optional<Snapshot> expected; // none: the feedback before stays
    };
    // Several ranges are reported as one span from the first start to the last end: {0, 5} and
    // {18, 24} give {0, 24}, yet the counts stay at the 2 lines touched. Deletions are empty
    // ranges with nothing to wash, so they give the notice even though they lie in view.
    const std::vector<Case> cases = {
        {"empty list", {}, std::nullopt},
        {"one visible line",
         {{6, 10}},
         Snapshot{Kind::changedRegion, ByteRange{6, 10}, 1, 1, 0.16, 1.15, 0.22}},
        {"two lines apart",
         {{0, 5}, {18, 24}},
         Snapshot{Kind::changedRegion, ByteRange{0, 24}, 2, 2, 0.16, 1.15, 0.22}},
        {"pure deletions",
         {{5, 5}, {30, 30}},
         Snapshot{Kind::updatedOffscreen, ByteRange{5, 30}, 0, 0, 0.94, 0.75, 0}},
        {"past the band",
         {{text.size() - 10, text.size() - 2}},
         Snapshot{Kind::updatedOffscreen, ByteRange{text.size() - 10, text.size() - 2}, 0, 0, 0.94, 0.75, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Own services for each case keep the clock and the queued removals of one from reaching
        // the next.
        CanvasServices caseServices;
        CanvasWindow view(caseServices);
        view.open(text);
        VeltoMacCanvasView& canvas = *view.canvas;
        // Puts up a notice first, so that the empty list can be seen to leave both the snapshot
        // and the widget as they were.
        canvas.showLiveEditPausedFeedback("Before");
        const Snapshot before = *canvas.liveEditFeedbackForTesting();
        // A QPointer becomes null when its widget is destroyed. The check below thus shows that
        // new feedback deletes the old view during the call and not at some later event.
        const QPointer<QWidget> earlier = canvas.liveEditFeedbackViewForTesting();
        canvas.showLiveEditFeedback(c.ranges);
        EXPECT_EQ(canvas.liveEditFeedbackForTesting(), c.expected.value_or(before));
        EXPECT_EQ(earlier.isNull(), c.expected.has_value());
        if (c.expected && c.expected->kind == Kind::updatedOffscreen) {
            EXPECT_EQ(notice(canvas)->text(), "Updated from disk");
        }
        caseServices.scheduler().discardPending();
    }
}

TEST_F(CanvasLiveEditFeedbackTest, AChangeBelowTheViewportIsNotedNotWashed) {
    CanvasWindow view(services, {800, 300});
    view.open(fillerParagraphs(6000));
    VeltoMacCanvasView& canvas = *view.canvas;
    const QRectF viewport = canvas.visibleRect();
    const auto& lines = canvas.layoutResultForTesting()->lines;
    // Looks for a line that is laid out but starts more than 10 points below the visible area.
    // Having a layout is not enough for a wash; the change has to be in view.
    const auto below = std::ranges::find_if(lines, [&](const EditorDisplayLine& line) {
        return canvas.topMargin() + points(line.y) > viewport.bottom() + 10;
    });
    ASSERT_NE(below, lines.end()) << "the band holds no line below the viewport";
    canvas.showLiveEditFeedback(below->sourceRange);
    ASSERT_TRUE(canvas.liveEditFeedbackForTesting());
    EXPECT_EQ(canvas.liveEditFeedbackForTesting()->kind, Kind::updatedOffscreen);
    EXPECT_EQ(canvas.liveEditFeedbackForTesting()->changedRange, below->sourceRange);
    EXPECT_EQ(canvas.liveEditFeedbackForTesting()->duration, 0.75);
}

TEST_F(CanvasLiveEditFeedbackTest, TheWashCoversTheGrownRectanglesUnderTheCaret) {
    // Has to come before the query below, which would otherwise not get the canvas's own
    // accessible interface.
    VeltoMacCanvasAccessible::installFactory();
    CanvasWindow view(services);
    view.open("alpha beta gamma\n\nsecond paragraph\n");
    VeltoMacCanvasView& canvas = *view.canvas;
    canvas.showLiveEditFeedback(std::vector<ByteRange>{{0, 5}, {18, 24}});
    QWidget* wash = canvas.liveEditFeedbackViewForTesting();
    ASSERT_NE(wash, nullptr);
    EXPECT_TRUE(VeltoMacCanvasView::isLiveEditWash(wash));
    EXPECT_TRUE(wash->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Each range's rectangle grows by 2 points at the sides and 1 above and below before they are
    // joined: one 30 by 16 becomes 34 by 18.
    QRectF expected;
    for (const ByteRange range : {ByteRange{0, 5}, ByteRange{18, 24}})
        expected = expected.united(canvas.liveEditWashGeometry(range).rects.front().adjusted(-2, -1, 2, 1));
    // Subtracting the clip origin gives widget coordinates, and aligning rounds outwards to whole
    // pixels so that no edge of the wash is cut off.
    EXPECT_EQ(wash->geometry(), expected.translated(0, -canvas.clipOriginY()).toAlignedRect());

    // Directly below the caret overlay among the canvas's children.
    const QObjectList& children = canvas.children();
    // Qt paints sibling widgets in the order of the child list, so the entry just before the caret
    // overlay lies directly beneath it.
    const auto caret = std::ranges::find(children, static_cast<QObject*>(canvas.caretOverlayForTesting()));
    ASSERT_NE(caret, children.end());
    // Without an entry before the caret, stepping back by one below would leave the list.
    ASSERT_NE(caret, children.begin());
    EXPECT_EQ(*(caret - 1), wash);

    // Not an accessibility element.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&canvas);
    ASSERT_NE(accessible, nullptr);
    for (int index = 0; index < accessible->childCount(); ++index)
        EXPECT_NE(accessible->child(index)->object(), wash) << index;
    // Leaving out the wash must not shift the numbering: the index reported for the caret overlay
    // has to lead back to the same object.
    const int caretIndex = accessible->indexOfChild(QAccessible::queryAccessibleInterface(canvas.caretOverlayForTesting()));
    ASSERT_GE(caretIndex, 0);
    EXPECT_EQ(accessible->child(caretIndex)->object(), canvas.caretOverlayForTesting());
}

TEST_F(CanvasLiveEditFeedbackTest, ALaterFeedbackReplacesTheWashAndTheOldRemovalLeavesItAlone) {
    CanvasWindow view(services);
    VeltoMacCanvasView& canvas = washed(view, {0, 5});
    const QPointer<QWidget> first = canvas.liveEditFeedbackViewForTesting();
    ASSERT_FALSE(first.isNull());
    // The first wash is due to go at 1.15 s. The second appears at 0.5 s and is due at 1.65 s, so
    // the advances of 0.65 and 0.5 reach the two removals in turn.
    services.scheduler().advance(0.5);
    canvas.showLiveEditFeedback(ByteRange{18, 24});
    const QPointer<QWidget> second = canvas.liveEditFeedbackViewForTesting();
    // The old view goes as soon as the new one is shown, well before its own removal is due.
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    services.scheduler().advance(0.65); // the first removal comes due
    EXPECT_FALSE(second.isNull());
    EXPECT_EQ(canvas.liveEditFeedbackViewForTesting(), second);
    services.scheduler().advance(0.5); // the second's own removal
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(canvas.liveEditFeedbackViewForTesting(), nullptr);
    // The snapshot outlives the view; clearing takes only the view.
    EXPECT_EQ(canvas.liveEditFeedbackForTesting()->changedRange, (ByteRange{18, 24}));
    canvas.showLiveEditPausedFeedback("Live Edits paused \u2014 test");
    canvas.clearLiveEditFeedback();
    EXPECT_EQ(canvas.liveEditFeedbackViewForTesting(), nullptr);
    EXPECT_EQ(canvas.liveEditFeedbackForTesting()->kind, Kind::pausedConflict);
}

TEST_F(CanvasLiveEditFeedbackTest, TheWashHoldsThenFadesWithEaseOutAndGoes) {
    // Declared before the window, so it is in place before the canvas can start an animation and
    // is destroyed after the canvas.
    ManualAnimationClock animations(services.scheduler());
    CanvasWindow view(services);
    view.open("alpha beta gamma\n");
    VeltoMacCanvasView& canvas = *view.canvas;
    animations.settle();
    QPointer<QGraphicsOpacityEffect> effect;
    // Filled in by the probe below. It becomes -1 if the effect is already gone, so a removal that
    // ran too early fails the final comparison with 0.
    std::optional<double> atRemoval;
    // Runs at 1.15 s just before the wash's removal, scheduled after this.
    services.scheduler().schedule(1.15, [&] {
        animations.settle();
        atRemoval = effect ? effect->opacity() : -1;
    });
    canvas.showLiveEditFeedback(ByteRange{6, 10});
    QWidget* wash = canvas.liveEditFeedbackViewForTesting();
    ASSERT_NE(wash, nullptr);
    effect = qobject_cast<QGraphicsOpacityEffect*>(wash->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    const auto* fade = wash->findChild<QVariantAnimation*>("VeltoLiveEditFade");
    ASSERT_NE(fade, nullptr);
    // The animation covers the hold as well as the fade: 0.22 s at full opacity and 0.93 s of
    // fading make 1.15 s.
    EXPECT_EQ(fade->duration(), 1150);
    // Starts the fade at the clock's present time, so the times below count from when the wash was
    // shown.
    animations.settle();

    const QPointer<QWidget> shown(wash);
    double elapsed = 0;
    // Takes the time since the wash appeared and moves the clock by the difference from the
    // previous call: 0.1 followed by 0.22 advances it by 0.12.
    const auto opacityAt = [&](double seconds) {
        services.scheduler().advance(seconds - elapsed);
        elapsed = seconds;
        animations.settle();
        return effect->opacity();
    };
    EXPECT_EQ(opacityAt(0.1), 1.0);
    EXPECT_EQ(opacityAt(0.22), 1.0);
    const double early = opacityAt(0.4);
    const double late = opacityAt(0.9);
    EXPECT_LT(early, 1.0);
    EXPECT_LT(late, early);
    EXPECT_GT(late, 0.0);
    // Ease-out: more than half of the fade is gone by its middle.
    EXPECT_LT(opacityAt(0.22 + (1.15 - 0.22) / 2), 0.5);
    // Brings the clock to 1.15 s, where the probe reads the finished fade and the wash is then
    // removed.
    services.scheduler().advance(1.15 - elapsed);
    EXPECT_EQ(atRemoval, 0.0);
    EXPECT_TRUE(shown.isNull());
}

TEST_F(CanvasLiveEditFeedbackTest, NoticesSitAtTheViewportsTopRight) {
    const std::string paused = "Live Edits paused \u2014 the file is too large to follow";
    struct Case {
        const char* name;
        int width;
        std::string text;
    };
    // The same text at two widths reaches both placements: held 12 points from the right edge, or
    // held 8 points from the left edge when it is too wide.
    const Case cases[] = {{"fits", 800, paused}, {"wider than the viewport", 160, paused}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasServices caseServices;
        CanvasWindow view(caseServices, {c.width, 300});
        view.open(fillerParagraphs(4000));
        // Scrolls before the notice appears, so the check of its top at 12 shows that it is placed
        // from the viewport and not from the start of the document.
        view.scrollView->scrollClipTo(QPointF(0, 90));
        VeltoMacCanvasView& canvas = *view.canvas;
        canvas.showLiveEditPausedFeedback(c.text);
        QLabel* label = notice(canvas);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), c.text);
        EXPECT_EQ(label->accessibleName().toStdString(), c.text);
        const double fitted = std::ceil(
            VeltoMacChrome::stringWidth(c.text, VeltoFontResolver::systemFont(11, VeltoFontWeight::medium)));
        EXPECT_EQ(label->width(), fitted + 18);
        EXPECT_EQ(label->height(), 24);
        EXPECT_EQ(label->y(), 12);
        const int right = canvas.width() - 12;
        // The 20 points are the margins, 12 on the right and 8 on the left. With a text width of
        // 300 the label is 318 wide and needs 338: it fits in 800, with its left edge at 470, but
        // not in 160.
        if (fitted + 18 + 20 <= canvas.width()) {
            // QRect's right edge is the last pixel inside it, hence the added one.
            EXPECT_EQ(label->geometry().right() + 1, right);
        } else {
            EXPECT_EQ(label->x(), 8);
        }
        EXPECT_EQ(label->font().pixelSize(), 11);
        EXPECT_EQ(label->font().weight(), QFont::Medium);
        EXPECT_EQ(*canvas.liveEditFeedbackForTesting(), (Snapshot{Kind::pausedConflict, std::nullopt, 0, 0, 1.0, 2.2, 0}));
        // It scrolls with the text.
        view.scrollView->scrollClipTo(QPointF(0, 100));
        // The view moved from 90 to 100, so the label rises by 10, from 12 to 2.
        EXPECT_EQ(label->y(), 2);
        caseServices.scheduler().discardPending();
    }
}

TEST_F(CanvasLiveEditFeedbackTest, NoticesAreAnnouncedOnlyOnAVisibleWindowAndByUrgency) {
    {
        // This canvas has no window and is never shown. The notice is still created, but nothing
        // may be announced.
        VeltoMacCanvasView hidden(nullptr, services.environment());
        hidden.showLiveEditPausedFeedback("Live Edits paused \u2014 hidden");
        EXPECT_NE(hidden.liveEditFeedbackViewForTesting(), nullptr);
        EXPECT_TRUE(services.announcements.empty());
    }
    CanvasWindow view(services);
    view.open("alpha\n");
    VeltoMacCanvasView& canvas = *view.canvas;
    canvas.showLiveEditPausedFeedback("Live Edits paused \u2014 shown");
    // An empty range has nothing to wash and so leads to the "Updated from disk" notice, the one
    // of the three announced with medium priority.
    canvas.showLiveEditFeedback(ByteRange{3, 3});
    canvas.setLiveEditConflicts(conflictsAt({{0, 2}}), true);
    EXPECT_EQ(services.announcements,
              (std::vector<std::string>{"Live Edits paused \u2014 shown", "Updated from disk", "1 local conflict"}));
    EXPECT_EQ(services.announcementPriorities,
              (std::vector<AnnouncementPriority>{AnnouncementPriority::high, AnnouncementPriority::medium,
                                                 AnnouncementPriority::high}));
}

TEST_F(CanvasLiveEditFeedbackTest, ConflictListsNoticeAndTitleTheirCount) {
    struct Case {
        std::vector<ByteRange> ranges;
        bool announce;
        std::optional<std::string> notice;
        QString summary;
        QString summaryLabel;
    };
    // Announcing and summarising are separate: with announcing off, two conflicts still give a
    // summary but no notice. An empty list gives neither, even with announcing on.
    const Case cases[] = {
        {{{0, 5}}, true, "1 local conflict", "1 Conflict", "1 unresolved live edit conflict"},
        {{{0, 5}, {6, 10}, {18, 24}}, true, "3 local conflicts", "3 Conflicts", "3 unresolved live edit conflicts"},
        {{{0, 5}, {6, 10}}, false, std::nullopt, "2 Conflicts", "2 unresolved live edit conflicts"},
        {{}, true, std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ranges.size());
        CanvasServices caseServices;
        CanvasWindow view(caseServices);
        view.open("alpha beta gamma\n\nsecond paragraph\n");
        VeltoMacCanvasView& canvas = *view.canvas;
        std::vector<EditorLiveConflict> conflicts;
        for (const ByteRange range : c.ranges) conflicts.push_back({range, {'m'}, {'d'}});
        canvas.setLiveEditConflicts(conflicts, c.announce);
        if (c.notice) {
            ASSERT_NE(notice(canvas), nullptr);
            EXPECT_EQ(notice(canvas)->text().toStdString(), *c.notice);
            // The notice's snapshot carries the range of the first conflict alone, however many
            // there are.
            EXPECT_EQ(*canvas.liveEditFeedbackForTesting(),
                      (Snapshot{Kind::localConflict, c.ranges.front(), 0, 0, 1.0, 1.8, 0}));
        } else {
            EXPECT_EQ(canvas.liveEditFeedbackViewForTesting(), nullptr);
            EXPECT_FALSE(canvas.liveEditFeedbackForTesting());
        }
        EXPECT_EQ(canvas.liveEditConflictSummaryVisibleForTesting(), !c.ranges.empty());
        if (c.ranges.empty()) continue;
        EXPECT_EQ(canvas.liveEditConflictSummaryForTesting()->text(), c.summary);
        EXPECT_EQ(canvas.liveEditConflictSummaryForTesting()->accessibleName(), c.summaryLabel);
        caseServices.scheduler().discardPending();
    }
}

TEST_F(CanvasLiveEditFeedbackTest, TheConflictNoticeReplacesTheWashAtOnce) {
    CanvasWindow view(services);
    VeltoMacCanvasView& canvas = washed(view, {6, 10});
    const QPointer<QWidget> wash = canvas.liveEditFeedbackViewForTesting();
    ASSERT_TRUE(VeltoMacCanvasView::isLiveEditWash(wash));
    canvas.setLiveEditConflicts(conflictsAt({{6, 10}, {18, 24}}), true);
    EXPECT_TRUE(wash.isNull());
    ASSERT_NE(notice(canvas), nullptr);
    EXPECT_EQ(notice(canvas)->text(), "2 local conflicts");
    // The wash's removal, due first, leaves the notice in place.
    services.scheduler().advance(1.15);
    EXPECT_NE(notice(canvas), nullptr);
    // The notice lasts 1.8 s from the same moment as the wash. 1.15 plus 0.66 is 1.81 s, just past
    // its removal.
    services.scheduler().advance(0.66);
    EXPECT_EQ(canvas.liveEditFeedbackViewForTesting(), nullptr);
}

TEST_F(CanvasLiveEditFeedbackTest, MarkersStandBesideTheirTextAndNeverPastTheRightEdge) {
    CanvasWindow view(services, {360, 300});
    const std::string text = "alpha beta gamma\n\n"
                             "a paragraph long enough to wrap over several lines in this narrow window, on and on\n\n" +
                             fillerParagraphs(3000);
    view.open(text);
    VeltoMacCanvasView& canvas = *view.canvas;
    const auto& lines = canvas.layoutResultForTesting()->lines;
    const auto firstWrapped = std::ranges::find_if(lines, [&](const EditorDisplayLine& line) {
        return line.sourceRange.lowerBound == text.find("a paragraph");
    });
    ASSERT_NE(firstWrapped, lines.end());
    const EditorDisplayLine& secondWrapped = *(firstWrapped + 1);
    // A shared block range shows that the next line continues the paragraph and is not the start
    // of another block.
    ASSERT_EQ(secondWrapped.blockRange, firstWrapped->blockRange) << "the paragraph does not wrap";
    // From 3 bytes before the end of the first line to 3 bytes into the second, so the conflict
    // touches both lines.
    const ByteRange twoLines{firstWrapped->sourceRange.upperBound - 3, secondWrapped.sourceRange.lowerBound + 3};
    canvas.setLiveEditConflicts(conflictsAt({{0, 5}, twoLines}), false);
    const auto markers = canvas.liveEditConflictMarkersForTesting();
    ASSERT_EQ(markers.size(), 2u);

    // A short word: 10 points after the end of its line, level with it, so
    // the rest of the line stays in sight.
    const QRectF word = canvas.liveEditWashGeometry({0, 5}).rects.front();
    const QRectF line = wholeLine(canvas, lineHolding(canvas, 0));
    // The line must run on well past the word; otherwise a marker placed after the word could not
    // be told from one placed after the line.
    ASSERT_LT(word.right() + 20, line.right());
    const QSize fitted = markers[0]->sizeHint();
    EXPECT_EQ(markers[0]->geometry(), QRect(static_cast<int>(std::lround(line.right() + 10)),
                                            static_cast<int>(std::lround(word.center().y() - fitted.height() / 2.0)),
                                            fitted.width() + 8, fitted.height()));
    // Over two lines: beside their union, which reaches far enough right
    // that the marker ends exactly at the canvas's edge.
    const QRectF both = wholeLine(canvas, *firstWrapped).united(wholeLine(canvas, secondWrapped));
    // Shows that the marker would overrun the canvas at its usual distance of 10 points, so the
    // next check really tests the limit.
    EXPECT_GT(both.right() + 10 + markers[1]->width(), canvas.width());
    EXPECT_EQ(markers[1]->geometry().right() + 1, canvas.width());
    EXPECT_NEAR(markers[1]->geometry().center().y(), both.center().y(), 1.0);

    // Scrolled, the markers move with the text.
    const int before = markers[0]->y();
    view.scrollView->scrollClipTo(QPointF(0, 30));
    // Confirms that the document was long enough to scroll the full 30 points, on which the next
    // comparison relies.
    ASSERT_EQ(canvas.clipOriginY(), 30);
    EXPECT_EQ(markers[0]->y(), before - 30);
}

TEST_F(CanvasLiveEditFeedbackTest, AConflictOutsideTheBandHasNoMarkerButTheSummaryReachesIt) {
    const std::string text = "alpha beta\n\n" + fillerParagraphs(60000) + "tail words\n";
    CanvasWindow view(services);
    view.open(text);
    VeltoMacCanvasView& canvas = *view.canvas;
    const uint64_t tail = text.find("tail words");
    // The test depends on the tail lying beyond the laid-out band, where there is no geometry to
    // place a marker by.
    ASSERT_LT(canvas.layoutResultForTesting()->coveredRange.upperBound, tail);
    canvas.setLiveEditConflicts(conflictsAt({{0, 5}, {tail, tail + 4}}), false);
    // The far conflict gets no button but still counts in the summary, which covers the whole
    // list.
    EXPECT_EQ(markerIndices(canvas), (std::vector<int64_t>{0}));
    EXPECT_EQ(canvas.liveEditConflictSummaryForTesting()->text(), "2 Conflicts");

    // Successive clicks step through the conflicts. Going to the second moves the laid-out band to
    // the tail, so the first conflict loses its marker and the remaining one carries index 1.
    canvas.liveEditConflictSummaryForTesting()->click(); // the first
    canvas.liveEditConflictSummaryForTesting()->click(); // the far one
    EXPECT_EQ(markerIndices(canvas), (std::vector<int64_t>{1}));
    EXPECT_TRUE(canvas.visibleRect().intersects(canvas.liveEditWashGeometry({tail, tail + 4}).rects.front()));
    // The summary keeps its place in the scrolled viewport.
    EXPECT_EQ(canvas.liveEditConflictSummaryForTesting()->y(), 44);
}

TEST_F(CanvasLiveEditFeedbackTest, MarkerButtonsAreReusedAcrossLayouts) {
    CanvasWindow view(services);
    std::string text;
    for (int line = 0; line < 6; ++line) text += "line " + std::to_string(line) + " words\n\n";
    view.open(text);
    VeltoMacCanvasView& canvas = *view.canvas;
    // The conflicts follow the order of the argument, not of the text. Each paragraph takes 14
    // bytes, so {5, 1} gives conflicts at 70 and 14 with indices 0 and 1.
    const auto rangesOf = [&](const std::vector<int>& lines) {
        std::vector<EditorLiveConflict> conflicts;
        for (const int line : lines) {
            const uint64_t at = text.find("line " + std::to_string(line));
            conflicts.push_back({{at, at + 4}, {'m'}, {'d'}});
        }
        return conflicts;
    };
    // Vectors, not initializer lists: a list's array would end with the initialiser.
    const std::pair<std::vector<int>, std::vector<int64_t>> passes[] = {
        {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}}, {{5, 1}, {0, 1}}, {{4, 0, 3, 2}, {0, 1, 2, 3}}};
    for (const auto& [lines, indices] : passes) {
        canvas.setLiveEditConflicts(rangesOf(lines), false);
        EXPECT_EQ(markerIndices(canvas), indices);
        const auto markers = canvas.liveEditConflictMarkersForTesting();
        for (std::size_t index = 0; index < markers.size(); ++index) {
            EXPECT_TRUE(markers[index]->isVisibleTo(&canvas));
            EXPECT_EQ(markers[index]->text(), "Conflict");
            const QRectF anchor =
                canvas.liveEditWashGeometry(canvas.liveEditConflicts()[index].range).rects.front();
            EXPECT_NEAR(markers[index]->geometry().center().y(), anchor.center().y() - canvas.clipOriginY(), 1.0);
        }
        // Later markers stack above earlier ones.
        for (std::size_t index = 1; index < markers.size(); ++index) {
            // A later place in the child list means higher in the stack, and this order must hold
            // even after buttons have been reused.
            const QObjectList& children = canvas.children();
            EXPECT_LT(children.indexOf(markers[index - 1]), children.indexOf(markers[index]));
        }
        std::size_t shown = 0;
        // Finds hidden buttons too. The total stays at the 5 made in the first pass: with two
        // conflicts, 2 are shown and 3 wait hidden.
        const auto all = canvas.findChildren<QPushButton*>("liveEditConflictMarker");
        for (const QPushButton* button : all) shown += button->isVisibleTo(&canvas) ? 1 : 0;
        EXPECT_EQ(shown, indices.size());
        EXPECT_EQ(all.size(), 5);
    }
}

TEST_F(CanvasLiveEditFeedbackTest, ThePopoverOpensOnTheSideWithRoomOnScreen) {
    const std::string text = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho "
                             "sigma tau upsilon phi chi psi omega and then some more words to wrap\n";
    for (const bool nearTheRightEdge : {false, true}) {
        SCOPED_TRACE(nearTheRightEdge);
        CanvasServices caseServices;
        CanvasWindow view(caseServices);
        // Starts the window from the screen's corner, so that the room to the right of a marker
        // depends on the marker's place in the line.
        view.window.move(0, 0);
        view.open(text);
        VeltoMacCanvasView& canvas = *view.canvas;
        const EditorDisplayLine& first = canvas.layoutResultForTesting()->lines.front();
        const uint64_t end = first.sourceRange.upperBound;
        canvas.setLiveEditConflicts(conflictsAt({nearTheRightEdge ? ByteRange{end - 2, end} : ByteRange{0, 5}}), false);
        QPushButton* marker = canvas.liveEditConflictMarkersForTesting().at(0);
        marker->click();
        QWidget* popover = canvas.liveEditConflictPopoverForTesting();
        ASSERT_NE(popover, nullptr);
        // The area without panels or docks, on the screen where the marker stands.
        const QRect available = marker->screen()->availableGeometry();
        const QRect markerOnScreen(marker->mapToGlobal(QPoint(0, 0)), marker->size());
        const int rightSide = markerOnScreen.right() + 1;
        // Checks the setup itself: the popover must lack room on the right in exactly the case
        // meant to lack it.
        EXPECT_EQ(rightSide + popover->width() > available.right() + 1, nearTheRightEdge);
        // Without room on the right the popover ends where the marker begins, but its left edge is
        // kept from going past the screen's.
        const int expected = nearTheRightEdge ? std::max(available.left(), markerOnScreen.left() - popover->width())
                                              : rightSide;
        // The platform may shift a popup window by its frame margin.
        EXPECT_NEAR(popover->x(), expected, 2);
        EXPECT_LE(popover->geometry().right(), available.right() + 2);
        popover->close();
        // Deletions that Qt has deferred wait for an event loop that this test never returns to,
        // so they are delivered by hand before the next pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        caseServices.scheduler().discardPending();
    }
}

TEST_F(CanvasLiveEditFeedbackTest, APopoverGoesWithItsCanvasAndCallsNothing) {
    CanvasWindow view(services);
    view.open("alpha beta gamma\n");
    VeltoMacCanvasView& canvas = *view.canvas;
    int calls = 0;
    canvas.onLiveEditConflictAction = [&](int64_t, VeltoMacLiveEditConflictAction) { ++calls; };
    canvas.setLiveEditConflicts(conflictsAt({{6, 10}}), false);
    canvas.liveEditConflictMarkersForTesting().at(0)->click();
    // Held weakly, so the end of the test can tell whether the popover was destroyed along with
    // its canvas.
    const QPointer<QWidget> popover = canvas.liveEditConflictPopoverForTesting();
    ASSERT_FALSE(popover.isNull());
    ASSERT_TRUE(popover->isVisible());
    delete view.canvas;
    // The window helper must not be left with a pointer to the deleted canvas.
    view.canvas = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popover.isNull());
    // Losing the canvas must not count as a choice: an action reported here would act on a
    // conflict nobody had decided.
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace velto::testing
