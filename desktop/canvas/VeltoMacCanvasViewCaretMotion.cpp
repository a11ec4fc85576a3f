#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <algorithm>
#include <cmath>

#include "desktop/canvas/CanvasFixedPoint.hpp"
#include "desktop/canvas/CanvasRichBlocks.hpp"
#include "desktop/canvas/CanvasScrollView.hpp"
#include "desktop/canvas/VeltoMacTextBoundaries.hpp"

namespace velto {

// Caret motion: where each motion goes, the goal column of vertical moves,
// moving off hidden markup, and extending the selection.

namespace {

using CanvasFixedPoint::points;

// How far the hidden-line-start check reads either way.
constexpr uint64_t physicalLineLimit = 65536;
// Passes over the concealed ranges when stepping off nested markup.
constexpr int concealedPasses = 8;

// The selection after moving the focus of an extended selection: the
// anchor stays unless the focus passes over it, then the old focus anchors.
EditorSelection extended(EditorSelection selection, uint64_t focus) {
    const uint64_t a = selection.anchor;
    const uint64_t f = selection.focus;
    const bool passes = (a < f && focus < a) || (a > f && focus > a);
    return {passes ? f : a, focus};
}

// The line a page motion from line `from` reaches, `distance` layout units
// down (positive) or up: the line at that height, or, in a gap between
// blocks, the nearer line on the way there; at least the next row. None past
// the laid-out lines.
std::optional<std::size_t> pageLine(const std::vector<EditorDisplayLine>& lines, std::size_t from, int64_t distance) {
    const EditorDisplayLine& start = lines[from];
    const int64_t y = start.y + start.height / 2 + distance;
    if (distance > 0) {
        if (lines.back().y + lines.back().height <= y) return std::nullopt;
        std::optional<std::size_t> found;
        for (std::size_t j = from + 1; j < lines.size() && lines[j].y <= y; ++j)
            if (lines[j].y > start.y && (!found || lines[j].y > lines[*found].y)) found = j;
        if (found) return found;
        for (std::size_t j = from + 1; j < lines.size(); ++j)
            if (lines[j].y > start.y) return j;
        return std::nullopt;
    }
    if (y < lines.front().y) return std::nullopt;
    std::optional<std::size_t> found;
    for (std::size_t j = from; j-- > 0;)
        if (lines[j].y < start.y && lines[j].y + lines[j].height > y) found = j;
    if (found) return found;
    for (std::size_t j = from; j-- > 0;)
        if (lines[j].y < start.y) return j;
    return std::nullopt;
}

} // namespace

bool VeltoMacCanvasView::isBackward(Motion motion) {
    switch (motion) {
    case Motion::left:
    case Motion::up:
    case Motion::wordLeft:
    case Motion::lineStart:
    case Motion::paragraphStart:
    case Motion::documentStart:
    case Motion::pageUp: return true;
    default: return false;
    }
}

bool VeltoMacCanvasView::isVertical(Motion motion) {
    return motion == Motion::up || motion == Motion::down || motion == Motion::pageUp || motion == Motion::pageDown;
}

void VeltoMacCanvasView::performMotion(Motion motion, bool extending) {
    if (!editPath_) return;
    const EditorSelection selection = editPath_->selection();
    const ByteRange r = selection.range();
    const bool collapsing = !extending && !selection.isCaret();
    // Leaving a selection starts from its lower end, except for the forward
    // motions other than down and page down.
    const bool fromLower = isBackward(motion) || motion == Motion::down || motion == Motion::pageDown;
    const uint64_t start = collapsing ? (fromLower ? r.lowerBound : r.upperBound) : selection.focus;

    std::optional<EditorSelection> next;
    if (collapsing && (motion == Motion::left || motion == Motion::right)) {
        goalColumn_.reset();
        next = EditorSelection::caret(start);
    } else {
        std::optional<uint64_t> target;
        bool forward = !isBackward(motion);
        if (collapsing && (motion == Motion::down || motion == Motion::pageDown)) {
            target = verticalTarget(motion, r.upperBound - 1, r.lowerBound);
            forward = true;
        } else {
            target = motionTarget(motion, start);
        }
        if (target) {
            const uint64_t focus = adjustedCaretOffset(*target, forward);
            if (!isVertical(motion)) goalColumn_.reset();
            if (!extending) next = EditorSelection::caret(focus);
            else if (isVertical(motion)) next = EditorSelection(selection.anchor, focus);
            else next = extended(selection, focus);
        }
    }
    // A page motion scrolls the text by as much as the caret moved, so the
    // caret keeps its place on screen and the next page comes into view.
    const std::optional<double> topBefore = motion == Motion::pageUp || motion == Motion::pageDown
                                                ? visibleCaretLineTop(selection.focus)
                                                : std::nullopt;
    if (next) moveSelection(*next);
    if (topBefore && next)
        if (const std::optional<EditorDisplayLine> line = currentCaretLine(next->focus))
            if (auto* scrollView = enclosingScrollView()) {
                const double moved = points(line->y) + topMargin() - *topBefore;
                scrollView->scrollClipTo(QPointF(0, scrollView->clipOriginY() + moved));
                scrollView->reflectScrolledClipView();
            }
    selectionDidChange();
    update();
}

double VeltoMacCanvasView::pageHeight() const {
    if (auto* scrollView = enclosingScrollView()) return scrollView->documentVisibleRect().height();
    return visibleRect().height();
}

std::optional<double> VeltoMacCanvasView::visibleCaretLineTop(uint64_t caret) const {
    const std::optional<EditorDisplayLine> line = currentCaretLine(caret);
    auto* scrollView = enclosingScrollView();
    if (!line || scrollView == nullptr) return std::nullopt;
    const double top = points(line->y) + topMargin();
    const QRectF visible = scrollView->documentVisibleRect();
    if (top + points(line->height) <= visible.top() || top >= visible.bottom()) return std::nullopt;
    return top;
}

void VeltoMacCanvasView::extendSelectionByParagraph(bool backward) {
    if (!editPath_) return;
    const EditorSelection selection = editPath_->selection();
    const uint64_t f = selection.focus;
    const uint64_t n = editPath_->source()->byteCount();
    const VeltoMacTextBoundaries boundaries(*editPath_->source());
    uint64_t t = 0;
    if (backward) {
        t = boundaries.lineStart(f);
        if (f > 0 && t == f) t = boundaries.lineStart(f - 1);
    } else {
        t = boundaries.lineEnd(f);
        if (t == f && f < n) t = boundaries.lineEnd(f + 1);
    }
    goalColumn_.reset();
    moveSelection(extended(selection, adjustedCaretOffset(t, !backward)));
    selectionDidChange();
    update();
}

std::optional<uint64_t> VeltoMacCanvasView::motionTarget(Motion motion, uint64_t from) {
    if (!editPath_) return std::nullopt;
    const MarkdownSource& source = *editPath_->source();
    const uint64_t n = source.byteCount();
    const VeltoMacTextBoundaries boundaries(source);
    switch (motion) {
    case Motion::left: return from == 0 ? 0 : boundaries.previousCharacterBoundary(from);
    case Motion::right: return from >= n ? n : boundaries.nextCharacterBoundary(from);
    case Motion::up:
    case Motion::down:
    case Motion::pageUp:
    case Motion::pageDown: return verticalTarget(motion, from, from);
    case Motion::wordLeft: return boundaries.previousWordStart(from);
    case Motion::wordRight: return boundaries.nextWordEnd(from);
    case Motion::lineStart: {
        const auto found = currentCaretLine(from);
        return found ? found->sourceRange.lowerBound : 0;
    }
    case Motion::lineEnd: {
        const auto found = currentCaretLine(from);
        return found ? found->sourceRange.upperBound : n;
    }
    case Motion::paragraphStart: return boundaries.lineStart(from);
    case Motion::paragraphEnd: return boundaries.lineEnd(from);
    case Motion::documentStart: return 0;
    case Motion::documentEnd: return n;
    }
    return std::nullopt;
}

std::optional<uint64_t> VeltoMacCanvasView::verticalTarget(Motion motion, uint64_t from, uint64_t column) {
    if (!editPath_ || !layoutResult_ || layoutResult_->lines.empty()) return std::nullopt;
    const std::vector<EditorDisplayLine>& lines = layoutResult_->lines;
    const std::optional<EditorDisplayLine> holding = caretLine(*layoutResult_, from);
    if (!holding) return std::nullopt;
    const auto found = std::ranges::find_if(lines, [&](const EditorDisplayLine& candidate) {
        return candidate.sourceRange == holding->sourceRange && candidate.y == holding->y;
    });
    if (found == lines.end()) return std::nullopt;
    const MarkdownSource& source = *editPath_->source();

    if (!goalColumn_) {
        const EditorDisplayLine measured = caretLine(*layoutResult_, column).value_or(*holding);
        const uint64_t end = std::clamp(column, measured.sourceRange.lowerBound, measured.sourceRange.upperBound);
        const int32_t width = measurer().width({measured.sourceRange.lowerBound, end}, source, measured.style);
        goalColumn_ = points(width) + textOriginX(measured);
    }
    const double x = *goalColumn_;

    const auto i = static_cast<std::size_t>(found - lines.begin());
    std::size_t at = i;
    if (motion == Motion::pageUp || motion == Motion::pageDown) {
        // A page is a distance, a screen less one line of the caret's height,
        // whatever the lines in it: block gaps and taller lines make no page short.
        const double lineHeight = std::max(1.0, points(holding->height));
        const double visibleLines = std::floor(pageHeight() / lineHeight);
        const int64_t k = std::max<int64_t>(1, static_cast<int64_t>(visibleLines) - 1);
        const auto distance = static_cast<int64_t>(std::llround(static_cast<double>(k) * lineHeight * 65536.0));
        const bool down = motion == Motion::pageDown;
        const std::optional<std::size_t> reached = pageLine(lines, i, down ? distance : -distance);
        if (reached) {
            at = *reached;
        } else if (down) {
            // Past the laid-out lines: the document's end, or as far as the band goes.
            if (layoutResult_->coveredRange.upperBound >= source.byteCount()) return source.byteCount();
            at = lines.size() - 1;
        } else {
            if (layoutResult_->coveredRange.lowerBound == 0) return 0;
            at = 0;
        }
        if (at == i) return std::nullopt;
    } else if (motion == Motion::up || motion == Motion::down) {
        // Lines sharing a top (the cells of a table row) make one row: motion
        // steps from row to row and hit testing picks the line under x.
        const int64_t rowTop = holding->y;
        std::optional<std::size_t> next;
        if (motion == Motion::down) {
            for (std::size_t j = i + 1; j < lines.size() && !next; ++j)
                if (lines[j].y > rowTop) next = j;
            if (!next) {
                const uint64_t n = source.byteCount();
                return layoutResult_->coveredRange.upperBound >= n ? std::optional<uint64_t>(n) : std::nullopt;
            }
        } else {
            for (std::size_t j = i; j-- > 0 && !next;)
                if (lines[j].y < rowTop) next = j;
            if (!next)
                return layoutResult_->coveredRange.lowerBound == 0 ? std::optional<uint64_t>(0) : std::nullopt;
        }
        at = *next;
    } else {
        return std::nullopt;
    }
    const EditorDisplayLine& target = lines[at];
    return offset(QPointF(x, points(target.y) + points(target.height) / 2 + topMargin()));
}

uint64_t VeltoMacCanvasView::adjustedCaretOffset(uint64_t offset, bool forward) const {
    if (!editPath_) return offset;
    const MarkdownSource& source = *editPath_->source();
    uint64_t p = offset;
    if (mode_ == Mode::sourceCode) return std::min(p, source.byteCount());
    const VeltoMacTextBoundaries boundaries(source);

    // Inline images and rich blocks are one unit: a caret inside one's source goes to an end.
    if (const auto holding = currentCaretLine(p)) {
        // Building a projection or a render creates the measurer on first use; nothing else changes.
        auto& self = const_cast<VeltoMacCanvasView&>(*this);
        if (const auto block = CanvasRichBlocks::range(self, *holding);
            block && block->lowerBound < p && p < block->upperBound)
            return forward ? block->upperBound : block->lowerBound;
        const ByteRange range = holding->sourceRange;
        const bool hasImage = std::ranges::any_of(runTable_.imageRanges(), [&](const auto& image) {
            return image.range.lowerBound < range.upperBound && range.lowerBound < image.range.upperBound;
        });
        if (hasImage)
            if (const auto projection = self.textProjection(*holding, concealedRanges()))
                for (const ByteRange& image : projection->sourceMap.imageSourceRanges())
                    if (image.lowerBound < p && p < image.upperBound) return forward ? image.upperBound : image.lowerBound;
    }

    p = std::min(p, source.byteCount());
    const std::vector<ByteRange>& concealed = mergedConcealedRanges();

    // The hidden tail of a rendered link (its bracket and destination).
    if (const auto link = runTable_.renderedLinkContaining(p)) {
        const auto tail = std::ranges::find_if(concealed, [&](ByteRange range) {
            return range.lowerBound >= link->lowerBound && range.upperBound == link->upperBound &&
                   range.lowerBound <= p && p < range.upperBound;
        });
        if (tail != concealed.end()) {
            if (forward) return link->upperBound;
            if (link->lowerBound < tail->lowerBound) return boundaries.previousCharacterBoundary(tail->lowerBound);
        }
    }

    // Off hidden markup, nested runs included.
    for (int pass = 0; pass < concealedPasses; ++pass) {
        const auto inside = std::ranges::find_if(
            concealed, [p](ByteRange range) { return range.lowerBound < p && p < range.upperBound; });
        if (inside == concealed.end()) break;
        p = forward ? inside->upperBound : inside->lowerBound;
    }

    // Markup hidden before a line's first shown character, such as a list marker.
    if (mode_ != Mode::rendered || !layoutResult_) return p;
    const std::optional<ByteRange> physical = boundaries.lineRange(p, physicalLineLimit);
    if (!physical) return p;
    std::optional<uint64_t> firstShown;
    for (const EditorDisplayLine& laidOut : layoutResult_->lines) {
        const uint64_t start = laidOut.sourceRange.lowerBound;
        if (physical->lowerBound <= start && start <= physical->upperBound)
            firstShown = std::min(start, firstShown.value_or(start));
    }
    if (!firstShown || p >= *firstShown) return p;
    if (forward) return *firstShown;
    return physical->lowerBound > 0 ? boundaries.previousCharacterBoundary(physical->lowerBound) : *firstShown;
}

} // namespace velto
