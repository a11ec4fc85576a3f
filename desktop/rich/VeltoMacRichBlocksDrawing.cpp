/*
 * Paints one rendered block, either on the canvas or on a PDF page. Both entry points save the
 * painter, choose between a bare rounded picture and a panel, and restore it, so pen, clip and
 * hint changes don't reach the caller. The panel code draws from back to front: label, panel and
 * accent bar, then one content, tried in the order formula, picture, fallback text. The canvas
 * works downward from the rectangle's top, while the page counts y upward and mirrors each shape
 * into the painter.
 */
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>

#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/rich/RichBlockRoundedFill.hpp"
#include "desktop/text/VeltoMacChrome.hpp"
#include "desktop/text/VeltoMacRichBlocks.hpp"
#include "desktop/text/VeltoMacTextMeasurer.hpp"
#include "desktop/text/VeltoTextFrame.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto {

namespace {

using Rendered = VeltoMacRichBlocks::Rendered;

constexpr double canvasBarInset = 6;
constexpr double canvasLabelTop = 3;
// Measured upward from the chip's lower edge to the label's baseline, since the page code counts y
// from the bottom.
constexpr double pdfLabelBaselineLift = 5;

struct PanelColors {
    QColor chip, panel, bar, label, fallback;

    static PanelColors of(const VeltoThemeDefinition& theme, bool monochrome) {
        // Monochrome ignores the theme altogether: fixed greys keep the chip a shade darker than
        // the panel, and fallback text is black.
        if (monochrome) {
            const auto grey = [](double g) { return QColor::fromRgbF(g, g, g); };
            return {grey(0.9), grey(0.96), grey(0.35), grey(0.3), QColor(Qt::black)};
        }
        const auto token = [](const VeltoThemeColorToken& t) { return VeltoColors::qColor(VeltoColors::color(t)); };
        return {token(theme.codeBackground), token(theme.surface), token(theme.accent), token(theme.mutedText),
                token(theme.text)};
    }
};

VeltoFont labelFont() { return VeltoFontResolver::systemFont(VeltoMacRichBlocks::labelFontSize, VeltoFontWeight::bold); }

// The picture's place: its natural proportions at the rectangle's top-left,
// scaled down to fit the rectangle's width and, when it has one, its height.
QRectF pictureRect(const VeltoImage& image, const QRectF& rect) {
    const QSizeF size = image.size();
    double scale = 1;
    // A picture of 400 by 300 in a 200 by 100 rectangle gets min(0.5, 0.333, 1) and is drawn about
    // 133 by 100. The 1.0 keeps small pictures from being enlarged, and the size tests keep an
    // empty picture from dividing by zero.
    if (size.width() > 0 && size.height() > 0 && rect.height() > 0)
        scale = std::min({rect.width() / size.width(), rect.height() / size.height(), 1.0});
    else if (size.width() > 0)
        scale = std::min(rect.width() / size.width(), 1.0);
    return QRectF(rect.topLeft(), size * scale);
}

// A picture with rounded corners. The raster engine clips without
// antialiasing, so there the picture fills the rounded shape as a brush.
void drawRoundedPicture(QPainter& painter, const VeltoImage& image, const QRectF& place, double radius) {
    if (place.isEmpty()) return;
    painter.save();
    const QImage& bitmap = image.bitmapImage();
    const QPaintEngine* engine = painter.paintEngine();
    if (!bitmap.isNull() && engine != nullptr && engine->type() == QPaintEngine::Raster) {
        // A bitmap larger than its place on the device is drawn from its copy
        // at the device's size (made when it was decoded, or now), pixel for
        // pixel; otherwise the brush takes the bitmap at its size in points
        // (its pixel ratio applied).
        const QTransform& device = painter.deviceTransform();
        // Only an unrotated, unmirrored device gives the place a plain width and height in pixels;
        // for other devices the size stays invalid.
        const QSize pixels = device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0
                                 ? VeltoImage::devicePixels(place.size(), device.m11(), device.m22())
                                 : QSize();
        const bool shrinks = image.shrinksTo(pixels);
        QBrush brush(shrinks ? image.deviceCopy(pixels) : bitmap);
        QTransform transform;
        // Called first but applied last: a brush point is scaled, then moved. Without the move the
        // pattern would start at the painter's origin, not at the place's corner.
        transform.translate(place.x(), place.y());
        if (shrinks) {
            // Cancels the device's scale: at a scale of 2 the brush scales by 0.5, and the two
            // multiply to 1. That one-to-one mapping is what RichBlockRoundedFill asks of a
            // picture before it fills in bands.
            transform.scale(1 / device.m11(), 1 / device.m22());
        } else {
            const QSizeF size = bitmap.deviceIndependentSize();
            transform.scale(place.width() / size.width(), place.height() / size.height());
        }
        brush.setTransform(transform);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        RichBlockRoundedFill::fill(painter, place, radius, brush);
    } else {
        // Pictures without a bitmap and engines other than raster come here. Intersecting keeps
        // the caller's clip in force, and the restore below drops the rounded one.
        painter.setClipPath(VeltoMacChrome::roundedPath(place, radius), Qt::IntersectClip);
        image.draw(painter, place);
    }
    painter.restore();
}

// A picture that can be drawn on a page: a vector drawing or a bitmap.
bool isDrawable(const VeltoImage& image) { return image.isVector() || !image.bitmapImage().isNull(); }

// The fallback text in the face the render measured it in (the theme's
// monospaced face at its canvas size, which the canvas's zoom does not
// scale), so its box holds every line.
VeltoTextFrame fallbackFrame(const Rendered& rendered, const VeltoMacTextMeasurer& measurer, const QColor& color,
                             double width) {
    // The font follows the measurer's theme, not the one that coloured the panel. Callers must
    // check first that a fallback exists, as it is dereferenced here.
    const VeltoTheme& theme = measurer.materializedTheme();
    return VeltoMacRichBlocks::fallbackFrame(
        *rendered.fallback, theme.monoFont(theme.typography.canvasMonoSize, VeltoFontWeight::regular), color, width);
}

// The formula as laid out at render time when the width agrees.
void drawFormula(const Rendered& rendered, VeltoTextPainter& painter, const QRectF& rect,
                 std::optional<QColor> forced = std::nullopt) {
    // The widths are compared exactly, so even a tiny difference lays the formula out again from
    // mathText, which both callers check before calling.
    if (rendered.mathFrame && rendered.mathFrameWidth == rect.width()) {
        rendered.mathFrame->draw(painter, rect, VeltoTextFrame::Fit::wholeLines, forced);
        return;
    }
    VeltoTextFrame(*rendered.mathText, rect.width()).draw(painter, rect, VeltoTextFrame::Fit::wholeLines, forced);
}

void drawCanvasPanel(const Rendered& rendered, const PanelColors& colors, const VeltoMacTextMeasurer& measurer,
                     QPainter& painter, const QRectF& rect) {
    const VeltoRhythm& rhythm = rendered.rhythm;
    VeltoQPainterTextPainter text(painter);
    double panelTop = rect.top();
    if (rendered.label) {
        RichBlockRoundedFill::fill(painter, QRectF(rect.left(), rect.top(), rect.width(), rhythm.panelLabelHeight),
                                   rhythm.panelLabelChipRadius, colors.chip);
        VeltoAttributedLine label;
        VeltoTextAttributes attributes;
        attributes.font = labelFont();
        attributes.foreground = colors.label;
        label.append(*rendered.label, attributes);
        VeltoTextFrame::drawAtPoint(label, text,
                                    QPointF(rect.left() + VeltoMacRichBlocks::labelInset, rect.top() + canvasLabelTop));
        panelTop += rhythm.panelLabelHeight;
    }
    const QRectF panel(rect.left(), panelTop, rect.width(), rect.bottom() - panelTop);
    RichBlockRoundedFill::fill(painter, panel, rhythm.panelRadius, colors.panel);
    // Only a panel without a label gets the bar. With the inset of 6, a panel 80 high has a bar 68
    // high; at 12 or less there is none, because the fill refuses a height that isn't positive.
    if (!rendered.label)
        RichBlockRoundedFill::fill(painter,
                                   QRectF(panel.left(), panel.top() + canvasBarInset, rhythm.panelAccentBarWidth,
                                          panel.height() - 2 * canvasBarInset),
                                   rhythm.panelAccentBarRadius, colors.bar);
    // Leaves room for the bar even when a label replaces it, so content keeps the same indent
    // either way.
    const QPointF origin(panel.left() + rhythm.panelAccentBarWidth + rhythm.panelPadding,
                         panel.top() + rhythm.panelPadding);
    const double innerWidth = panel.width() - 2 * rhythm.panelPadding;
    const double innerHeight = panel.height() - 2 * rhythm.panelPadding;
    if (rendered.mathText) {
        drawFormula(rendered, text, QRectF(origin, QSizeF(innerWidth - rhythm.panelAccentBarWidth, innerHeight)));
    } else if (rendered.image) {
        const QSizeF size = rendered.image->size();
        const double scale = size.width() > 0 ? std::min(innerWidth / size.width(), 1.0) : 1.0;
        rendered.image->draw(painter,
                             QRectF(origin, QSizeF(scale * size.width(), std::min(scale * size.height(), innerHeight))));
    } else if (rendered.fallback) {
        const double width = std::max(innerWidth - rhythm.panelAccentBarWidth, 1.0);
        fallbackFrame(rendered, measurer, colors.fallback, width)
            .draw(text, QRectF(origin, QSizeF(width, std::max(innerHeight, 1.0))), VeltoTextFrame::Fit::wholeLines);
    }
}

// Geometry in the page's y-up terms over the rectangle's own numbers, each
// shape mirrored into the painter's y-down space as it is drawn.
struct PageMirror {
    // Their sum is the constant of the reflection. For a rectangle from 100 to 300, a shape at y
    // 100 and 20 high lands at 400 - 100 - 20 = 280, the bottom strip. The height comes off
    // because QRectF wants the upper edge; a baseline has none.
    double top, bottom;
    QRectF operator()(double x, double y, double width, double height) const {
        return QRectF(x, top + bottom - y - height, width, height);
    }
    double baseline(double y) const { return top + bottom - y; }
};

void drawPDFPanel(const Rendered& rendered, const PanelColors& colors, const VeltoMacTextMeasurer& measurer,
                  bool monochrome, QPainter& painter, const QRectF& rect) {
    const VeltoRhythm& rhythm = rendered.rhythm;
    const PageMirror mirror{rect.top(), rect.bottom()};
    const double minX = rect.left(), minY = rect.top(), maxY = rect.bottom(), width = rect.width();
    double panelTop = maxY;
    if (rendered.label) {
        // With the rectangle from 100 to 300 and a label 20 high this is 280, so the chip mirrors
        // to 100 through 120 and the label's baseline to 115.
        const double chipBottom = maxY - rhythm.panelLabelHeight;
        VeltoMacChrome::fillRect(painter, mirror(minX, chipBottom, width, rhythm.panelLabelHeight), colors.chip,
                                 rhythm.panelLabelChipRadius);
        VeltoMacChrome::drawString(painter, *rendered.label, labelFont(), colors.label,
                                   QPointF(minX + VeltoMacRichBlocks::labelInset,
                                           mirror.baseline(chipBottom + pdfLabelBaselineLift)),
                                   false);
        panelTop = chipBottom;
    }
    VeltoMacChrome::fillRect(painter, mirror(minX, minY, width, panelTop - minY), colors.panel, rhythm.panelRadius);
    // Unlike on the canvas, the bar runs the panel's full height with square corners, label or
    // not. It must follow the panel, which would paint over it.
    VeltoMacChrome::fillRect(painter, mirror(minX, minY, rhythm.panelAccentBarWidth, panelTop - minY), colors.bar, 0);

    const double left = minX + rhythm.panelPadding + rhythm.panelAccentBarWidth;
    const double contentWidth = width - 2 * rhythm.panelPadding - rhythm.panelAccentBarWidth;
    const double bottom = minY + rhythm.panelPadding;
    const double top = panelTop - rhythm.panelPadding;
    // Negative when the panel is shorter than its two paddings: the text height below is raised to
    // 1, and a picture is skipped.
    const double contentHeight = top - bottom;
    const double textWidth = std::max(contentWidth, 1.0);
    const double textHeight = std::max(contentHeight, 1.0);
    const QRectF textRect = mirror(left, top - textHeight, textWidth, textHeight);
    VeltoQPainterTextPainter text(painter);
    if (rendered.mathText) {
        drawFormula(rendered, text, textRect, monochrome ? std::optional<QColor>(Qt::black) : std::nullopt);
        return;
    }
    // A picture that can't be drawn falls through to the fallback text, whereas the canvas panel
    // puts any picture ahead of that text.
    if (rendered.image && isDrawable(*rendered.image)) {
        const QSizeF size = rendered.image->size();
        const double scale = size.width() > 0 ? std::min(contentWidth / size.width(), 1.0) : 1.0;
        const double drawnWidth = scale * size.width();
        const double drawnHeight = std::min(scale * size.height(), contentHeight);
        if (drawnWidth > 0 && drawnHeight > 0)
            rendered.image->draw(painter, mirror(left, top - drawnHeight, drawnWidth, drawnHeight));
        return;
    }
    if (rendered.fallback)
        fallbackFrame(rendered, measurer, colors.fallback, textWidth)
            .draw(text, textRect, VeltoTextFrame::Fit::wholeLines);
}

} // namespace

