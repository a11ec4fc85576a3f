#pragma once

#include <QImage>
#include <QSizeF>

#include <expected>
#include <functional>

#include "desktop/previews/VeltoMacThumbnailPageError.hpp"

class QPainter;

namespace velto {

// The bitmaps thumbnails and preview images are drawn into.
namespace VeltoMacThumbnailBitmap {

// `size` points at `scale` pixels per point, drawn by `draw` through a
// painter scaled by `factor` (points of the drawing per point of `size`
// times the scale): a transparent ARGB32 premultiplied sRGB bitmap whose
// sides are rounded half away from zero. noBitmap when it cannot be made,
// noImage when nothing can be drawn into it.
std::expected<QImage, VeltoMacThumbnailPageError> drawn(QSizeF size, double scale, double factor,
                                                        const std::function<void(QPainter&)>& draw);

} // namespace VeltoMacThumbnailBitmap

} // namespace velto
