/*
 * Draws a grid of laid-out cells at fixed offsets inside a frame, then a delimiter glyph at each
 * edge that has one. The constructor turns the attributed lines into parts and picks the glyphs
 * from the environment. Column widths, row heights and the overall size come from the caller and
 * are kept as given; draw does not remeasure, so they have to allow for the margins and gaps used
 * here.
 */
#include "desktop/rich/MathMatrixAttachmentCell.hpp"

namespace velto {
namespace {

// No glyph means draw skips that side: cases gets a left brace and nothing on the right.
std::optional<MathCellPart> glyphOf(std::u16string_view delimiter, const VeltoFont& font, const QColor& color) {
    if (delimiter.empty()) return std::nullopt;
    return mathCellGlyph(delimiter, font, color);
}

} // namespace

MathMatrixAttachmentCell::MathMatrixAttachmentCell(MathEnvironment environment,
                                                   const std::vector<std::vector<VeltoAttributedLine>>& rows,
                                                   QColor color, const VeltoFont& delimiterFont,
                                                   std::vector<double> columnWidths, std::vector<double> rowHeights,
                                                   QSizeF measured)
    : environment_(environment),
      color_(color),
      delimiterFont_(delimiterFont),
      columnWidths_(std::move(columnWidths)),
      rowHeights_(std::move(rowHeights)),
      measured_(measured) {
    rows_.reserve(rows.size());
    for (const auto& row : rows) {
        auto& parts = rows_.emplace_back();
        parts.reserve(row.size());
        for (const auto& cell : row) parts.emplace_back(cell);
    }
    const auto [left, right] = delimiters(environment_);
    left_ = glyphOf(left, delimiterFont_, color_);
    right_ = glyphOf(right, delimiterFont_, color_);
}

// The views point at string literals, so they stay valid after the return.
std::pair<std::u16string_view, std::u16string_view> MathMatrixAttachmentCell::delimiters(MathEnvironment environment) {
    switch (environment) {
    case MathEnvironment::pmatrix:
        return {u"(", u")"};
    case MathEnvironment::bmatrix:
        return {u"[", u"]"};
    case MathEnvironment::Bmatrix:
        return {u"{", u"}"};
    case MathEnvironment::vmatrix:
        return {u"|", u"|"};
    case MathEnvironment::Vmatrix:
        return {u"\u2016", u"\u2016"};
    case MathEnvironment::cases:
        return {u"{", u""};
    case MathEnvironment::matrix:
    case MathEnvironment::aligned:
        break;
    }
    return {u"", u""};
}

void MathMatrixAttachmentCell::draw(VeltoTextPainter& painter, const QRectF& frame,
                                    std::optional<QColor> forcedColor) const {
    double rowTop = frame.top() + gridTop;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        double columnLeft = frame.left() + gridLeft;
        // Runs over the widths, not the row's cells, so a short row still steps past its missing
        // columns and a cell beyond the last width is not drawn.
        for (std::size_t c = 0; c < columnWidths_.size(); ++c) {
            if (c < rows_[r].size()) {
                const MathCellPart& cell = rows_[r][c];
                // Centres the cell in its column: one 10 wide in a column 30 wide starts 10 in.
                cell.drawWithTop(painter, columnLeft + (columnWidths_[c] - cell.size().width()) / 2, rowTop,
                                 forcedColor);
            }
            columnLeft += columnWidths_[c] + columnGap;
        }
        // With heights 20 and 30 and a frame top of 0, the rows start at 4 and 32. A row without a
        // height counts as 0.
        rowTop += (r < rowHeights_.size() ? rowHeights_[r] : 0) + rowGap;
    }
    if (left_) drawDelimiter(painter, *left_, frame.left(), frame, forcedColor);
    if (right_) drawDelimiter(painter, *right_, frame.right() - right_->size().width(), frame, forcedColor);
}

// In a box one point size tall, centred on the frame's middle, with the
// baseline at the box's top + the face's ascender.
void MathMatrixAttachmentCell::drawDelimiter(VeltoTextPainter& painter, const MathCellPart& glyph, double left,
                                             const QRectF& frame, std::optional<QColor> forcedColor) const {
    // For a 16 point font in a frame from 0 to 100, the box starts at 42.
    const double boxTop = frame.center().y() - delimiterFont_.size / 2;
    glyph.drawWithTop(painter, left, boxTop, forcedColor);
}

} // namespace velto