void VeltoMacRichBlocks::drawCanvasBlock(const Rendered& rendered, const VeltoThemeDefinition& theme,
                                         const VeltoMacTextMeasurer& measurer, QPainter& painter, const QRectF& rect) {
    painter.save();
    if (rendered.isBareImage())
        drawRoundedPicture(painter, *rendered.image, pictureRect(*rendered.image, rect), rendered.rhythm.pictureRadius);
    else
        drawCanvasPanel(rendered, PanelColors::of(theme, false), measurer, painter, rect);
    painter.restore();
}

void VeltoMacRichBlocks::drawPDFBlock(const Rendered& rendered, const VeltoThemeDefinition& theme,
                                      const VeltoMacTextMeasurer& measurer, bool monochrome, QPainter& painter,
                                      const QRectF& rect) {
    painter.save();
    // The extra test sends a bare picture with nothing to draw to the panel, where its fallback
    // text, if there is one, can stand in.
    if (rendered.isBareImage() && isDrawable(*rendered.image))
        drawRoundedPicture(painter, *rendered.image, pictureRect(*rendered.image, rect), rendered.rhythm.pictureRadius);
    else
        drawPDFPanel(rendered, PanelColors::of(theme, monochrome), measurer, monochrome, painter, rect);
    painter.restore();
}

} // namespace velto
