/*
 * Builds pixel-sized QFonts from resolved faces, looking up the system face first when only a size
 * and weight are given.
 */
#include "desktop/update/VeltoUpdateFonts.hpp"

#include <cmath>

#include "desktop/fonts/VeltoFontResolver.hpp"

namespace velto {

QFont updateInterfaceFont(const VeltoFont& resolved) {
    QFont font(QString::fromStdString(resolved.face.familyName));
    // 11.5 rounds to 12; Qt rejects pixel sizes below 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(resolved.size))));
    font.setWeight(static_cast<QFont::Weight>(resolved.face.weight));
    return font;
}

QFont updateInterfaceFont(double size, int weight) {
    return updateInterfaceFont(VeltoFontResolver::systemFont(size, weight));
}

} // namespace velto
