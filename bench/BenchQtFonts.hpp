#pragma once

// The QFont that draws the same face as a text-measurer font, for the
// benchmarks that put Qt's own text path beside ours.

#include <QFont>
#include <QString>

#include "desktop/fonts/VeltoFont.hpp"
#include "desktop/text/VeltoShapingFaces.hpp"

namespace velto::bench {

inline QFont qtFontFor(const VeltoFont& font) {
    const auto& face = VeltoShapingFaces::face(font.face);
    QFont qfont(QString::fromStdString(font.face.familyName));
    if (!face.styleName.empty()) qfont.setStyleName(QString::fromStdString(face.styleName));
    qfont.setPixelSize(static_cast<int>(font.size));
    qfont.setHintingPreference(QFont::PreferNoHinting);
    return qfont;
}

} // namespace velto::bench
