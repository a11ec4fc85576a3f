#include "desktop/text/VeltoDrawingFaces.hpp"

#include <QFile>
#include <QFont>

#include <map>
#include <tuple>

namespace velto {
namespace {

QRawFont makeRawFont(const VeltoShapingFace& face, double size, bool fontSmoothing) {
    const auto& description = face.description;
    if (!description.familyName.empty()) {
        QFont font(QString::fromStdString(description.familyName));
        if (!face.styleName.empty()) font.setStyleName(QString::fromStdString(face.styleName));
        auto strategy = QFont::StyleStrategy(QFont::NoFontMerging);
        if (!fontSmoothing) strategy = QFont::StyleStrategy(strategy | QFont::NoSubpixelAntialias);
        font.setStyleStrategy(strategy);
        font.setHintingPreference(QFont::PreferNoHinting);
        font.setPixelSize(std::max(1, static_cast<int>(size)));
        QRawFont raw = QRawFont::fromFont(font);
        if (raw.isValid() && raw.fontTable("head") == face.headTable) {
            raw.setPixelSize(size);
            return raw;
        }
    }
    QFile file(QString::fromStdString(description.file));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QRawFont(file.readAll(), size, QFont::PreferNoHinting);
}

} // namespace

namespace VeltoDrawingFaces {

const QRawFont& rawFont(const VeltoShapingFace& face, double size, bool fontSmoothing) {
    thread_local std::map<std::tuple<const VeltoShapingFace*, double, bool>, QRawFont> cache;
    const auto key = std::make_tuple(&face, size, fontSmoothing);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    return cache.emplace(key, makeRawFont(face, size, fontSmoothing)).first->second;
}

} // namespace VeltoDrawingFaces

} // namespace velto
