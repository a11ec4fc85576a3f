#pragma once

// A 6000 × 4000 photograph-sized JPEG for the image benchmarks.

#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

#include <string>

namespace velto::bench {

// Writes a blue-to-yellow 6000 × 4000 JPEG at quality 90; false when it could not.
inline bool writeLargeJPEG(const std::string& path) {
    QImage photo(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient gradient(0, 0, 6000, 4000);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(photo.rect(), gradient);
    painter.end();
    QImageWriter writer(QString::fromStdString(path), "jpeg");
    writer.setQuality(90);
    return writer.write(photo);
}

} // namespace velto::bench
