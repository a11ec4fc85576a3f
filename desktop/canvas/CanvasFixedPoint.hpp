#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "markdown/base/SaturatingArithmetic.hpp"

namespace velto::CanvasFixedPoint {

inline constexpr double unitsPerPoint = 65536.0;

using velto::saturating;

// Points as 16.16 layout units.
inline int32_t int32Units(double points) { return saturating<int32_t>(points * unitsPerPoint); }
inline int64_t int64Units(double points) { return saturating<int64_t>(points * unitsPerPoint); }
// Points as 16.16 units rounded to the nearest (halves away from zero).
inline int32_t roundedInt32Units(double points) { return saturating<int32_t>(std::round(points * unitsPerPoint)); }
inline double points(int64_t units) { return static_cast<double>(units) / unitsPerPoint; }

} // namespace velto::CanvasFixedPoint
