/*
 * Paints an already shaped line in four passes over its runs: backgrounds, attachments, glyphs,
 * then underlines and strikethroughs, so nothing is hidden by a neighbouring run's background.
 * Shaping has fixed the positions in layout units; here they are only scaled to points and moved
 * by the origin. Colours are looked up through each run's attribute index, which lets restyled
 * copies share one shaping.
 */
#include <QPainter>

#include "desktop/text/VeltoDrawingFaces.hpp"
#include "desktop/text/VeltoTextAttachmentCell.hpp"
#include "desktop/text/VeltoTextLine.hpp"

namespace velto {
namespace {

// A power of two, so scaling adds no rounding: 98,304 units give exactly 1.5 points.
constexpr double pointsPerUnit = 1.0 / 65536;

QColor foregroundOf(const VeltoTextAttributes& attributes, const std::optional<QColor>& forced) {
    return forced.value_or(attributes.foreground.value_or(QColor(Qt::black)));
}

} // namespace

void VeltoTextLine::draw(VeltoTextPainter& painter, QPointF origin, bool fontSmoothing,
                         std::optional<QColor> forcedColor) const {
    for (const auto& run : shaped_->runs) {
        const auto& attributes = attributes_[run.attributeRun].attributes;
        if (!attributes.background || run.width == 0) continue;
        const double baseline = origin.y() + run.baselineShift * pointsPerUnit;
        // Runs of different fonts get boxes of different heights: an ascent of 655,360 and a
        // descent of 196,608 make 13 points, starting 10 above the run's baseline. A forced colour
        // leaves backgrounds alone.
        painter.fillRect(QRectF(origin.x() + static_cast<double>(run.x) * pointsPerUnit, baseline - run.ascent * pointsPerUnit,
                                static_cast<double>(run.width) * pointsPerUnit,
                                (static_cast<double>(run.ascent) + run.descent) * pointsPerUnit),
                         *attributes.background);
    }
    // Kept per thread to reuse their capacity. They are filled only after the cells have drawn, so
    // a cell that draws another line on this thread cannot disturb them.
    thread_local std::vector<uint32_t> glyphs;
    thread_local std::vector<QPointF> positions;
    for (const auto& run : shaped_->runs) {
        const auto& cell = attributes_[run.attributeRun].attributes.attachment;
        if (!run.placeholder || cell == nullptr) continue;
        const QSizeF size = cell->cellSize();
        const double baseline = origin.y() + run.baselineShift * pointsPerUnit;
        // The cell's offset counts upwards while y grows downwards: height 20 with offset -4 puts
        // the top 16 above the baseline and the bottom 4 below.
        const double top = baseline - (size.height() + cell->cellBaselineOffset());
        cell->draw(painter, QRectF(origin.x() + static_cast<double>(run.x) * pointsPerUnit, top, size.width(), size.height()),
                   forcedColor);
    }
    for (const auto& run : shaped_->runs) {
        if (run.placeholder || run.face == nullptr) continue;
        glyphs.clear();
        positions.clear();
        for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
            if (run.drawn[i] == 0) continue;
            glyphs.push_back(run.glyphs[i]);
            // Glyph origins count from the line's start and baseline, so neither the run's x nor
            // its baseline shift is added.
            positions.emplace_back(origin.x() + static_cast<double>(run.xs[i]) * pointsPerUnit,
                                   origin.y() + run.ys[i] * pointsPerUnit);
        }
        if (glyphs.empty()) continue;
        const QRawFont& font = VeltoDrawingFaces::rawFont(*run.face->face, run.face->size, fontSmoothing);
        painter.drawGlyphs(font, glyphs, positions, foregroundOf(attributes_[run.attributeRun].attributes, forcedColor));
    }
    for (const auto& run : shaped_->runs) {
        const auto& attributes = attributes_[run.attributeRun].attributes;
        if ((attributes.underline == VeltoUnderlineStyle::none && !attributes.strikethrough) || run.width == 0 ||
            run.face == nullptr) {
            continue;
        }
        const auto& metrics = run.face->metrics;
        const double baseline = origin.y() + run.baselineShift * pointsPerUnit;
        const double left = origin.x() + static_cast<double>(run.x) * pointsPerUnit;
        const double right = left + static_cast<double>(run.width) * pointsPerUnit;
        if (attributes.underline != VeltoUnderlineStyle::none) {
            // Thick doubles the width around the same centre line, so it grows both up and down.
            const double thickness = metrics.underlineThickness * pointsPerUnit *
                                     (attributes.underline == VeltoUnderlineStyle::thick ? 2 : 1);
            const double y = baseline + metrics.underlinePosition * pointsPerUnit;
            painter.drawLine(QLineF(left, y, right, y), thickness,
                             attributes.underline == VeltoUnderlineStyle::dashed ? Qt::DashLine : Qt::SolidLine,
                             forcedColor.value_or(attributes.underlineColor.value_or(foregroundOf(attributes, forcedColor))));
        }
        if (attributes.strikethrough) {
            const double y = baseline + metrics.strikeoutPosition * pointsPerUnit;
            painter.drawLine(QLineF(left, y, right, y), metrics.strikeoutThickness * pointsPerUnit, Qt::SolidLine,
                             foregroundOf(attributes, forcedColor));
        }
    }
}

void VeltoTextLine::draw(QPainter& painter, QPointF origin, bool fontSmoothing,
                         std::optional<QColor> forcedColor) const {
    // Its destructor lifts a clip that a cell left set, before the caller uses the painter again.
    VeltoQPainterTextPainter target(painter);
    draw(target, origin, fontSmoothing, forcedColor);
}

} // namespace velto
