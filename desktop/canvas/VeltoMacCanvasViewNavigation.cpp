/*
 * Moves the caret or the view to an offset, a heading or a source range. navigate and
 * revealSourceRange first call prepareSeek, and if the target is not ready they return and are
 * called again from its callback. Once it is ready, the finishing step makes sure the layout
 * covers the target, finds its line and scrolls there. Targets near the end may need a taller
 * canvas; the extra height is kept in revealBottomPadding_ until clearRevealBottomPadding removes
 * it.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QAction>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "desktop/canvas/CanvasScrollView.hpp"
#include "markdown/indexes/HeadingOutlineScanner.hpp"
#include "markdown/indexes/HeadingSlugs.hpp"

namespace velto {

// Navigation and reveal: seek a band around the target, then scroll.

namespace {

// Layout values are fixed point with 65536 units to a point, so 98304 units are 1.5 points.
double points(int64_t units) { return static_cast<double>(units) / 65536.0; }

// The line holding `c` with both ends included, else the last line ending at
// or before it.
const EditorDisplayLine* revealLine(const EditorLayoutResult& layout, uint64_t c) {
    for (const auto& line : layout.lines)
        if (line.sourceRange.lowerBound <= c && c <= line.sourceRange.upperBound) return &line;
    // Reached when the offset lies in a gap between lines or after the last one. Stays null if the
    // offset comes before every line.
    const EditorDisplayLine* before = nullptr;
    for (const auto& line : layout.lines)
        if (line.sourceRange.upperBound <= c) before = &line;
    return before;
}

} // namespace

// The height without any reveal padding. Only the laid-out total is scaled, not the margins: 1000
// points at scale 0.5 with margins of 20 give 540, unless the minimum is larger.
double VeltoMacCanvasView::naturalFrameHeight() const {
    const double total = layoutResult_ ? points(layoutResult_->totalHeightEstimate) : 0;
    return std::max(total * pageScale_ + 2 * topMargin(), minimumFrameHeight);
}

void VeltoMacCanvasView::jumpToOutlineEntry(QObject* sender) {
    const auto* action = qobject_cast<const QAction*>(sender);
    if (action == nullptr) return;
    const QVariant data = action->data();
    // The type is tested because toULongLong turns unusable data into 0, which would jump to the
    // start of the document.
    switch (data.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: navigate(data.toULongLong()); break;
    default: break; // not a number
    }
}

void VeltoMacCanvasView::navigate(uint64_t sourceOffset) {
    if (!editPath_) return;
    const uint64_t target = std::min(sourceOffset, editPath_->source()->byteCount());
    // The callback keeps the offset as requested, not the clamped one, so the retry clamps it to
    // the length the source has by then. QPointer covers a canvas destroyed in the meantime.
    const bool ready = prepareSeek(target, 0, true, [canvas = QPointer(this), sourceOffset] {
        if (canvas && canvas->editPath_) canvas->navigate(sourceOffset);
    });
    if (ready) withSettling([&] { finishNavigation(sourceOffset); });
}

void VeltoMacCanvasView::finishNavigation(uint64_t target) {
    const uint64_t o = std::min(target, editPath_->source()->byteCount());
    // The upper bound of the covered range counts as outside, so a jump to the very end of the
    // document lays out again even when the layout reaches it.
    if (!layoutResult_ || o < layoutResult_->coveredRange.lowerBound || o >= layoutResult_->coveredRange.upperBound)
        reparseAndLayout(o);
    const uint64_t c = mode_ == Mode::rendered ? adjustedCaretOffset(o, true) : o;
    goalColumn_.reset();
    moveSelection(EditorSelection::caret(c));
    setFocus();
    if (layoutResult_) {
        if (const EditorDisplayLine* line = revealLine(*layoutResult_, c)) {
            const double y = points(line->y) + topMargin();
            const double h = points(line->height);
            // Must come before the scroll, which cannot go beyond the current height of the
            // canvas.
            growCanvasToReveal(y);
            if (auto* scrollView = enclosingScrollView()) scrollView->scrollRectToVisible(QRectF(0, y, 1, h));
        }
    }
    restartCaretBlink();
    update();
}

// Makes the canvas tall enough for y to stand at the top of the view. With a clip height of 600
// and y at 900 it needs 1500; if the natural height is 1200, the padding is 300.
void VeltoMacCanvasView::growCanvasToReveal(double y) {
    auto* scrollView = enclosingScrollView();
    if (scrollView == nullptr) return;
    const double needed = scrollView->clipBounds().height() + y;
    if (frameHeight_ + 0.5 < needed) {
        // Measured from the natural height because the current frame may already contain padding
        // from an earlier reveal.
        revealBottomPadding_ = std::max(needed - naturalFrameHeight(), 0.0);
        setFrameHeight(needed);
        scrollView->layoutSubtreeIfNeeded();
    }
}

void VeltoMacCanvasView::navigateToHeadingSlug(std::string_view slug) {
    if (!editPath_) return;
    const MarkdownSource& source = *editPath_->source();
    CheckpointStore scratch(environment_.clock); // the scan's checkpoints are not kept
    // The outline and the slugs are matched by index, so both have to list the same headings in
    // the same order. The size test below covers a slug list longer than the outline.
    const HeadingOutline outline = HeadingOutlineScanner().scan(source, *engine_, scratch);
    const std::vector<std::string> slugs = HeadingSlugs::slugs(source, *engine_);
    const auto found = std::find(slugs.begin(), slugs.end(), slug);
    const auto index = static_cast<std::size_t>(found - slugs.begin());
    if (found == slugs.end() || index >= outline.entries.size()) {
        beepIfVisible();
        return;
    }
    navigate(outline.entries[index].range.lowerBound);
}

void VeltoMacCanvasView::scrollCaretToVisible() {
    if (!editPath_) return;
    const uint64_t c = editPath_->selection().focus;
    scrollTableToRevealCaret(c);
    const auto line = currentCaretLine(c);
    auto* scrollView = enclosingScrollView();
    if (!line || scrollView == nullptr) return;
    const double h = points(line->height);
    const double y = points(line->y) + topMargin();
    const QRectF visible = scrollView->documentVisibleRect();
    // Asks for the caret's line plus one line height above and below: a line at y 100 with height
    // 20 wants 80 to 140. The visible left edge is reused so that the view does not move sideways.
    const QRectF wanted(visible.left(), std::max(y - h, 0.0), 1, 3 * h);
    if (!visible.contains(wanted)) scrollView->scrollRectToVisible(wanted);
}

void VeltoMacCanvasView::revealSourceRange(ByteRange range) {
    if (!editPath_ || enclosingScrollView() == nullptr) return;
    const uint64_t count = editPath_->source()->byteCount();
    const uint64_t first = std::min(range.lowerBound, count);
    const uint64_t upper = std::min(range.upperBound, count);
    // The range's upper bound is exclusive, so the last byte is one before it. For 10 to 20 in a
    // source of 15 bytes, first is 10 and last is 14; an empty range uses first for both.
    const uint64_t last = upper > range.lowerBound ? upper - 1 : first;
    const bool ready = prepareSeek(first, 0, true, [canvas = QPointer(this), range] {
        if (canvas && canvas->editPath_) canvas->revealSourceRange(range);
    });
    if (ready) withSettling([&] { scrollToRevealRange(first, last); });
}

void VeltoMacCanvasView::scrollToRevealRange(uint64_t first, uint64_t last) {
    auto outside = [&](uint64_t offset) {
        return offset < layoutResult_->coveredRange.lowerBound || offset >= layoutResult_->coveredRange.upperBound;
    };
    // The null test has to stay in front, since the lambda dereferences layoutResult_.
    if (!layoutResult_ || outside(first) || outside(last)) reparseAndLayout(first);
    if (!layoutResult_ || layoutResult_->lines.empty()) return;
    const uint64_t count = editPath_->source()->byteCount();
    const auto found = std::find_if(layoutResult_->lines.begin(), layoutResult_->lines.end(), [&](const auto& line) {
        const ByteRange r = line.sourceRange;
        // A line holds its start but not its end, except at the end of the source, where no later
        // line could take the offset.
        return r.lowerBound <= first && (r.upperBound > first || (r.upperBound == first && first == count));
    });
    if (found == layoutResult_->lines.end()) return;
    auto* scrollView = enclosingScrollView();
    if (scrollView == nullptr) return;
    const double y = points(found->y) + topMargin();
    const double h = points(found->height);
    const QRectF clip = scrollView->clipBounds();
    if (!(clip.height() > 0) || clip.contains(QRectF(clip.left(), y, 1, h))) return;
    // Puts the middle of the line a third of the way down the view. With y 900, height 20 and a
    // clip of 600 the target is 710; a natural height of 1000 scrolls to 400 at most, so 310
    // points of padding are added. A line near the top gives a negative target, which ends as no
    // padding and a scroll to 0.
    const double target = (y + h / 2) - clip.height() / 3;
    const double base = naturalFrameHeight();
    const double maxScroll = base - clip.height();
    const double padding = maxScroll >= 0 ? target - maxScroll : target;
    revealBottomPadding_ = std::max(padding, 0.0);
    const double height = base + revealBottomPadding_;
    if (std::abs(height - frameHeight_) > 0.5) {
        setFrameHeight(height);
        scrollView->layoutSubtreeIfNeeded();
    }
    scrollView->scrollClipTo(
        QPointF(clip.left(), std::min(revealBottomPadding_ + std::max(maxScroll, 0.0), std::max(target, 0.0))));
    scrollView->reflectScrolledClipView();
}

void VeltoMacCanvasView::clearRevealBottomPadding() {
    if (!(revealBottomPadding_ > 0)) return;
    revealBottomPadding_ = 0;
    const double natural = naturalFrameHeight();
    if (std::abs(natural - frameHeight_) > 0.5) setFrameHeight(natural);
}

} // namespace velto
