#pragma once

#include <QFont>

namespace velto {

struct VeltoFont;

// The pinned system face at `size` points (one point to one logical pixel,
// rounded to whole pixels) and an OpenType weight.
QFont updateInterfaceFont(double size, int weight);
// A resolved font the same way.
QFont updateInterfaceFont(const VeltoFont& font);

} // namespace velto
