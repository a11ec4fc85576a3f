#include "desktop/previews/VeltoMacThumbnailPage.hpp"

#include <QColorSpace>
#include <QCoreApplication>
#include <QPainter>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>

#include "desktop/previews/VeltoMacQuickLook.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "desktop/theme/VeltoTheme.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto::VeltoMacThumbnailPage {

namespace {

std::unexpected<VeltoMacThumbnailPageFailure> failed(VeltoMacThumbnailPageError error) {
    return std::unexpected(VeltoMacThumbnailPageFailure{error});
}

// Drawing views anywhere but on the main thread is a programming error.
void requireMainThread() {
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
    return minimumBodyPointsOnTile(theme) <= theme.definition.typography.canvasBodySize * zoom(tile);
}

QSizeF pageSize(QSizeF tile) { return QSizeF(pageWidth, std::ceil(tile.height() / zoom(tile))); }

std::expected<QImage, VeltoMacThumbnailPageFailure> image(const std::string& fileSystemPath, QSizeF tile, double scale,
                                                          VeltoThemeName theme) {
    return image(fileSystemPath, tile, scale, VeltoThemeSnapshot::builtIn(theme));
}

std::expected<QImage, VeltoMacThumbnailPageFailure> image(const std::string& fileSystemPath, QSizeF tile, double scale,
                                                          const VeltoThemeSnapshot& theme) {
    requireMainThread();
    auto mapping = VeltoMappedDocument::open(fileSystemPath, std::numeric_limits<int64_t>::max());
    if (!mapping)
        return std::unexpected(VeltoMacThumbnailPageFailure{VeltoMacQuickLookError{mapping.error()}});
    return image(std::move(*mapping), fileSystemPath, tile, scale, theme);
}

std::expected<QImage, VeltoMacThumbnailPageFailure> image(std::shared_ptr<const VeltoMappedDocument> mapping,
                                                          const std::string& fileSystemPath, QSizeF tile,
                                                          double scale, const VeltoThemeSnapshot& theme) {
    requireMainThread();
    const double z = zoom(tile);
    const double pageHeight = pageSize(tile).height();
    auto canvas = VeltoMacQuickLook::previewCanvas(std::move(mapping), fileSystemPath, theme, inspectedPrefixBytes, 1.0,
                                                   pageWidth, pageHeight, theme.definition.typography.canvasBodySize);
    if (!canvas) return std::unexpected(VeltoMacThumbnailPageFailure{canvas.error()});
    VeltoMacCanvasView& page = **canvas;
    page.resize(static_cast<int>(pageWidth),
                static_cast<int>(std::min(std::max(pageHeight, page.frameHeight()), 16'777'215.0)));
    page.reparseAndLayout();

    const int64_t pixelWidth = std::lround(tile.width() * scale);
    const int64_t pixelHeight = std::lround(tile.height() * scale);
    if (pixelWidth <= 0 || pixelHeight <= 0 || pixelWidth > std::numeric_limits<int>::max() ||
        pixelHeight > std::numeric_limits<int>::max())
        return failed(VeltoMacThumbnailPageError::noBitmap(pixelWidth, pixelHeight));
    QImage bitmap(static_cast<int>(pixelWidth), static_cast<int>(pixelHeight), QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) return failed(VeltoMacThumbnailPageError::noBitmap(pixelWidth, pixelHeight));
    bitmap.setColorSpace(QColorSpace::SRgb);
    bitmap.fill(Qt::transparent);

    QPainter painter;
    if (!painter.begin(&bitmap)) return failed(VeltoMacThumbnailPageError::noImage(pixelWidth, pixelHeight));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.scale(z * scale, z * scale);
    const QRectF pageRect(0, 0, pageWidth, pageHeight);
    painter.setClipRect(pageRect);
    const VeltoTheme drawing = VeltoTheme::fromSnapshot(theme, 1.0, false);
    painter.fillRect(pageRect, VeltoColors::qColor(drawing.background));
    page.draw(painter, pageRect);
    painter.end();
    return bitmap;
}

} // namespace velto::VeltoMacThumbnailPage
