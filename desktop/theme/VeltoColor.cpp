/*
 * Turns a stored four-double theme colour into a QColor, narrowing each channel to float on the
 * way.
 */
#include "desktop/theme/VeltoColor.hpp"

namespace velto::VeltoColors {

QColor qColor(const VeltoColor& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

} // namespace velto::VeltoColors
