#include "desktop/rich/RichBlockRoundedFill.hpp"

#include <QPaintEngine>
#include <QPainterPath>
#include <QTransform>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "desktop/text/VeltoMacChrome.hpp"

namespace velto::RichBlockRoundedFill {

namespace {

// One piece of a closed outline: a straight line or a cubic, from `from` to `to`.
struct Piece {
    QPointF from;
    std::optional<std::pair<QPointF, QPointF>> controls;
    QPointF to;

    bool isVertical() const { return !controls && from.x() == to.x() && from.y() != to.y(); }
    void appendTo(QPainterPath& path) const {
        if (controls)
            path.cubicTo(controls->first, controls->second, to);
        else
            path.lineTo(to);
    }
};

// The pieces of a path of one closed subpath; empty for any other path.
std::vector<Piece> piecesOf(const QPainterPath& path) {
    const int count = path.elementCount();
    if (count < 2 || !path.elementAt(0).isMoveTo()) return {};
    std::vector<Piece> pieces;
    QPointF at = path.elementAt(0);
    for (int i = 1; i < count;) {
        const QPainterPath::Element& element = path.elementAt(i);
        if (element.isLineTo()) {
            pieces.push_back({at, std::nullopt, element});
            i += 1;
        } else if (element.isCurveTo() && i + 2 < count) {
            pieces.push_back({at, std::pair<QPointF, QPointF>(element, path.elementAt(i + 1)), path.elementAt(i + 2)});
            i += 3;
        } else {
            return {};
        }
        at = pieces.back().to;
    }
    if (at != QPointF(path.elementAt(0))) return {};
    return pieces;
}

// The one vertical line of the outline running down (or up); none when there is not exactly one.
std::optional<std::size_t> side(const std::vector<Piece>& pieces, bool down) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].isVertical() || (pieces[i].to.y() > pieces[i].from.y()) != down) continue;
        if (found) return std::nullopt;
        found = i;
    }
    return found;
}

// Device coordinates as the rasterizer takes them, in 64ths of a pixel.
constexpr double rasterLimit = 1 << 22;
std::optional<long> sixtyFourths(double device) {
    if (!(std::abs(device) < rasterLimit)) return std::nullopt;
    return std::lround(device * 64);
}
long floorPixel(long fixed) { return fixed >= 0 ? fixed / 64 : -((63 - fixed) / 64); }
long ceilPixel(long fixed) { return -floorPixel(-fixed); }

// One axis of a scale-and-translate transform.
struct Axis {
    double scale, offset;
    double device(double user) const { return scale * user + offset; }
    // The user coordinate that lands exactly on a device pixel boundary.
    std::optional<double> user(long pixel) const {
        const double value = (static_cast<double>(pixel) - offset) / scale;
        const auto fixed = sixtyFourths(device(value));
        if (!fixed || *fixed != pixel * 64) return std::nullopt;
        return value;
    }
};

// A scaled pattern is sampled at positions stepped along each run of spans
// from where the run starts, so cutting the runs differently may move a sample
// by a rounding step. A picture mapped one to one onto device pixels is
// sampled at the same place whatever the runs.
bool isUnscaledPicture(const QBrush& brush, const QTransform& device) {
    if (brush.style() != Qt::TexturePattern) return false;
    const double ratio = brush.textureImage().devicePixelRatio();
    const QTransform mapping = QTransform::fromScale(1 / ratio, 1 / ratio) * brush.transform() * device;
    return mapping.m11() == 1 && mapping.m22() == 1 && mapping.m12() == 0 && mapping.m21() == 0 &&
           mapping.m13() == 0 && mapping.m23() == 0;
}

// Draws with antialiasing on, and leaves it on.
bool fillBanded(QPainter& painter, const QPainterPath& path, const QBrush& brush) {
    const QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster) return false;
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxScale || !(transform.m11() > 0) || !(transform.m22() > 0)) return false;
    if (brush.style() != Qt::SolidPattern && !isUnscaledPicture(brush, transform)) return false;
    const std::vector<Piece> pieces = piecesOf(path);
    const auto leftSide = side(pieces, false), rightSide = side(pieces, true);
    if (!leftSide || !rightSide) return false;
    const Piece& left = pieces[*leftSide];
    const Piece& right = pieces[*rightSide];
    if (!(left.to.x() < right.to.x())) return false;

    // The device rows where both sides run straight, and the columns between them.
    const Axis horizontal{transform.m11(), transform.dx()}, vertical{transform.m22(), transform.dy()};
    const auto top = sixtyFourths(vertical.device(std::max(left.to.y(), right.from.y())));
    const auto bottom = sixtyFourths(vertical.device(std::min(left.from.y(), right.to.y())));
    const auto leftEdge = sixtyFourths(horizontal.device(left.to.x()));
    const auto rightEdge = sixtyFourths(horizontal.device(right.to.x()));
    if (!top || !bottom || !leftEdge || !rightEdge) return false;
    const long rowTop = ceilPixel(*top), rowBottom = floorPixel(*bottom);
    const long columnLeft = ceilPixel(*leftEdge), columnRight = floorPixel(*rightEdge);
    if (rowTop >= rowBottom || columnLeft >= columnRight) return false;
    const auto cutTop = vertical.user(rowTop), cutBottom = vertical.user(rowBottom);
    const auto innerLeft = horizontal.user(columnLeft), innerRight = horizontal.user(columnRight);
    if (!cutTop || !cutBottom || !innerLeft || !innerRight) return false;

    // The rows between the corners, inside the side columns, as a plain rectangle.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRectF(QPointF(*innerLeft, *cutTop), QPointF(*innerRight, *cutBottom)), brush);
    painter.setRenderHint(QPainter::Antialiasing, true);

    // The bands of the corners, each filled on its own (the rasterizer's work
    // grows with the rows a path spans): each runs from one side at its cut,
    // along the outline's own pieces, to the other side at the same cut.
    const auto band = [&](const Piece& from, std::size_t first, std::size_t last, double cut, double farX) {
        QPainterPath part;
        part.setFillRule(path.fillRule());
        part.moveTo(from.to.x(), cut);
        part.lineTo(from.to);
        for (std::size_t i = (first + 1) % pieces.size(); i != last; i = (i + 1) % pieces.size())
            pieces[i].appendTo(part);
        part.lineTo(farX, cut);
        part.closeSubpath();
        painter.fillPath(part, brush);
    };
    band(left, *leftSide, *rightSide, *cutTop, right.to.x());
    band(right, *rightSide, *leftSide, *cutBottom, left.to.x());
    // The side columns the edges cross, turned the same way as the outline.
    QPainterPath columns;
    columns.setFillRule(path.fillRule());
    const auto column = [&](double from, double to) {
        columns.moveTo(from, *cutBottom);
        columns.lineTo(from, *cutTop);
        columns.lineTo(to, *cutTop);
        columns.lineTo(to, *cutBottom);
        columns.closeSubpath();
    };
    if (*leftEdge % 64 != 0) column(left.to.x(), *innerLeft);
    if (*rightEdge % 64 != 0) column(*innerRight, right.to.x());
    if (!columns.isEmpty()) painter.fillPath(columns, brush);
    return true;
}

} // namespace

bool fill(QPainter& painter, const QRectF& rect, double radius, const QBrush& brush) {
    if (!(rect.width() > 0) || !(rect.height() > 0)) return false;
    const QPainterPath path = VeltoMacChrome::roundedPath(rect, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const bool banded = fillBanded(painter, path, brush);
    if (!banded) painter.fillPath(path, brush);
    painter.restore();
    return banded;
}

} // namespace velto::RichBlockRoundedFill
