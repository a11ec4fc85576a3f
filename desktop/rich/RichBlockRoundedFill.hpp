#pragma once

#include <QBrush>
#include <QPainter>
#include <QRectF>

namespace velto::RichBlockRoundedFill {

// Fills `rect` with corners rounded by `radius` (clamped to half the shorter
// side), antialiased, with exactly the pixels of one antialiased fill of the
// rounded path. On a raster device under a scale-and-translate transform the
// device rows and columns that the shape covers whole are filled as a plain
// rectangle, and only the bands holding the corners and the partly covered
// side columns go through the path rasterizer: the bands are cut along device
// pixel boundaries and keep the shape's own curves, so every pixel gets the
// coverage it had in the single fill. Elsewhere (PDF pages, recorders,
// rotations, and pictures scaled on their way to device pixels) the path is
// filled once. Returns whether it was drawn in bands.
bool fill(QPainter& painter, const QRectF& rect, double radius, const QBrush& brush);

} // namespace velto::RichBlockRoundedFill
