/*
 * Renders the top of a Markdown document as a scaled-down page for a thumbnail tile. The tile's
 * width sets a zoom, and the zoom gives the page height that fills the tile and decides whether
 * body text would be large enough to suit it. The image overloads narrow down to one that takes a
 * mapped document and a theme snapshot, builds a preview canvas at page size, settles its layout
 * and draws it into a bitmap. That work is bound to the main thread.
 */
#include "desktop/previews/VeltoMacThumbnailPage.hpp"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>

#include "desktop/previews/VeltoMacQuickLook.hpp"
#include "desktop/previews/VeltoMacThumbnailBitmap.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "desktop/theme/VeltoTheme.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto::VeltoMacThumbnailPage {

namespace {

// Drawing views anywhere but on the main thread is a programming error.
void requireMainThread() {
    // A missing application object is fatal too, as there is then no main thread to compare with.
    if (QCoreApplication::instance() == nullptr || QThread::currentThread() != QCoreApplication::instance()->thread())
        qFatal("VeltoMacThumbnailPage::image called off the main thread");
}

} // namespace

double minimumBodyPointsOnTile() { return minimumBodyPointsOnTile(defaultVeltoThemeName); }

double minimumBodyPointsOnTile(VeltoThemeName theme) { return minimumBodyPointsOnTile(VeltoThemeSnapshot::builtIn(theme)); }

double minimumBodyPointsOnTile(const VeltoThemeSnapshot& theme) {
    return theme.definition.rhythm.thumbnailMinimumBodyPoints;
}

double zoom(QSizeF tile) { return VeltoMacQuickLook::hostZoom(tile.width()); }

bool suits(QSizeF tile, VeltoThemeName theme) { return suits(tile, VeltoThemeSnapshot::builtIn(theme)); }

bool suits(QSizeF tile, const VeltoThemeSnapshot& theme) {
    // A 16-point body at zoom 0.25 appears at 4 points, which suits a theme whose minimum is 4 or
    // less.
    return minimumBodyPointsOnTile(theme) <= theme.definition.typography.canvasBodySize * zoom(tile);
}

QSizeF pageSize(QSizeF tile) { return QSizeF(pageWidth, std::ceil(tile.height() / zoom(tile))); }

std::expected<QImage, VeltoMacThumbnailFailure> image(const std::string& fileSystemPath, QSizeF tile, double scale,
                                                          VeltoThemeName theme) {
    return image(fileSystemPath, tile, scale, VeltoThemeSnapshot::builtIn(theme));
}

std::expected<QImage, VeltoMacThumbnailFailure> image(const std::string& fileSystemPath, QSizeF tile, double scale,
                                                          const VeltoThemeSnapshot& theme) {
    requireMainThread();
    auto mapping = VeltoMappedDocument::open(fileSystemPath, std::numeric_limits<int64_t>::max());
    if (!mapping)
        return std::unexpected(VeltoMacThumbnailFailure{VeltoMacQuickLookError{mapping.error()}});
    return image(std::move(*mapping), fileSystemPath, tile, scale, theme);
}

std::expected<QImage, VeltoMacThumbnailFailure> image(std::shared_ptr<const VeltoMappedDocument> mapping,
                                                          const std::string& fileSystemPath, QSizeF tile,
                                                          double scale, const VeltoThemeSnapshot& theme) {
    // Repeated here because this overload can be called directly with a mapping.
    requireMainThread();
    const double z = zoom(tile);
    const double pageHeight = pageSize(tile).height();
    auto canvas = VeltoMacQuickLook::previewCanvas(std::move(mapping), fileSystemPath, theme, inspectedPrefixBytes, 1.0,
                                                   pageWidth, pageHeight, theme.definition.typography.canvasBodySize,
                                                   CanvasEnvironment::standard(), pageHeight);
    if (!canvas) return std::unexpected(VeltoMacThumbnailFailure{canvas.error()});
    // The reference reaches into what canvas holds, so canvas has to stay alive until drawing is
    // done.
    VeltoMacCanvasView& page = **canvas;
    // Configured at the page width, the canvas has laid out what reaches into
    // the page already: growing it to the page's height lays nothing out again.
    const double height = std::clamp(std::ceil(std::max(page.frameHeight(), pageHeight)), 0.0, 16'777'215.0);
    page.resize(page.width(), static_cast<int>(height));
    // A difference of up to half a point is accepted; beyond that the lines were broken for
    // another width and have to be laid out again.
    if (std::abs(page.laidOutWidth() - pageWidth) > 0.5) page.reparseAndLayout();

    const VeltoTheme drawing = VeltoTheme::fromSnapshot(theme, 1.0, false);
    // The painter works in page points: at zoom 0.25 and scale 2, one point covers half a pixel.
    auto bitmap = VeltoMacThumbnailBitmap::drawn(tile, scale, z * scale, [&](QPainter& painter) {
        const QRectF pageRect(0, 0, pageWidth, pageHeight);
        // The canvas can be taller than the page, so drawing is confined to the page.
        painter.setClipRect(pageRect);
        // The bitmap starts out transparent, so the page colour has to be laid down before the
        // text.
        painter.fillRect(pageRect, VeltoColors::qColor(drawing.background));
        page.draw(painter, pageRect);
    });
    if (!bitmap) return std::unexpected(VeltoMacThumbnailFailure{bitmap.error()});
    return std::move(*bitmap);
}

} // namespace velto::VeltoMacThumbnailPage
