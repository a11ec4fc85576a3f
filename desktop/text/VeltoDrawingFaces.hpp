#pragma once

#include <QRawFont>

#include "desktop/text/VeltoShapingFaces.hpp"

namespace velto {

// The QRawFont that draws a shaping face at a size, from a per-thread cache
// (a QRawFont belongs to the thread that made it). It comes from the font
// database when that gives the same file (equal 'head' tables), so PDF output
// embeds the font; otherwise it is loaded from the file's bytes. The database
// is asked once per face: other sizes resize the font it gave. Without font
// smoothing, subpixel antialiasing is off; antialiasing itself stays on.
namespace VeltoDrawingFaces {

const QRawFont& rawFont(const VeltoShapingFace& face, double size, bool fontSmoothing);

} // namespace VeltoDrawingFaces

} // namespace velto
