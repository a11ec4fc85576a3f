#include "desktop/text/VeltoDrawingFaces.hpp"

#include <QFile>
#include <QFont>

#include <map>
#include <tuple>
#include <utility>

namespace velto {
namespace {

// The face as the font database gives it, at some size; invalid when the
// database has no face from the same file.
QRawFont databaseFont(const VeltoShapingFace& face, double size, bool fontSmoothing) {
    const auto& description = face.description;
    if (description.familyName.empty()) return {};
    QFont font(QString::fromStdString(description.familyName));
    if (!face.styleName.empty()) font.setStyleName(QString::fromStdString(face.styleName));
    auto strategy = QFont::StyleStrategy(QFont::NoFontMerging);
    if (!fontSmoothing) strategy = QFont::StyleStrategy(strategy | QFont::NoSubpixelAntialias);
    font.setStyleStrategy(strategy);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPixelSize(std::max(1, static_cast<int>(size)));
    QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid() || raw.fontTable("head") != face.headTable) return {};
    return raw;
}

QRawFont fileFont(const VeltoShapingFace& face, double size) {
    QFile file(QString::fromStdString(face.description.file));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QRawFont(file.readAll(), size, QFont::PreferNoHinting);
}

} // namespace

namespace VeltoDrawingFaces {

// Each face is looked up in the font database once per thread; its other
// sizes are the found font resized, which skips the database's matching.
const QRawFont& rawFont(const VeltoShapingFace& face, double size, bool fontSmoothing) {
    thread_local std::map<std::pair<const VeltoShapingFace*, bool>, QRawFont> found;
    thread_local std::map<std::tuple<const VeltoShapingFace*, double, bool>, QRawFont> sized;
    const auto key = std::make_tuple(&face, size, fontSmoothing);
    if (auto known = sized.find(key); known != sized.end()) return known->second;
    const auto faceKey = std::make_pair(&face, fontSmoothing);
    auto database = found.find(faceKey);
    if (database == found.end()) database = found.emplace(faceKey, databaseFont(face, size, fontSmoothing)).first;
    QRawFont raw = database->second;
    if (raw.isValid()) {
        raw.setPixelSize(size);
    } else {
        raw = fileFont(face, size);
    }
    return sized.emplace(key, std::move(raw)).first->second;
}

} // namespace VeltoDrawingFaces

} // namespace velto
