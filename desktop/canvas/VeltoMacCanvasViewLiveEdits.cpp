/*
 * Shows the passing feedback of a live edit over the canvas, a wash on changed lines or a short
 * notice, and places buttons beside conflicts between unsaved text and the disk. Byte ranges
 * become rectangles in liveEditWashGeometry, which serves both the wash and the conflict anchors,
 * with one LiveEditMeasuring passed along a batch of ranges to reuse work. Rectangles stay in
 * canvas coordinates, and clipOriginY is taken off only when a widget is placed. The wash and the
 * notices share one view slot, and a generation counter keeps a late removal from touching a newer
 * view. Conflict buttons are pooled and carry their conflict's index, which the popover reads back
 * on a click.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "desktop/canvas/accessibility/VeltoMacAccessibilityRuns.hpp"
#include "desktop/canvas/VeltoMacCanvasFeedback.hpp"
#include "desktop/canvas/VeltoMacCaretOverlayView.hpp"
#include "desktop/canvas/VeltoMacTextProjection.hpp"
#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/text/VeltoMacChrome.hpp"
#include "desktop/text/VeltoMacInlineText.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto {

// Live-edit feedback (the wash and the notices) and conflict markers.

namespace {

using Kind = VeltoMacLiveEditFeedbackSnapshot::Kind;

// The wash over changed lines in view.
constexpr double washAlpha = 0.16;
constexpr double washSeconds = 1.15;
// Part of washSeconds, not added to it: 0.22 of 1.15 seconds is about 0.19 of the fade, and the
// opacity falls over the rest.
constexpr double washHoldSeconds = 0.22;
// Used for whole lines only, so that a blank line, which has little or no width, still shows a
// strip.
constexpr double minimumWashWidth = 8;
constexpr double washCornerRadius = 3;
// Notices.
constexpr double noticeFontSize = 11;
constexpr double noticeSurfaceAlpha = 0.94;
// The notice times cover the whole fade. Notices have no hold, so they start to lose opacity at
// once.
constexpr double offscreenNoticeSeconds = 0.75;
constexpr double conflictNoticeSeconds = 1.8;
constexpr double pausedNoticeSeconds = 2.2;
// Conflict buttons and the popover's section titles.
constexpr double buttonFontSize = 10;
constexpr double sectionFontSize = 11;

// The most bytes, and characters, either version shows in the popover.
constexpr std::size_t conflictPreviewLimit = 2048;
// Holds a marker's index in liveEditConflicts_, or -1 on a spare button.
constexpr const char* conflictIndexProperty = "veltoConflictIndex";
QString ellipsisLine() { return QStringLiteral("\n\u2026"); }

// Layout units are 1/65536 of a point, so 98304 units give 1.5 points.
double points(int64_t units) { return static_cast<double>(units) / 65536.0; }

// A line overlaps a range when it ends after the range starts and starts
// before it ends; an empty line inside a range counts.
bool lineOverlaps(const EditorDisplayLine& line, ByteRange range) {
    // Both comparisons are strict, so a line that only touches the range is left out. For a range
    // of 10 to 20, lines of 5 to 10 and 20 to 25 fail, while an empty line at 15 passes.
    return line.sourceRange.upperBound > range.lowerBound && line.sourceRange.lowerBound < range.upperBound;
}

// Where a conflict marker `markerWidth` wide hides no text: 10 points after
// the end of its lines, else in the margin before them; when neither has
// room, 10 points after its text, but never past the canvas's right edge.
double conflictMarkerX(const QRectF& anchor, std::optional<std::pair<double, double>> lineSpan, double markerWidth,
                       double canvasWidth) {
    // On a canvas 600 wide with a marker of 70 this is 530. Lines ending at 400 put the marker at
    // 410. Lines from 80 to 525 would need 535, so it goes into the margin at 80 - 70 - 4 = 6.
    const double rightmost = canvasWidth - markerWidth;
    if (lineSpan) {
        // The anchor can be narrower than its lines, or wider when a short line was given the
        // minimum wash width, so the farther right edge counts.
        const double afterLines = std::max(anchor.right(), lineSpan->second) + 10;
        if (afterLines <= rightmost) return afterLines;
        const double inMargin = lineSpan->first - markerWidth - 4;
        if (inMargin >= 0) return inMargin;
    }
    // On a canvas narrower than the marker this is negative: the marker's right edge stays in view
    // and its left edge is cut.
    return std::min(anchor.right() + 10, rightmost);
}

// Opacity at a fraction of a fade: opaque up to the hold, then ease-out to 0.
double fadeOpacity(double progress, double hold) {
    static const QEasingCurve curve = VeltoMacCanvasFeedback::easeOut();
    if (progress <= hold) return 1;
    // The part after the hold is stretched to run from 0 to 1. With a hold of 0.19, a progress of
    // 0.595 is halfway through the remaining 0.81 and reads the curve at 0.5.
    return 1 - curve.valueForProgress(std::min((progress - hold) / (1 - hold), 1.0));
}

// The translucent wash over changed lines: rounded rectangles in one colour
// and nothing else. Its rectangles are in its own coordinates from the
// frame's origin, which may fall between pixels; clicks pass through.
class LiveEditWashView final : public QWidget {
public:
    // A widget sits on whole pixels, so the fraction lost in placing it is kept in subpixel_ and
    // added back when painting. A frame at x 10.4 gives a widget at 10 and an offset of 0.4.
    LiveEditWashView(QWidget& canvas, const QRectF& frame, std::vector<QRectF> washRects, const QColor& washColor)
        : QWidget(&canvas), washRects_(std::move(washRects)), washColor_(washColor),
          subpixel_(frame.left() - std::floor(frame.left()), frame.top() - std::floor(frame.top())) {
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        setAttribute(Qt::WA_NoSystemBackground, true);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("liveEditWash"));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const QRectF dirty(event->rect());
        for (const QRectF& rect : washRects_) {
            const QRectF placed = rect.translated(subpixel_);
            // A rectangle that meets the dirty area is drawn whole, and Qt clips it to the update
            // region, so its rounded corners stay at its real ends.
            if (placed.intersects(dirty)) VeltoMacChrome::fillRect(painter, placed, washColor_, washCornerRadius);
        }
    }

private:
    std::vector<QRectF> washRects_;
    QColor washColor_;
    QPointF subpixel_;
};

// At most the first `conflictPreviewLimit` bytes as UTF-8, a character cut at
// the limit or any invalid sequence shown as U+FFFD.
QString previewText(const std::vector<uint8_t>& bytes, uint64_t fullLength) {
    // The caller may have read only the start of a version, so the ellipsis depends on
    // `fullLength` and not on the bytes given. Of a version of 5000 bytes, 2048 are shown, then
    // the ellipsis line.
    const std::size_t shown = std::min(bytes.size(), conflictPreviewLimit);
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(shown));
    if (fullLength > conflictPreviewLimit) text += ellipsisLine();
    return text;
}

// The first `conflictPreviewLimit` grapheme clusters, with an ellipsis line when cut.
QString firstCharacters(const QString& text) {
    // Also runs on text that previewText has already cut. 2048 ASCII characters and its ellipsis
    // line make 2050 clusters, which are cut back to 2048 and given the same ellipsis line again,
    // so the text comes out unchanged.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    std::size_t count = 0;
    for (qsizetype at = 0; at < text.size(); at = finder.position()) {
        if (count == conflictPreviewLimit) return text.left(at) + ellipsisLine();
        // Moving by boundaries keeps a cluster of several UTF-16 units, such as a letter with a
        // combining accent, whole and counts it once.
        finder.setPosition(at);
        if (finder.toNextBoundary() < 0) break;
        ++count;
    }
    return text;
}

void tintButton(QPushButton& button, const QColor& tint) {
    // Every marker layout calls this, so an unchanged tint returns before a palette is copied and
    // set.
    if (button.palette().color(QPalette::ButtonText) == tint) return;
    QPalette palette = button.palette();
    palette.setColor(QPalette::ButtonText, tint);
    button.setPalette(palette);
}

// The parent owns the button. It refuses focus, so a click on it leaves the keyboard where it was.
QPushButton* makeConflictButton(QWidget& parent, const QColor& tint) {
    auto* button = new QPushButton(&parent);
    button->setFont(VeltoMacCanvasFeedback::systemFont(buttonFontSize, VeltoFontWeight::semibold));
    button->setFocusPolicy(Qt::NoFocus);
    tintButton(*button, tint);
    return button;
}

QLabel* sectionLabel(const QString& text, QWidget& parent) {
    auto* label = new QLabel(text, &parent);
    label->setFont(VeltoMacCanvasFeedback::systemFont(sectionFontSize, VeltoFontWeight::semibold));
    // A palette role instead of a fixed colour, so the title follows a change of palette.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QWidget* makeTextPane(const QString& text, QWidget& parent) {
    auto* pane = new QPlainTextEdit(&parent);
    pane->setReadOnly(true);
    // Must come after setReadOnly, which sets the interaction flags itself and would drop keyboard
    // selection.
    pane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    pane->setFixedSize(360, 74);
    // The application's monospaced face, as the canvas's code uses it.
    QFont font(QStringLiteral("JetBrains Mono"));
    // Makes Qt choose another fixed-width face when the named one is not installed.
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(11);
    pane->setFont(font);
    // The text's inset from the pane's edges.
    pane->document()->setDocumentMargin(6);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pane->setFrameShape(QFrame::Box);
    pane->setPlainText(firstCharacters(text));
    return pane;
}

} // namespace

// ---- Wash and notices -----------------------------------------------------

// What measuring ranges against the current layout keeps from one range to
// the next. Ranges are measured in ascending order, so the lines they fall in
// come in layout order and each line's projection is made once and kept
// only while the ranges are in that line.
struct VeltoMacCanvasView::LiveEditMeasuring {
    // Fetched on first use and then kept, so an instance serves one layout only: after a new
    // layout or a change of the concealed ranges its answers would be stale.
    std::optional<std::vector<ByteRange>> concealed;
    // Whether neither bound of the concealed ranges ever goes down, so that
    // those overlapping a range are a slice found by searching.
    std::optional<bool> concealedAscending;
    // The line that `projection` belongs to. SIZE_MAX matches no line, so the first request builds
    // one.
    std::size_t index = SIZE_MAX;
    std::optional<VeltoMacTextProjection> projection;
    // Whether the lines' bounds never go down, so a search can find them.
    std::optional<bool> ascending;

    const std::vector<ByteRange>& concealedRanges(const VeltoMacCanvasView& canvas) {
        if (!concealed) concealed = canvas.concealedRanges();
        return *concealed;
    }
    // The concealed ranges a line's projection reads: those overlapping the
    // line or its block (whose links lie inside it), in the band's order.
    // A line is built from these exactly as from the band's whole list,
    // without a pass over that list for every line.
    std::span<const ByteRange> concealedAround(const VeltoMacCanvasView& canvas, const EditorDisplayLine& line) {
        const std::vector<ByteRange>& all = concealedRanges(canvas);
        if (!concealedAscending)
            concealedAscending = std::ranges::is_sorted(all, {}, &ByteRange::lowerBound) &&
                                 std::ranges::is_sorted(all, {}, &ByteRange::upperBound);
        // The search needs both bounds in order. Otherwise the whole list is returned, which gives
        // the same lines with more work. Either way the span points into this object and must not
        // outlive it.
        if (!*concealedAscending) return all;
        // The wider of line and block on each side: a line of 40 to 60 in a block of 20 to 90 asks
        // for what overlaps 20 to 90.
        const ByteRange around{std::min(line.sourceRange.lowerBound, line.blockRange.lowerBound),
                               std::max(line.sourceRange.upperBound, line.blockRange.upperBound)};
        return VeltoMacAccessibilityRuns::overlapping(all, around);
    }
    // The laid-out line at `lineIndex` as drawn.
    const VeltoMacTextProjection* line(VeltoMacCanvasView& canvas, std::size_t lineIndex,
                                       const EditorDisplayLine& displayLine) {
        // The pointer returned is good only until another line is asked for, since there is room
        // for one projection. Ranges out of order still get the right one, but it is built again
        // at each change of line.
        if (lineIndex != index) {
            projection.reset();
            projection = canvas.textProjection(displayLine, concealedAround(canvas, displayLine));
            // Set even when no projection came back, so the same line is not tried again for the
            // next range.
            index = lineIndex;
        }
        return projection ? &*projection : nullptr;
    }
    // The first line that may overlap a range starting at `lower`.
    std::size_t firstCandidate(const std::vector<EditorDisplayLine>& lines, uint64_t lower) {
        // Checked once per instance. Callers dereference `ascending` in their loops, which is
        // valid only because this function has run first.
        if (!ascending)
            ascending = std::ranges::is_sorted(lines, {}, [](const EditorDisplayLine& line) {
                            return line.sourceRange.lowerBound;
                        }) && std::ranges::is_sorted(lines, {}, [](const EditorDisplayLine& line) {
                            return line.sourceRange.upperBound;
                        });
        // Without order the scan must start at the first line, and for the same reason callers
        // test `ascending` before they stop early.
        if (!*ascending) return 0;
        // With lines of 0 to 10, 10 to 20 and 20 to 30, a `lower` of 10 gives index 1. When every
        // line ends at or before `lower` the result is lines.size(), and the callers' loops do not
        // run.
        return static_cast<std::size_t>(std::ranges::partition_point(lines, [lower](const EditorDisplayLine& line) {
                                            return line.sourceRange.upperBound <= lower;
                                        }) - lines.begin());
    }
};

VeltoMacLiveEditWashGeometry VeltoMacCanvasView::liveEditWashGeometry(ByteRange range) {
    LiveEditMeasuring measuring;
    return liveEditWashGeometry(range, measuring);
}

// Gives at most one rectangle: the union of the lines the range overlaps, or only the changed part
// when that is a single line. An empty range, no layout or no overlapping line gives no rectangle
// and a count of 0.
VeltoMacLiveEditWashGeometry VeltoMacCanvasView::liveEditWashGeometry(ByteRange range,
                                                                       LiveEditMeasuring& measuring) {
    if (range.isEmpty() || !layoutResult_) return {};
    const auto& lines = layoutResult_->lines;
    const auto wholeLine = [this](const EditorDisplayLine& line) {
        return QRectF(originX(line), topMargin() + points(line.y), std::max(points(line.width), minimumWashWidth),
                      points(line.height));
    };
    QRectF united;
    int64_t count = 0;
    std::size_t first = 0;
    for (std::size_t index = measuring.firstCandidate(lines, range.lowerBound); index < lines.size(); ++index) {
        // In ordered lines nothing from here on can overlap. In unordered ones a later line still
        // might, so the scan goes on.
        if (*measuring.ascending && lines[index].sourceRange.lowerBound >= range.upperBound) break;
        if (!lineOverlaps(lines[index], range)) continue;
        if (count++ == 0) first = index;
        // Uniting with a null QRectF returns the other rectangle, so the first line needs no case
        // of its own.
        united = united.united(wholeLine(lines[index]));
    }
    if (count == 0) return {};
    // Three changed lines give one rectangle and a count of 3, so the number of rectangles says
    // nothing about the number of lines.
    if (count > 1) return {{united}, count};
    // One line: only the changed part of it, unless the range covers it.
    const EditorDisplayLine& line = lines[first];
    // For a line of 40 to 80, a range of 50 to 60 is measured, while 40 to 80 or 30 to 90 keeps
    // the whole line.
    if (line.sourceRange.lowerBound < range.lowerBound || line.sourceRange.upperBound > range.upperBound) {
        const double x = textOriginX(line);
        const double top = topMargin() + points(line.y);
        // Measured by its uncovered pieces only when the projection has no extent.
        auto extent =
            horizontalExtent(line, {}, range, x, top, points(line.height), measuring.line(*this, first, line));
        if (!extent) {
            const auto pieces = VeltoMacInlineText::uncoveredRanges(line.sourceRange, measuring.concealedRanges(*this));
            extent = horizontalExtent(line, pieces, range, x, top, points(line.height), nullptr);
        }
        if (extent) return {{*extent}, 1};
    }
    // Also reached when neither way of measuring gave an extent: the whole line is washed rather
    // than nothing.
    return {{united}, 1};
}

void VeltoMacCanvasView::showLiveEditFeedback(ByteRange changedRange) {
    showLiveEditFeedback(std::vector<ByteRange>{changedRange});
}

// The ranges must be in ascending order, because the overall range is taken from the first one's
// start and the last one's end: 10 to 20 and 50 to 70 are reported as 10 to 70.
void VeltoMacCanvasView::showLiveEditFeedback(const std::vector<ByteRange>& changedRanges) {
    if (changedRanges.empty()) return;
    const ByteRange overall{changedRanges.front().lowerBound, changedRanges.back().upperBound};
    LiveEditMeasuring measuring;
    const QRectF viewport = visibleRect();
    std::vector<QRectF> kept;
    int64_t lineCount = 0;
    for (const ByteRange& range : changedRanges) {
        const VeltoMacLiveEditWashGeometry geometry = liveEditWashGeometry(range, measuring);
        // Counted before clipping, so lines out of view are included, and a line changed by two
        // ranges counts twice.
        lineCount += geometry.changedLineCount;
        for (const QRectF& rect : geometry.rects) {
            const QRectF visible = rect.intersected(viewport);
            // A rectangle outside the viewport comes back empty. Keeping it would make an
            // invisible wash and hold back the notice below.
            if (!visible.isNull() && !visible.isEmpty()) kept.push_back(visible);
        }
    }
    // Without a layout there are no rectangles either, so that case ends in the notice too.
    if (kept.empty()) {
        showLiveEditNotice("Updated from disk", Kind::updatedOffscreen, overall, offscreenNoticeSeconds);
        return;
    }
    clearLiveEditFeedback();
    // Removals scheduled for earlier views hold a smaller number and will do nothing to this wash.
    const uint64_t generation = ++liveEditFeedbackGeneration_;

    QRectF frame;
    for (QRectF& rect : kept) {
        // Adds some room around the text, after clipping, so a wash cut at the viewport's edge
        // reaches slightly past it. The frame is built from the widened rectangles so that none is
        // cut off by the widget.
        rect.adjust(-2, -1, 2, 1);
        frame = frame.united(rect);
    }
    std::vector<QRectF> washRects;
    washRects.reserve(kept.size());
    // From canvas coordinates to the wash's own: in a frame at 100, 50 a rectangle at 120, 80
    // moves to 20, 30.
    for (const QRectF& rect : kept) washRects.push_back(rect.translated(-frame.topLeft()));
    const QColor color = VeltoColors::qColor(VeltoColors::color(themeDefinition().accent, washAlpha));
    auto* wash = new LiveEditWashView(*this, frame, std::move(washRects), color);
    showLiveEditFeedbackView(*wash, frame);
    // The caret stays visible above the wash.
    if (caretOverlayView_)
        wash->stackUnder(caretOverlayView_);
    else
        wash->raise();

    // Describes the last feedback shown. Neither clearing the view nor the end of its fade resets
    // it.
    liveEditFeedback_ = VeltoMacLiveEditFeedbackSnapshot{Kind::changedRegion,
                                                         overall,
                                                         static_cast<int64_t>(kept.size()),
                                                         lineCount,
                                                         washAlpha,
                                                         washSeconds,
                                                         washHoldSeconds};
    fadeLiveEditFeedback(*wash, generation, washSeconds, washHoldSeconds);
}

void VeltoMacCanvasView::showLiveEditPausedFeedback(const std::string& message) {
    showLiveEditNotice(message, Kind::pausedConflict, std::nullopt, pausedNoticeSeconds);
}

// Replaces whatever wash or notice is showing. The label is sized from its measured text, put at
// the viewport's top right, recorded, announced if the window is visible, and then faded with no
// hold.
void VeltoMacCanvasView::showLiveEditNotice(const std::string& text, Kind kind, std::optional<ByteRange> changedRange,
                                            double duration) {
    clearLiveEditFeedback();
    const uint64_t generation = ++liveEditFeedbackGeneration_;

    const VeltoThemeDefinition theme = themeDefinition();
    QLabel* label = VeltoMacCanvasFeedback::makeNoticeLabel(
        *this, QString::fromStdString(text),
        VeltoMacCanvasFeedback::systemFont(noticeFontSize, VeltoFontWeight::medium),
        VeltoColors::qColor(theme.highContrastMutedText),
        VeltoColors::qColor(VeltoColors::color(theme.elevatedSurface, noticeSurfaceAlpha)));
    label->setObjectName(QStringLiteral("liveEditNotice"));
    // Rounded up so that a fraction of a point cannot cut the last letter.
    const double fitted = std::ceil(
        VeltoMacChrome::stringWidth(text, VeltoFontResolver::systemFont(noticeFontSize, VeltoFontWeight::medium)));
    const QRectF viewport = visibleRect();
    const double width = fitted + 18;
    // 12 points from the right edge, but at least 8 from the left. In a viewport 800 wide, text of
    // 100 gives a label of 118 at x 670. In one 120 wide it starts at 8 and runs past the right
    // edge.
    const QRectF frame(std::max(viewport.left() + 8, viewport.right() - width - 12), viewport.top() + 12, width, 24);
    showLiveEditFeedbackView(*label, frame);
    label->raise();

    liveEditFeedback_ = VeltoMacLiveEditFeedbackSnapshot{
        kind, changedRange, 0, 0, kind == Kind::updatedOffscreen ? noticeSurfaceAlpha : 1.0, duration, 0};
    // The hook may be unset, so it is tested before use. Nothing is announced for a window that is
    // not visible.
    if (windowIsVisible() && hooks().announce) {
        const bool urgent = kind == Kind::localConflict || kind == Kind::pausedConflict;
        hooks().announce(text, urgent ? AnnouncementPriority::high : AnnouncementPriority::medium);
    }
    fadeLiveEditFeedback(*label, generation, duration, 0);
}

void VeltoMacCanvasView::showLiveEditFeedbackView(QWidget& view, const QRectF& frame) {
    // Both fields are stored first because placing reads them, and the view is shown last so that
    // it does not appear in the wrong place.
    liveEditFeedbackView_ = &view;
    liveEditFeedbackFrame_ = frame;
    placeLiveEditFeedbackView();
    view.show();
}

void VeltoMacCanvasView::placeLiveEditFeedbackView() {
    if (liveEditFeedbackView_)
        liveEditFeedbackView_->setGeometry(liveEditFeedbackFrame_.translated(0, -clipOriginY()).toAlignedRect());
}

void VeltoMacCanvasView::clearLiveEditFeedback() {
    // Raised even when no view is showing, so that a removal still waiting in the scheduler finds
    // another number and stops.
    ++liveEditFeedbackGeneration_;
    // Takes the opacity effect and the fade with it, since both are children of the view.
    if (liveEditFeedbackView_) delete liveEditFeedbackView_.data();
    liveEditFeedbackView_ = nullptr;
}

void VeltoMacCanvasView::fadeLiveEditFeedback(QWidget& view, uint64_t generation, double duration,
                                              double holdDuration) {
    // Qt's window opacity works on top-level windows only, so a child widget needs an effect to
    // fade.
    auto* opacity = new QGraphicsOpacityEffect(&view);
    opacity->setOpacity(1);
    view.setGraphicsEffect(opacity);
    // Kept when it finishes, so the view stays transparent until removed.
    auto* fade = new QVariantAnimation(&view);
    fade->setObjectName(QStringLiteral("VeltoLiveEditFade"));
    // The animation itself runs evenly from 0 to 1. The hold and the easing are added by
    // fadeOpacity.
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(static_cast<int>(std::lround(duration * 1000)));
    // A hold as long as the fade, or longer, counts as none, which also keeps 1 - hold above 0
    // where fadeOpacity divides by it.
    const double hold = holdDuration > 0 && holdDuration < duration ? holdDuration / duration : 0;
    QObject::connect(fade, &QVariantAnimation::valueChanged, opacity, [opacity, hold](const QVariant& progress) {
        opacity->setOpacity(fadeOpacity(progress.toDouble(), hold));
    });
    fade->start();

    // The view is removed by this timer, not by the animation's end. By then the canvas may be
    // gone or a newer view may hold the slot, and the generation tells the two views apart.
    environment_.scheduler->schedule(duration, [canvas = QPointer(this), shown = QPointer(&view), generation] {
        if (!canvas || canvas->liveEditFeedbackGeneration_ != generation) return;
        if (shown) delete shown.data();
        canvas->liveEditFeedbackView_ = nullptr;
    });
}

bool VeltoMacCanvasView::isLiveEditWash(const QObject* object) {
    // The view's class is local to this file, so callers elsewhere must ask here. A null object
    // gives false.
    return dynamic_cast<const LiveEditWashView*>(object) != nullptr;
}

// ---- Conflict markers -----------------------------------------------------

void VeltoMacCanvasView::setLiveEditConflicts(std::vector<EditorLiveConflict> conflicts, bool announce) {
    liveEditConflicts_ = std::move(conflicts);
    // Runs for an empty list too, which hides the markers and the summary and starts navigation
    // again at the first conflict.
    layoutLiveEditConflictMarkers();
    if (!announce || liveEditConflicts_.empty()) return;
    const std::size_t count = liveEditConflicts_.size();
    // However many conflicts there are, the snapshot carries the range of the first in the list.
    showLiveEditNotice(count == 1 ? std::string("1 local conflict") : std::to_string(count) + " local conflicts",
                       Kind::localConflict, liveEditConflicts_.front().range, conflictNoticeSeconds);
}

void VeltoMacCanvasView::layoutLiveEditConflictMarkers() {
    // Runs after every layout and scroll, which is when the feedback moves too.
    placeLiveEditFeedbackView();
    std::size_t used = 0;
    if (!liveEditConflicts_.empty()) {
        // Anchors measured in ascending order, markers made in list order.
        std::vector<std::size_t> ascending(liveEditConflicts_.size());
        std::iota(ascending.begin(), ascending.end(), std::size_t{0});
        // Only indices are sorted, so the list and the numbers on the markers keep their order.
        // Ranges starting at 30, 10 and 20 are measured in the order 1, 2, 0.
        std::ranges::stable_sort(ascending, {}, [&](std::size_t index) {
            return liveEditConflicts_[index].range.lowerBound;
        });
        std::vector<std::optional<QRectF>> anchors(liveEditConflicts_.size());
        std::vector<std::optional<std::pair<double, double>>> lineSpans(liveEditConflicts_.size());
        LiveEditMeasuring measuring;
        for (const std::size_t index : ascending) {
            anchors[index] = liveEditConflictAnchor(liveEditConflicts_[index].range, measuring);
            if (anchors[index]) lineSpans[index] = liveEditConflictLineSpan(liveEditConflicts_[index].range, measuring);
        }

        const QColor tint = VeltoColors::qColor(themeDefinition().warmAccent);
        const double clipTop = clipOriginY();
        for (std::size_t index = 0; index < liveEditConflicts_.size(); ++index) {
            const std::optional<QRectF>& anchor = anchors[index];
            if (!anchor) continue;
            // `used` counts buttons and `index` counts conflicts. If the second of three conflicts
            // has no anchor, the third takes slot 1 but still carries index 2.
            QPushButton& marker = liveEditConflictMarker(used++);
            const QVariant tag = QVariant::fromValue<qint64>(static_cast<qint64>(index));
            if (marker.property(conflictIndexProperty) != tag) marker.setProperty(conflictIndexProperty, tag);
            tintButton(marker, tint);
            const QSize fitted = marker.sizeHint();
            // The width passed must be the one set below, or the marker could cover text that
            // conflictMarkerX avoided.
            const double x = conflictMarkerX(*anchor, lineSpans[index], fitted.width() + 8.0, width());
            // Centred on the anchor: a middle at 310, a height of 20 and a clip origin of 250 give
            // a top of 50.
            const double y = anchor->center().y() - fitted.height() / 2.0 - clipTop;
            marker.setGeometry(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), fitted.width() + 8,
                               fitted.height());
            marker.show();
        }
    }
    // Buttons not needed now wait, hidden and naming no conflict.
    for (std::size_t slot = used; slot < liveEditConflictButtons_.size(); ++slot) {
        if (QPushButton* spare = liveEditConflictButtons_[slot]) {
            spare->hide();
            // With -1 a click would open nothing, where an old index could name another conflict.
            spare->setProperty(conflictIndexProperty, QVariant::fromValue<qint64>(-1));
        }
    }
    // Must be set before raising, which takes the number of slots in use from it.
    liveEditConflictMarkerCount_ = used;
    raiseLiveEditConflictMarkers();
    if (!liveEditConflicts_.empty()) {
        // Shown while there is any conflict, even if none has a marker. It comes after the markers
        // are raised, so it ends up above them.
        layoutLiveEditConflictSummary();
        return;
    }
    if (liveEditConflictSummaryButton_) liveEditConflictSummaryButton_->hide();
    liveEditConflictNavigationIndex_ = 0;
}

// Each marker in use above everything before it, as if each were made
// afresh; nothing moves when they already lie so at the top.
void VeltoMacCanvasView::raiseLiveEditConflictMarkers() {
    // Qt lists children from bottom to top, so the walk from the end expects the slots in reverse:
    // with three markers, slot 2, then 1, then 0.
    const QObjectList& stack = children();
    std::size_t matched = 0;
    for (auto child = stack.rbegin(); child != stack.rend() && matched < liveEditConflictMarkerCount_; ++child) {
        // The summary belongs above the markers, and children that are not widgets have no place
        // in the stack, so neither breaks the match.
        if (*child == liveEditConflictSummaryButton_.data() || !(*child)->isWidgetType()) continue;
        if (*child != liveEditConflictButtons_[liveEditConflictMarkerCount_ - 1 - matched].data()) break;
        ++matched;
    }
    // Holds at once when no marker is in use.
    if (matched == liveEditConflictMarkerCount_) return;
    // Raised in slot order, each above the one before, which is the order the walk above looks for
    // next time.
    for (std::size_t slot = 0; slot < liveEditConflictMarkerCount_; ++slot)
        if (QPushButton* marker = liveEditConflictButtons_[slot]) marker->raise();
}

// Returns the slot's button, making one if the slot is new or its button has been deleted. A new
// one is appended, so slots must be asked for in order from 0, as the marker layout does.
QPushButton& VeltoMacCanvasView::liveEditConflictMarker(std::size_t slot) {
    if (slot < liveEditConflictButtons_.size() && liveEditConflictButtons_[slot])
        return *liveEditConflictButtons_[slot];
    QPushButton* marker = makeConflictButton(*this, VeltoColors::qColor(themeDefinition().warmAccent));
    marker->setText(QStringLiteral("Conflict"));
    marker->setObjectName(QStringLiteral("liveEditConflictMarker"));
    marker->setAccessibleName(QStringLiteral("External edit conflicts here"));
    // Captures the button and not an index, because a pooled button may stand for another conflict
    // by the time it is clicked.
    QObject::connect(marker, &QPushButton::clicked, this, [this, marker] { showLiveEditConflictPopover(*marker); });
    if (slot < liveEditConflictButtons_.size())
        liveEditConflictButtons_[slot] = marker;
    else
        liveEditConflictButtons_.emplace_back(marker);
    return *marker;
}

// An empty range is anchored at its caret, any other at its wash rectangle. Without a layout, an
// edit path or a line at that place there is no anchor, and so no marker.
std::optional<QRectF> VeltoMacCanvasView::liveEditConflictAnchor(ByteRange range,
                                                                 LiveEditMeasuring& measuring) {
    if (!layoutResult_ || !editPath_) return std::nullopt;
    if (range.isEmpty()) {
        // Both ends count, unlike in lineOverlaps, so position 20 is found in a line of 10 to 20.
        const bool laidOut = std::ranges::any_of(layoutResult_->lines, [&](const EditorDisplayLine& line) {
            return line.sourceRange.lowerBound <= range.lowerBound && range.lowerBound <= line.sourceRange.upperBound;
        });
        return laidOut ? caretRect(range.lowerBound) : std::nullopt;
    }
    const VeltoMacLiveEditWashGeometry geometry = liveEditWashGeometry(range, measuring);
    if (geometry.rects.empty()) return std::nullopt;
    // For several lines this is their union, so the marker is centred on the whole group and not
    // on its first line.
    return geometry.rects.front();
}

// Gives the leftmost start and rightmost end of the lines the range touches. The anchor may cover
// only part of a line, and this lets the marker clear the rest of it.
std::optional<std::pair<double, double>> VeltoMacCanvasView::liveEditConflictLineSpan(ByteRange range,
                                                                                   LiveEditMeasuring& measuring) {
    if (!layoutResult_) return std::nullopt;
    const auto& lines = layoutResult_->lines;
    std::optional<std::pair<double, double>> span;
    for (std::size_t index = measuring.firstCandidate(lines, range.lowerBound); index < lines.size(); ++index) {
        const EditorDisplayLine& line = lines[index];
        // Not `>=`, because a line that starts exactly at an empty range still touches it.
        if (*measuring.ascending && line.sourceRange.lowerBound > range.upperBound) break;
        const bool touches = range.isEmpty() ? line.sourceRange.lowerBound <= range.lowerBound &&
                                                   range.lowerBound <= line.sourceRange.upperBound
                                             : lineOverlaps(line, range);
        if (!touches) continue;
        const double left = originX(line);
        const double right = left + points(line.width);
        // Lines of 80 to 300 and 100 to 420 give 80 to 420.
        span = span ? std::pair(std::min(span->first, left), std::max(span->second, right)) : std::pair(left, right);
        if (range.isEmpty()) break;
    }
    return span;
}

void VeltoMacCanvasView::layoutLiveEditConflictSummary() {
    // Made on first use and then kept. Without conflicts it is only hidden.
    if (!liveEditConflictSummaryButton_) {
        liveEditConflictSummaryButton_ = makeConflictButton(*this, VeltoColors::qColor(themeDefinition().warmAccent));
        liveEditConflictSummaryButton_->setObjectName(QStringLiteral("liveEditConflictSummary"));
        QObject::connect(liveEditConflictSummaryButton_, &QPushButton::clicked, this,
                         [this] { jumpToNextLiveEditConflict(); });
    }
    QPushButton& summary = *liveEditConflictSummaryButton_;
    const std::size_t count = liveEditConflicts_.size();
    const QString number = QString::number(count);
    summary.setText(number + (count == 1 ? QStringLiteral(" Conflict") : QStringLiteral(" Conflicts")));
    tintButton(summary, VeltoColors::qColor(themeDefinition().warmAccent));
    summary.setAccessibleName(number + QStringLiteral(" unresolved live edit ") +
                              (count == 1 ? QStringLiteral("conflict") : QStringLiteral("conflicts")));
    const QSize fitted = summary.sizeHint();
    const QRectF viewport = visibleRect();
    // Lined up with the notice by the same side insets. At 44 below the viewport's top it clears
    // the notice, which takes 12 to 36.
    const double x = std::max(viewport.left() + 8, viewport.right() - (fitted.width() + 8) - 12);
    summary.setGeometry(static_cast<int>(std::lround(x)),
                        static_cast<int>(std::lround(viewport.top() + 44 - clipOriginY())), fitted.width() + 8,
                        fitted.height());
    summary.show();
    summary.raise();
}

void VeltoMacCanvasView::jumpToNextLiveEditConflict() {
    if (liveEditConflicts_.empty()) return;
    const auto count = static_cast<int64_t>(liveEditConflicts_.size());
    // Brings any stored value into the list, even after the list has become shorter: with 3
    // conflicts, 5 gives 2 and -1 gives 2.
    const int64_t index = ((liveEditConflictNavigationIndex_ % count) + count) % count;
    liveEditConflictNavigationIndex_ = (index + 1) % count;
    const uint64_t offset = liveEditConflicts_[static_cast<std::size_t>(index)].range.lowerBound;
    reparseAndLayout(offset);
    navigate(offset);
    // Done last, because the markers are placed from the current layout and scroll position.
    layoutLiveEditConflictMarkers();
}

void VeltoMacCanvasView::showLiveEditConflictPopover(QPushButton& marker) {
    const qint64 index = marker.property(conflictIndexProperty).toLongLong();
    // A spare button's -1, or an index past the end of a list that has become shorter, opens
    // nothing.
    if (index < 0 || static_cast<uint64_t>(index) >= liveEditConflicts_.size()) return;
    const EditorLiveConflict& conflict = liveEditConflicts_[static_cast<std::size_t>(index)];

    const uint64_t length = conflict.range.count();
    std::vector<uint8_t> mine;
    if (editPath_) {
        // Only the part that can be shown is read, so a large conflict does not load all its text.
        // The full length goes to previewText separately, for the ellipsis.
        const uint64_t shown = std::min<uint64_t>(length, conflictPreviewLimit);
        mine = editPath_->source()->readBytes({conflict.range.lowerBound, conflict.range.lowerBound + shown});
    } else {
        // Without an edit path there is no text to read, so the copy held by the conflict is
        // shown.
        mine = conflict.mine;
    }
    const QString unsaved = previewText(mine, editPath_ ? length : conflict.mine.size());
    const QString disk = previewText(conflict.disk, conflict.disk.size());

    if (liveEditConflictPopover_) liveEditConflictPopover_->close();
    auto* popover = new QFrame(this, Qt::Popup);
    // Closing is what deletes the popover, whether a choice, a newer popover or a click outside
    // closes it.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setObjectName(QStringLiteral("liveEditConflictPopover"));
    popover->setFrameShape(QFrame::StyledPanel);
    auto* stack = new QVBoxLayout(popover);
    stack->setSpacing(8);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setAlignment(Qt::AlignLeft);
    stack->addWidget(sectionLabel(QStringLiteral("Your unsaved version"), *popover));
    stack->addWidget(makeTextPane(unsaved, *popover));
    stack->addWidget(sectionLabel(QStringLiteral("Version on disk"), *popover));
    stack->addWidget(makeTextPane(disk, *popover));
    auto* choices = new QHBoxLayout;
    choices->setSpacing(8);
    const QPointer<VeltoMacCanvasView> canvas(this);
    const QPointer<QFrame> weakPopover(popover);
    const std::pair<const char*, VeltoMacLiveEditConflictAction> buttons[] = {
        {"Keep Mine", VeltoMacLiveEditConflictAction::keepMine},
        {"Use Disk", VeltoMacLiveEditConflictAction::useDisk},
        {"Edit Merge", VeltoMacLiveEditConflictAction::editMerge},
    };
    for (const auto& [title, action] : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(title), popover);
        button->setAccessibleName(button->text());
        // The index the marker was made with: markers are rebuilt on every layout.
        QObject::connect(button, &QPushButton::clicked, popover, [canvas, weakPopover, index, action] {
            // Closed before the action is called, so the callback does not run under an open
            // popup. Qt defers the deletion, so the button and this handler last until the click
            // is done.
            if (weakPopover) weakPopover->close();
            if (canvas && canvas->onLiveEditConflictAction) canvas->onLiveEditConflictAction(index, action);
        });
        choices->addWidget(button);
    }
    choices->addStretch();
    stack->addLayout(choices);
    // 388 × 260, or what the content needs beyond that.
    const QSize size = QSize(388, 260).expandedTo(popover->minimumSizeHint());
    popover->resize(size);
    // Beside the marker's right edge; on its left side when that would leave
    // the screen, and kept inside the screen's available area.
    const QPoint markerOrigin = marker.mapToGlobal(QPoint(0, 0));
    // Centred on the marker's height. For a marker at 500, 300 of 80 by 20 and a popover of 388 by
    // 260, this is 580, 180.
    QPoint origin(markerOrigin.x() + marker.width(), markerOrigin.y() + marker.height() / 2 - size.height() / 2);
    if (const QScreen* screen = marker.screen()) {
        const QRect available = screen->availableGeometry();
        // On a screen 900 wide, 580 + 388 is too far, so the popover moves to 500 - 388 = 112.
        if (origin.x() + size.width() > available.x() + available.width())
            origin.setX(markerOrigin.x() - size.width());
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow, when the popover is wider than the screen. The left edge then stays in
        // view.
        origin.setX(std::clamp(origin.x(), available.x(),
                               std::max(available.x(), available.x() + available.width() - size.width())));
        origin.setY(std::clamp(origin.y(), available.y(),
                               std::max(available.y(), available.y() + available.height() - size.height())));
    }
    popover->move(origin);
    popover->show();
    // Kept so that the next popover can close this one.
    liveEditConflictPopover_ = popover;
}

// Leaves out spare buttons and slots whose button has been deleted. The rest come in slot order.
std::vector<QPushButton*> VeltoMacCanvasView::liveEditConflictMarkersForTesting() const {
    std::vector<QPushButton*> markers;
    for (std::size_t slot = 0; slot < liveEditConflictMarkerCount_ && slot < liveEditConflictButtons_.size(); ++slot)
        if (QPushButton* marker = liveEditConflictButtons_[slot]) markers.push_back(marker);
    return markers;
}

bool VeltoMacCanvasView::liveEditConflictSummaryVisibleForTesting() const {
    // isHidden and not isVisible, so the answer does not depend on whether the canvas itself is on
    // screen.
    return liveEditConflictSummaryButton_ && !liveEditConflictSummaryButton_->isHidden();
}

std::size_t VeltoMacCanvasView::liveEditConflictMarkerCountForTesting() const {
    // Counts buttons that still exist, which can be fewer than liveEditConflictMarkerCount_.
    return liveEditConflictMarkersForTesting().size();
}

} // namespace velto
