/*
 * Keeps the parsed and laid-out band of the document over the part on screen, and holds the text
 * in place while that band is replaced. A scroll asks needsViewportReparse, then prepareSeek finds
 * a parse entry within a time budget; if it runs out, the work is parked in pendingSeek_ and tried
 * again from the main queue. Anchors pair a source offset with a y position, taken before a new
 * layout and restored after it. isSettling_ keeps scrolls made by the view itself from starting
 * another band refresh.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <algorithm>
#include <cmath>

#include "desktop/canvas/CanvasFixedPoint.hpp"
#include "desktop/canvas/CanvasScrollView.hpp"
#include "markdown/base/SaturatingArithmetic.hpp"

namespace velto {

namespace {
// In points: smaller differences are left alone, so rounding between layout units and points
// causes no scroll.
constexpr double anchorTolerance = 0.5;
constexpr int settlePasses = 3;
constexpr int settleBandLimit = 100'000;
constexpr int finishSeekingLimit = 4096;
} // namespace

void VeltoMacCanvasView::refreshForVisibleRect() {
    if (textCheckingBridge_) textCheckingBridge_->viewportDidChange();
    refreshFormatBar();
    refreshCaretVisibility();
    layoutLiveEditConflictMarkers();
    updateInputMethod();
    // Settling code scrolls and reparses in its own order, and a refresh from inside it would
    // replace the band under it.
    if (!isSettling_) refreshViewportBand();
}

void VeltoMacCanvasView::refreshViewportBand() {
    if (!editPath_ || !needsViewportReparse()) return;
    const ByteRange wanted = band(std::nullopt);
    // By the time this runs the canvas may be gone, the document closed or the band already right,
    // so all is checked again and the wanted band is worked out afresh.
    auto retry = [canvas = QPointer(this)] {
        if (!canvas || !canvas->editPath_ || canvas->isSettling_ || !canvas->needsViewportReparse()) return;
        canvas->refreshViewportBand();
    };
    if (prepareSeek(wanted.lowerBound, wanted.lowerBound, false, std::move(retry)))
        reparseBand(std::nullopt, visibleTopAnchor());
}

// True when the visible bytes leave the covered range, or when the laid-out lines end above the
// bottom of the view although the source goes on past the band. The second case catches a band
// whose bytes fill less height than expected.
bool VeltoMacCanvasView::needsViewportReparse() const {
    if (!editPath_ || !coveredRange_) return false;
    const ByteRange visible = band(std::nullopt, 0);
    if (visible.lowerBound < coveredRange_->lowerBound || visible.upperBound > coveredRange_->upperBound) return true;
    if (!layoutResult_ || layoutResult_->lines.empty()) return false;
    if (coveredRange_->upperBound >= editPath_->source()->byteCount()) return false;
    if (enclosingScrollView() == nullptr) return false;
    const auto& last = layoutResult_->lines.back();
    const double bottom = CanvasFixedPoint::points(saturatingAdd(last.y, last.height)) + topMargin();
    return bottom < visibleRect().bottom();
}

// Returns true when the caller may parse now, with the entry left in preparedSeekEntry_, and also
// when there is no document. On false the caller must stop: retry has replaced any earlier pending
// seek and will run later.
bool VeltoMacCanvasView::prepareSeek(uint64_t target, uint64_t bandStart, bool centred, std::function<void()> retry) {
    if (!editPath_) return true;
    const auto& source = *editPath_->source();
    const uint64_t count = source.byteCount();
    const uint64_t t = std::min(target, count);
    uint64_t start = bandStart;
    if (centred) {
        // The subtraction would wrap below zero near the start: with an overscan of 1000, target
        // 300 starts at 0 and target 5000 at 4000.
        start = t < overscanBytes ? 0 : t - overscanBytes;
        if (!(start < std::min(t + overscanBytes, count))) start = 0;
    }
    const double deadline = structure_->currentTime() + StructuralIndex::scanBudgetSeconds;
    ParseContext entry =
        checkpoints_->entryForBoundedSeek(start, source, *engine_, seekSliceBytes, structure_.get(), deadline);
    if (!checkpoints_->reachedSeekTarget()) {
        pendingSeek_ = std::move(retry);
        scheduleSeekPass();
        return false;
    }
    pendingSeek_ = nullptr;
    preparedSeekEntry_ = PreparedSeekEntry{start, std::move(entry)};
    return true;
}

void VeltoMacCanvasView::scheduleSeekPass() {
    // One queued pass is enough, since it runs whichever continuation is pending when it comes up.
    if (pendingSeekScheduled_) return;
    pendingSeekScheduled_ = true;
    mainQueue_.async([canvas = QPointer(this)] {
        if (canvas) canvas->runPendingSeek();
    });
}

void VeltoMacCanvasView::runPendingSeek() {
    pendingSeekScheduled_ = false;
    if (!pendingSeek_) return;
    // Taken out before the call, because the continuation may park a new seek in pendingSeek_,
    // which clearing it afterwards would lose. The scheduled flag is lowered first for the same
    // reason.
    auto continuation = std::move(pendingSeek_);
    pendingSeek_ = nullptr;
    continuation();
}

bool VeltoMacCanvasView::advanceSeekForTesting() {
    runPendingSeek();
    return isSeeking();
}

void VeltoMacCanvasView::settleViewportBandForTesting() {
    for (int pass = 0; pass < settleBandLimit && isSeeking(); ++pass) runPendingSeek();
}

void VeltoMacCanvasView::finishSeekingForTesting() {
    for (int pass = 0; pass < finishSeekingLimit && isSeeking(); ++pass) runPendingSeek();
    // Unlike settleViewportBandForTesting, this drops a seek that is still unfinished at the
    // limit.
    pendingSeek_ = nullptr;
}

void VeltoMacCanvasView::withSettling(const std::function<void()>& block) {
    // Restoring the earlier value lets calls nest, and the layout above the restore still counts
    // as settling.
    const bool previous = isSettling_;
    isSettling_ = true;
    block();
    if (auto* scrollView = enclosingScrollView()) scrollView->layoutSubtreeIfNeeded();
    isSettling_ = previous;
}

void VeltoMacCanvasView::settleViewportAroundCaret() {
    if (!editPath_) return;
    // A new band can change line heights and so move the caret, which may need another scroll and
    // another band. The loop ends once a scroll moves nothing or stays within the band; after the
    // last pass one more scroll follows the final layout.
    for (int pass = 0; pass < settlePasses; ++pass) {
        const uint64_t caret = editPath_->selection().focus;
        if (coveredRange_ && (caret < coveredRange_->lowerBound || caret > coveredRange_->upperBound))
            reparseBand(caret, std::nullopt);
        const double origin = clipOriginY();
        scrollCaretToVisible();
        if (clipOriginY() == origin || !needsViewportReparse()) return;
        reparseBand(std::nullopt, visibleTopAnchor());
    }
    scrollCaretToVisible();
}

// Picks the last line that starts at or above the top of the view and records its distance from
// that top. With a top margin of 20 and the view scrolled to 120, the top is at layout y 100; a
// line at 90 gives 90 + 20 - 120 = -10. There is no anchor when the view's top lies outside the
// laid-out height.
std::optional<VeltoMacCanvasView::VisibleTopAnchor> VeltoMacCanvasView::visibleTopAnchor() const {
    auto* scrollView = enclosingScrollView();
    if (scrollView == nullptr || !layoutResult_ || layoutResult_->lines.empty()) return std::nullopt;
    const double clipTop = scrollView->clipOriginY();
    const int64_t topY = CanvasFixedPoint::int64Units(clipTop - topMargin());
    int64_t lowest = INT64_MAX;
    int64_t highest = INT64_MIN;
    for (const auto& line : layoutResult_->lines) {
        lowest = std::min(lowest, line.y);
        highest = std::max(highest, saturatingAdd(line.y, line.height));
    }
    for (const auto& table : layoutResult_->tables) highest = std::max(highest, saturatingAdd(table.y, table.height));
    if (topY < lowest || topY > highest) return std::nullopt;
    const EditorDisplayLine* chosen = nullptr;
    for (const auto& line : layoutResult_->lines)
        if (line.y <= topY) chosen = &line;
    if (chosen == nullptr) return std::nullopt;
    return VisibleTopAnchor{chosen->sourceRange.lowerBound,
                            CanvasFixedPoint::points(chosen->y) + topMargin() - clipTop};
}

// Line ranges are half-open, so an empty line or an offset in a gap matches nothing in the first
// loop; the second takes the next line that starts at or after the offset. Past the last line the
// result is null.
const EditorDisplayLine* VeltoMacCanvasView::anchorLine(uint64_t offset) const {
    if (!layoutResult_) return nullptr;
    const auto& lines = layoutResult_->lines;
    for (const auto& line : lines)
        if (line.sourceRange.lowerBound <= offset && offset < line.sourceRange.upperBound) return &line;
    for (const auto& line : lines)
        if (line.sourceRange.lowerBound >= offset) return &line;
    return nullptr;
}

void VeltoMacCanvasView::restoreVisibleTopAnchor(std::optional<VisibleTopAnchor> anchor) {
    auto* scrollView = enclosingScrollView();
    if (!anchor || isAnchoring_ || scrollView == nullptr || !layoutResult_ || layoutResult_->lines.empty()) return;
    const EditorDisplayLine* line = anchorLine(anchor->offset);
    if (line == nullptr) return;
    // The inverse of visibleTopAnchor: if its line at 90 with y -10 now lies at 140, the view
    // scrolls to 140 + 20 + 10 = 170.
    const double target = CanvasFixedPoint::points(line->y) + topMargin() - anchor->y;
    if (std::abs(target - scrollView->clipOriginY()) <= anchorTolerance) return;
    // Keeps a restore set off by this scroll from nesting inside it.
    isAnchoring_ = true;
    scrollView->scrollClipTo(QPointF(0, std::max(target, 0.0)));
    scrollView->reflectScrolledClipView();
    isAnchoring_ = false;
}

std::optional<double> VeltoMacCanvasView::screenY(uint64_t sourceOffset) const {
    if (!hasWindow() || !layoutResult_ || layoutResult_->lines.empty()) return std::nullopt;
    const EditorDisplayLine* line = anchorLine(sourceOffset);
    if (line == nullptr) return std::nullopt;
    const double viewY = CanvasFixedPoint::points(line->y) + topMargin();
    return mapToGlobal(QPointF(0, viewY - clipOriginY())).y();
}

// Holds y in screen coordinates, so it stays meaningful even if the widget itself moves before
// restoreViewportAnchor is called.
std::optional<VeltoMacCanvasView::ScreenAnchor> VeltoMacCanvasView::viewportAnchor() const {
    const auto anchor = visibleTopAnchor();
    if (!anchor) return std::nullopt;
    const auto y = screenY(anchor->offset);
    if (!y) return std::nullopt;
    return ScreenAnchor{anchor->offset, *y};
}

void VeltoMacCanvasView::restoreViewportAnchor(uint64_t offset, double y) {
    auto* scrollView = enclosingScrollView();
    if (scrollView == nullptr) return;
    const auto current = screenY(offset);
    if (!current || std::abs(y - *current) <= anchorTolerance) return;
    // Screen y grows downwards: a line below its wanted place needs the
    // origin moved down by the difference.
    scrollView->scrollClipTo(QPointF(0, std::max(scrollView->clipOriginY() + (*current - y), 0.0)));
    scrollView->reflectScrolledClipView();
}

// 0 stands both for the document's start and for having no anchor; viewportTopByteForTesting keeps
// the two apart.
uint64_t VeltoMacCanvasView::firstVisibleOffset() const {
    const auto anchor = visibleTopAnchor();
    return anchor ? anchor->offset : 0;
}

std::optional<uint64_t> VeltoMacCanvasView::viewportTopByteForTesting() const {
    const auto anchor = visibleTopAnchor();
    if (!anchor) return std::nullopt;
    return anchor->offset;
}

} // namespace velto
