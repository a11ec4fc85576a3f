#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace velto::CanvasFixedPoint {

inline constexpr double unitsPerPoint = 65536.0;

// A value truncated toward zero; NaN gives 0 and values outside the type
// saturate at its bounds.
template <class Integer>
Integer saturating(double units) {
    if (std::isnan(units)) return 0;
    constexpr double lowest = static_cast<double>(std::numeric_limits<Integer>::min());
    // The largest double below max + 1, so the cast below is defined.
    constexpr double highest = static_cast<double>(std::numeric_limits<Integer>::max());
    if (units <= lowest) return std::numeric_limits<Integer>::min();
    if (units >= highest) return std::numeric_limits<Integer>::max();
    return static_cast<Integer>(units);
}

// Points as 16.16 layout units.
inline int32_t int32Units(double points) { return saturating<int32_t>(points * unitsPerPoint); }
inline int64_t int64Units(double points) { return saturating<int64_t>(points * unitsPerPoint); }
// Points as 16.16 units rounded to the nearest (halves away from zero).
inline int32_t roundedInt32Units(double points) { return saturating<int32_t>(std::round(points * unitsPerPoint)); }
inline double points(int64_t units) { return static_cast<double>(units) / unitsPerPoint; }

} // namespace velto::CanvasFixedPoint
