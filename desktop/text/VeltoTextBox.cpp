/*
 * Fits text into a rectangle at construction and keeps only the lines to show, so drawing just
 * walks them from the top. A VeltoTextFrame breaks the text; if lines remain, a second, truncating
 * frame replaces the last one shown.
 */
#include "desktop/text/VeltoTextBox.hpp"

#include <algorithm>

namespace velto {

namespace {

constexpr double heightTolerance = 1e-6;

} // namespace

VeltoTextBox::VeltoTextBox(const VeltoAttributedLine& text, const QRectF& rect, double lineSpacing)
    : rect_(rect), lineSpacing_(std::max(lineSpacing, 0.0)),
      centred_(text.paragraphStyle().alignment == VeltoParagraphStyle::Alignment::centered) {
    if (text.text().empty()) return;
    VeltoAttributedLine wrapped = text;
    // A truncating style would give a single line, so word breaking is forced and just the
    // alignment is kept.
    wrapped.setParagraphStyle({VeltoParagraphStyle::LineBreak::byWord, text.paragraphStyle().alignment});
    const VeltoTextFrame frame(wrapped, rect.width(), true);
    const auto& all = frame.lines();
    double top = 0;
    std::size_t shown = 0;
    for (; shown < all.size(); ++shown) {
        // Spacing counts between lines but not below the last: two lines of 20 with spacing 5 need
        // 45, so both fit a height of 48.
        if (top + all[shown].height > rect.height() + heightTolerance) break;
        top += all[shown].height + lineSpacing_;
    }
    lines_.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(shown));
    // With no line shown there is no last line to cut.
    if (shown == all.size() || shown == 0) return;
    // Text is left over: the last line shown takes the rest, cut with "…".
    VeltoAttributedLine rest = wrapped.slice(lines_.back().start, wrapped.text().size());
    rest.setParagraphStyle({VeltoParagraphStyle::LineBreak::truncatingTail, text.paragraphStyle().alignment});
    const std::size_t start = lines_.back().start;
    lines_.back() = VeltoTextFrame(rest, rect.width(), true).lines().front();
    // The new frame counts from the slice's beginning, so the offset into the whole text is put
    // back.
    lines_.back().start = start;
}

void VeltoTextBox::draw(VeltoTextPainter& painter, std::optional<QColor> forcedColor) const {
    double top = rect_.top();
    for (const VeltoTextFrame::Line& line : lines_) {
        const double left = centred_ ? rect_.left() + (rect_.width() - line.width) / 2 : rect_.left();
        line.line.draw(painter, QPointF(left, top + line.ascent), false, forcedColor);
        top += line.height + lineSpacing_;
    }
}

} // namespace velto
