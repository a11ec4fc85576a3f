/*
 * Finds where the caret stands and keeps a separate overlay showing it there. caretRect measures a
 * source offset on its laid-out line and caches one result; updateCaretOverlay decides whether the
 * caret may show, clips it, and starts or keeps its blinking. refreshCaretVisibility is the
 * lighter path that moves or hides the overlay without measuring. Offsets are bytes in the source,
 * while rectangles are in page coordinates, so the overlay also needs the scroll origin.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>

#include "desktop/canvas/CanvasRichBlocks.hpp"
#include "desktop/canvas/VeltoMacCaretOverlayView.hpp"
#include "desktop/text/VeltoMacChrome.hpp"
#include "desktop/text/VeltoMacInlineText.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto {

// Caret geometry and the caret overlay.

namespace {

// Fixed-point units to points: 65536 units make one point.
double points(int64_t units) { return static_cast<double>(units) / 65536.0; }

constexpr uint64_t int32Max = 2147483647;

// The line a caret stands on. A layout without lines (an empty document)
// offers an empty body line at its top, so the caret still shows where
// typing goes.
std::optional<EditorDisplayLine> standingLine(const EditorLayoutResult& layout, uint64_t caret,
                                              const VeltoMacTextMeasurer& measurer) {
    if (!layout.lines.empty()) return VeltoMacCanvasView::caretLine(layout, caret);
    const ByteRange empty = ByteRange::empty(layout.coveredRange.lowerBound);
    return EditorDisplayLine{empty, empty, 0, measurer.lineHeight(EditorTextStyle::body), 0, 0,
                             EditorTextStyle::body, 0};
}

// The line of a list item without content: its marker and the blanks after
// it, all shown as the item's badge before the indent. Typing there starts
// the item's text at the line's start.
bool isEmptyItemLine(const EditorDisplayLine& line, std::span<const SyntaxSpan> spans) {
    // Cheap tests first: an item line without content is a body line, holds at least its marker
    // bytes, and starts where its block starts.
    if (line.style != EditorTextStyle::body || line.sourceRange.isEmpty() ||
        line.sourceRange.lowerBound != line.blockRange.lowerBound)
        return false;
    // The binary search needs the spans sorted by start. Several can share a start, such as a list
    // and its first item, so the loop looks through all that begin here.
    auto span = std::ranges::lower_bound(spans, line.blockRange.lowerBound, {},
                                         [](const SyntaxSpan& candidate) { return candidate.range.lowerBound; });
    for (; span != spans.end() && span->range.lowerBound == line.blockRange.lowerBound; ++span)
        if (!span->role && span->kind.category() == MarkdownKindCategory::listItem && span->range == line.blockRange)
            return true;
    return false;
}

} // namespace

std::optional<EditorDisplayLine> VeltoMacCanvasView::caretLine(const EditorLayoutResult& layout, uint64_t caret) {
    const auto& lines = layout.lines;
    if (lines.empty()) return std::nullopt;
    for (const auto& line : lines)
        if (line.sourceRange.lowerBound <= caret && caret <= line.sourceRange.upperBound) return line;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->sourceRange.upperBound <= caret) return *it;
    return lines.front();
}

// Remembers the last rectangle with everything it was measured from: layout count, offset,
// concealment, origin, caret width and top margin. A new input that moves the caret must join the
// key, or an old rectangle would be returned.
std::optional<QRectF> VeltoMacCanvasView::caretRect(uint64_t offset) {
    if (!layoutResult_ || !editPath_) return std::nullopt;
    const ConcealedRangesCache& concealed = currentConcealedRanges();
    const std::optional<EditorDisplayLine> line = standingLine(*layoutResult_, offset, measurer());
    CaretRectCache key{layoutCount_,
                       offset,
                       concealed.mode,
                       concealed.editPath,
                       concealed.inputting,
                       concealed.placeholder,
                       line ? originX(*line) : 0,
                       appearance_.themeSnapshot().definition.rhythm.caretWidth,
                       topMargin(),
                       std::nullopt};
    if (caretRectCache_) {
        // Copies the cached rectangle into the key so that the comparison turns on the inputs
        // alone.
        key.rect = caretRectCache_->rect;
        if (*caretRectCache_ == key) return key.rect;
    }
    key.rect = caretRect(*layoutResult_, offset, concealed.ranges);
    caretRectCache_ = std::move(key);
    return caretRectCache_->rect;
}

// Measures without the cache, for the layout and concealed ranges it is given.
std::optional<QRectF> VeltoMacCanvasView::caretRect(const EditorLayoutResult& layout, uint64_t caret,
                                                    std::span<const ByteRange> concealed) {
    if (!editPath_) return std::nullopt;
    const auto found = standingLine(layout, caret, measurer());
    if (!found) return std::nullopt;
    const EditorDisplayLine& line = *found;
    const MarkdownSource& source = *editPath_->source();
    // The position is held within the line here; blanks typed beyond its range are added further
    // down from the unclamped caret.
    const uint64_t c = std::clamp(caret, line.sourceRange.lowerBound, line.sourceRange.upperBound);
    // Lines in rich blocks give their own rectangle, and the text measuring below is skipped for
    // them.
    if (auto rich = CanvasRichBlocks::caretRect(*this, line, c)) return rich;
    const EditorTextStyle style = line.style;
    const VeltoFont lineFont = measurer().font(style);

    // Position in the line, on the glyph boundary the drawing shows.
    double x = 0;
    VeltoFont caretFont = lineFont;
    double offset = 0;
    const auto projection = textProjection(line, concealed);
    const std::size_t index = projection ? projection->sourceMap.renderedOffset(c, source) : 0;
    // The shaped text is used only if the index falls within it; otherwise the widths of the
    // unconcealed pieces before the caret are added up.
    if (projection && projection->attributed.text().size() >= index) {
        x = points(projection->textLine.offsetForStringIndex(index));
        const std::size_t length = projection->attributed.text().size();
        if (length > 0) {
            // At the end of the text the caret takes the font of the last character: length 5 and
            // index 5 look at position 4.
            const std::size_t at = std::min(index, length - 1);
            for (const auto& run : projection->attributed.runs())
                if (at >= run.start && at < run.start + run.length) {
                    caretFont = run.attributes.font;
                    offset = run.attributes.baselineOffset;
                    break;
                }
        }
    } else {
        for (const ByteRange& piece :
             VeltoMacInlineText::uncoveredRanges({line.sourceRange.lowerBound, c}, concealed))
            x += renderedWidth(piece, style, {});
    }

    // The marker is shown as a badge, not as text, so its width must not count. Source-code mode
    // shows the marker itself and keeps x.
    if (mode_ != Mode::sourceCode && isEmptyItemLine(line, spans_)) x = 0;

    // Spaces and tabs beyond the line's range.
    const uint64_t b = std::min(caret, source.byteCount());
    const auto p = source.scanBackward(b, [](uint8_t byte) { return byte != 0x20 && byte != 0x09; });
    // Only the unbroken run of blanks before the caret counts, and only its part beyond the line.
    // With the line ending at 10, the caret at 13 and blanks between, three are added.
    const uint64_t start = p ? std::max(*p + 1, line.sourceRange.upperBound) : line.sourceRange.upperBound;
    if (start < caret) {
        const uint64_t n = std::min(caret - start, int32Max);
        // Each blank, a tab too, counts as one space. Three at 262144 units make 786432 units, or
        // 12 points.
        const uint64_t width = static_cast<uint64_t>(std::max<int32_t>(0, measurer().spaceWidth(style)));
        // The count is capped before multiplying so that the product fits, and a zero width skips
        // the division.
        const uint64_t product = width == 0 ? 0 : std::min(n, int32Max / width + 1) * width;
        x += static_cast<double>(std::min(product, int32Max)) / 65536.0;
    }

    // Vertical: the ascent and descent of the font at the caret, on that run's baseline.
    const double top = topMargin() + points(line.y);
    const double h = points(line.height);
    const double styleHeight = points(measurer().lineHeight(style));
    // Extra height lies above the text, as for badges: a line of 30 with a style height of 20
    // starts its text 10 lower.
    const double extra = std::max(0.0, h - styleHeight);
    // Finds the line's baseline, moves it up by the run's offset, then goes up by the caret font's
    // ascent. With ascents 12 for the line and 8 for the run, the caret starts 4 points below the
    // text's top.
    const double caretTop =
        top + extra + VeltoMacChrome::ascender(lineFont) - offset - VeltoMacChrome::ascender(caretFont);
    // A line lower than its style's (an authored blank line) still gets a
    // caret as tall as the text typed there, from the line's top.
    const double height = std::min(std::max(h, styleHeight),
                                   VeltoMacChrome::ascender(caretFont) - VeltoMacChrome::descender(caretFont));
    const double width = themeDefinition().rhythm.caretWidth;
    // Half the caret's width is taken off so that it straddles the boundary between two glyphs.
    return QRectF(textOriginX(line) + x - width / 2, caretTop, width, height);
}

std::optional<EditorDisplayLine> VeltoMacCanvasView::currentCaretLine(uint64_t caret) const {
    if (!layoutResult_) return std::nullopt;
    return caretLine(*layoutResult_, caret);
}

// ---- The caret overlay ----

void VeltoMacCanvasView::installCaretOverlay() {
    if (caretOverlayView_) return;
    caretOverlayView_ = new VeltoMacCaretOverlayView(this);
    caretOverlayView_->raise();
}

// Preview, mode, window, first responder, key and occlusion, a caret selection.
bool VeltoMacCanvasView::caretMayShow() const {
    if (isPreview() || mode_ == Mode::view || !hasWindow() || !isFirstResponder()) return false;
    // Activation and exposure are tested only for a visible window, so a hidden one does not fail
    // on them.
    if (windowIsVisible()) {
        if (!window()->isActiveWindow()) return false;
        const QWindow* handle = window()->windowHandle();
        if (handle == nullptr || !handle->isExposed()) return false;
    }
    return editPath_ && editPath_->selection().isCaret();
}

// Brings the overlay into line with selection, layout and window state, creating it on first use.
// Each test that fails clears the rectangle, and without one the overlay is hidden. Passing true
// starts the blink afresh, as after a key press or when the window becomes active.
void VeltoMacCanvasView::updateCaretOverlay(bool restartingBlink) {
    updateInputMethod(); // selection, layout and composition changes all pass here
    installCaretOverlay();
    VeltoMacCaretOverlayView& overlay = *caretOverlayView_;
    std::optional<QRectF> rect;
    if (caretMayShow() && layoutResult_) {
        const uint64_t caret = editPath_->selection().focus;
        const ByteRange covered = layoutResult_->coveredRange;
        // caretLine falls back to the nearest line, so without this range test a caret outside the
        // laid-out band would appear on a line it does not belong to.
        const std::optional<EditorDisplayLine> line =
            covered.lowerBound <= caret && caret <= covered.upperBound ? standingLine(*layoutResult_, caret, measurer())
                                                                       : std::nullopt;
        if (line) rect = caretRect(caret);
        // In a table wider than its viewport the caret is cut to the viewport,
        // so a caret scrolled out of view disappears.
        if (rect && line) {
            const std::optional<TableViewportGeometry> table = tableViewportGeometry(line->blockRange);
            if (table && table->frame.viewportWidth < table->frame.width) rect = rect->intersected(table->rect);
        }
    }
    // Cutting to a table's viewport leaves an empty rectangle when the caret is scrolled out of
    // it.
    if (rect && (rect->isNull() || rect->isEmpty())) rect.reset();
    if (rect && windowIsVisible() && !visibleRect().intersects(*rect)) rect.reset();
    if (!rect) {
        overlay.hideCaret();
        return;
    }

    const VeltoThemeDefinition& theme = appearance_.themeSnapshot().definition;
    const VeltoCaretBlinkTimeline blink(theme.rhythm);
    // Its pixels change with the fraction of its frame, its colour, or a show.
    const bool repaint = overlay.frame() != *rect || overlay.isHidden();
    // The repaint test above has to come first, while the overlay still has its old frame.
    overlay.setFrame(*rect, clipOriginY());
    const QColor color = VeltoColors::qColor(theme.accent);
    if (repaint || overlay.color != color) {
        overlay.color = color;
        overlay.update();
    }
    overlay.raise();
    overlay.show();
    if (!caretBlinkElapsedForTesting) {
        const bool running = overlay.animation() != nullptr;
        // A running blink with the same timeline goes on, so a mere layout refresh does not
        // disturb its rhythm.
        if (restartingBlink || overlay.timeline != blink || !running) overlay.beginBlinking(blink);
        return;
    }
    // With a fixed elapsed time the animation gives way to the one opacity the timeline has at
    // that moment.
    overlay.removeAnimation();
    overlay.setAlpha(std::clamp(blink.opacity(*caretBlinkElapsedForTesting), 0.0, 1.0));
    overlay.timeline = blink;
}

void VeltoMacCanvasView::restartCaretBlink() { updateCaretOverlay(true); }

void VeltoMacCanvasView::hideCaret() {
    if (caretOverlayView_) caretOverlayView_->hideCaret();
}

void VeltoMacCanvasView::observeCaretWindow() {
    delete caretWindowObserver_;
    if (hasWindow())
        caretWindowObserver_ = new VeltoMacCaretWindowObserver(window(), [canvas = QPointer(this)](bool becameKey) {
            // The guarded pointer turns null when the canvas is destroyed, so a late window event
            // does nothing. Becoming the key window restarts the blink.
            if (canvas) canvas->updateCaretOverlay(becameKey);
        });
    updateCaretOverlay(false);
}

// Does not measure the caret again unless it has to reappear, so it relies on the overlay's last
// frame. Nothing happens before the overlay exists.
void VeltoMacCanvasView::refreshCaretVisibility() {
    if (!caretOverlayView_) return;
    VeltoMacCaretOverlayView& overlay = *caretOverlayView_;
    if (!caretMayShow()) {
        overlay.hideCaret();
        return;
    }
    overlay.place(clipOriginY());
    // A caret out of sight is hidden; once its frame is visible again, the full update shows it
    // and restarts the blink.
    if (windowIsVisible() && !visibleRect().intersects(overlay.frame()))
        overlay.hideCaret();
    else if (overlay.isHidden())
        updateCaretOverlay(true);
}

VeltoMacCaretOverlayView* VeltoMacCanvasView::caretOverlayForTesting() const { return caretOverlayView_; }

void VeltoMacCanvasView::setCaretBlinkElapsedForTesting(std::optional<double> seconds) {
    caretBlinkElapsedForTesting = seconds;
    // A value freezes the caret at that moment, and nullopt starts normal blinking again.
    updateCaretOverlay(!seconds.has_value());
}

std::optional<VeltoMacCanvasView::CaretPresentationForTesting> VeltoMacCanvasView::caretPresentationForTesting() const {
    if (!caretOverlayView_) return std::nullopt;
    const VeltoMacCaretOverlayView& overlay = *caretOverlayView_;
    // An overlay that has no timeline yet is described by the current theme's.
    const VeltoCaretBlinkTimeline blink = overlay.timeline.value_or(VeltoCaretBlinkTimeline(themeDefinition().rhythm));
    CaretPresentationForTesting snapshot;
    snapshot.frame = overlay.frame();
    snapshot.opacity = overlay.alpha();
    snapshot.isVisible = !overlay.isHidden();
    snapshot.canvasIsLayerBacked = false;
    snapshot.caretIsLayerBacked = true; // the overlay repaints alone
    const QVariantAnimation* animation = overlay.animation();
    snapshot.hasCompositorAnimation = animation != nullptr && animation->state() == QAbstractAnimation::Running;
    if (animation != nullptr && overlay.keyframes()) {
        const auto& keyframes = *overlay.keyframes();
        // Qt keeps the duration in milliseconds, while the snapshot reports seconds.
        snapshot.duration = animation->duration() / 1000.0;
        snapshot.keyTimes = keyframes.keyTimes;
        snapshot.values = keyframes.values;
        snapshot.usesLinearTiming = keyframes.linear && keyframes.timingFunctions == 4;
    } else {
        snapshot.duration = blink.duration();
        snapshot.keyTimes = blink.normalizedKeyTimes();
        // Without keyframes the plain cycle is reported: shown, hidden, then shown again, one
        // value for each of five key times.
        snapshot.values = {1, 1, 0, 0, 1};
    }
    return snapshot;
}

} // namespace velto
