#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <algorithm>

#include "desktop/canvas/VeltoMacChrome.hpp"
#include "desktop/text/VeltoMacInlineText.hpp"
#include "editor/commands/features/ListPresentation.hpp"

namespace velto {

// Caret geometry, the selection move and plan application.

namespace {

double points(int64_t units) { return static_cast<double>(units) / 65536.0; }

constexpr uint64_t int32Max = 2147483647;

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

std::optional<QRectF> VeltoMacCanvasView::caretRect(uint64_t offset) {
    if (!layoutResult_) return std::nullopt;
    const auto concealed = concealedRanges();
    return caretRect(*layoutResult_, offset, concealed);
}

std::optional<QRectF> VeltoMacCanvasView::caretRect(const EditorLayoutResult& layout, uint64_t caret,
                                                    std::span<const ByteRange> concealed) {
    if (!editPath_) return std::nullopt;
    const auto found = caretLine(layout, caret);
    if (!found) return std::nullopt;
    const EditorDisplayLine& line = *found;
    const MarkdownSource& source = *editPath_->source();
    const uint64_t c = std::clamp(caret, line.sourceRange.lowerBound, line.sourceRange.upperBound);
    const EditorTextStyle style = line.style;
    const VeltoFont lineFont = measurer().font(style);

    // Position in the line, on the glyph boundary the drawing shows.
    double x = 0;
    VeltoFont caretFont = lineFont;
    double offset = 0;
    const auto projection = textProjection(line, concealed);
    const std::size_t index = projection ? projection->sourceMap.renderedOffset(c, source) : 0;
    if (projection && projection->attributed.text().size() >= index) {
        x = points(projection->textLine.offsetForStringIndex(index));
        const std::size_t length = projection->attributed.text().size();
        if (length > 0) {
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

    // Spaces and tabs beyond the line's range.
    const uint64_t b = std::min(caret, source.byteCount());
    const auto p = source.scanBackward(b, [](uint8_t byte) { return byte != 0x20 && byte != 0x09; });
    const uint64_t start = p ? std::max(*p + 1, line.sourceRange.upperBound) : line.sourceRange.upperBound;
    if (start < caret) {
        const uint64_t n = std::min(caret - start, int32Max);
        const uint64_t width = static_cast<uint64_t>(std::max<int32_t>(0, measurer().spaceWidth(style)));
        const uint64_t product = width == 0 ? 0 : std::min(n, int32Max / width + 1) * width;
        x += static_cast<double>(std::min(product, int32Max)) / 65536.0;
    }

    // Vertical: the ascent and descent of the font at the caret, on that run's baseline.
    const double top = topMargin() + points(line.y);
    const double h = points(line.height);
    const double extra = std::max(0.0, h - points(measurer().lineHeight(style)));
    const double caretTop =
        top + extra + VeltoMacChrome::ascender(lineFont) - offset - VeltoMacChrome::ascender(caretFont);
    const double height = std::min(h, VeltoMacChrome::ascender(caretFont) - VeltoMacChrome::descender(caretFont));
    const double width = themeDefinition().rhythm.caretWidth;
    return QRectF(originX(line) + x - width / 2, caretTop, width, height);
}

std::optional<EditorDisplayLine> VeltoMacCanvasView::currentCaretLine(uint64_t caret) const {
    if (!layoutResult_) return std::nullopt;
    return caretLine(*layoutResult_, caret);
}

void VeltoMacCanvasView::moveSelection(EditorSelection selection) {
    if (!editPath_) return;
    const auto previous = activeEmptyListPlaceholder_;
    const bool ended = editPath_->moveSelection(selection);
    if (mode_ != Mode::rendered) return;
    const auto next = ListPresentation::emptyPlaceholder(editPath_->selection(), spans_, *editPath_->source(),
                                                         editPath_->inputting());
    if (ended || previous != next) relayoutCurrentBand();
}

bool VeltoMacCanvasView::applyEditPlan(EditPlan plan) {
    if (!editPath_) return false;
    if (!editPath_->apply(std::move(plan))) {
        beepIfVisible();
        return false;
    }
    refreshAfterEdit();
    return true;
}

void VeltoMacCanvasView::installCaretOverlay() {}
void VeltoMacCanvasView::updateCaretOverlay(bool) {}
void VeltoMacCanvasView::restartCaretBlink() {}
void VeltoMacCanvasView::hideCaret() {}
void VeltoMacCanvasView::observeCaretWindow() {}
void VeltoMacCanvasView::refreshCaretVisibility() {}

} // namespace velto
